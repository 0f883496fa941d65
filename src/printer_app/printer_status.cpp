/*
 * Asks printers for their status and turns the answers into PAPPL's printer reasons. While a
 * printer is idle, printerStatusCallback queues its id and one thread, run between
 * startIdleStatusQueries and stopIdleStatusQueries, does the asking; before printing,
 * waitUntilPrinterReady asks on the job's behalf and waits while the printer is held up. Both go
 * through queryPrinter and applyCheck. They also share the record of silent printers: a job that
 * gets no answer marks its printer, later jobs then skip the query, and an answered idle query
 * removes the mark.
 */
#include "printer_app/printer_status.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "printer/commands.h"
#include "printer/status_reader.h"
#include "printer_app/drivers.h"
#include "printer_app/job_queue.h"
#include "printer_app/paper_roll.h"
#include "printer_app/pappl_replacements.h"

namespace {

// Idle queries: printer ids waiting for a refresh, served by one thread.
struct IdleQueries {
  // Guards the queue, system and stop. The thread reads system without it, which works because
  // system is set before the thread starts and cleared only after it is joined.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<int> pending;
  pappl_system_t* system = nullptr;
  std::thread thread;
  bool stop = false;
};

IdleQueries& idle() {
  // Destroying a std::thread that is still joinable terminates the program, so
  // stopIdleStatusQueries has to run before the process exits normally.
  static IdleQueries queries;
  return queries;
}

StatusDialect dialectOf(pappl_printer_t* printer) { return receiptModelOf(printer).dialect.status; }

void applyCheck(pappl_printer_t* printer, const StatusCheck& check) {
  // Silence says nothing about the printer's state, so the reasons shown before stay.
  if (check.kind == StatusCheck::kNoAnswer) return;
  // Sets the reasons found and clears those this dialect can report but did not. If it owns
  // cover-open and media-empty and the answer has only cover-open, media-empty is cleared; reasons
  // outside the dialect are left alone.
  papplPrinterSetReasons(printer, check.reasons, statusReasonsOwned(dialectOf(printer)) & ~check.reasons);
  notePaperSensor(printer, (check.reasons & PAPPL_PREASON_MEDIA_EMPTY) != 0);
}

// The reasons PAPPL can show, by their IPP keyword without the severity.
const struct {
  const char* keyword;
  pappl_preason_t reason;
} kPapplReasons[] = {
    {"cover-open", PAPPL_PREASON_COVER_OPEN},
    {"door-open", PAPPL_PREASON_DOOR_OPEN},
    {"input-tray-missing", PAPPL_PREASON_INPUT_TRAY_MISSING},
    {"marker-supply-empty", PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
    {"marker-supply-low", PAPPL_PREASON_MARKER_SUPPLY_LOW},
    {"media-empty", PAPPL_PREASON_MEDIA_EMPTY},
    {"media-jam", PAPPL_PREASON_MEDIA_JAM},
    {"media-low", PAPPL_PREASON_MEDIA_LOW},
    {"media-needed", PAPPL_PREASON_MEDIA_NEEDED},
    {"offline", PAPPL_PREASON_OFFLINE},
    {"other", PAPPL_PREASON_OTHER},
};

// The PAPPL reason of a condition: the one its keyword names (cover-open-error
// -> cover-open), else other for a fault and none for a warning.
pappl_preason_t papplReasonOf(const StatusCondition& condition) {
  std::string keyword = condition.reason;
  for (const char* severity : {"-error", "-warning", "-report"}) {
    const size_t n = std::strlen(severity);
    // Needs something left in front of the suffix, so the keyword cannot become empty.
    // "media-low-warning" is cut to "media-low", which the table knows.
    if (keyword.size() > n && keyword.compare(keyword.size() - n, n, severity) == 0) {
      keyword.resize(keyword.size() - n);
      break;
    }
  }
  for (const auto& known : kPapplReasons)
    if (keyword == known.keyword) return known.reason;
  return condition.holdsPrinting ? PAPPL_PREASON_OTHER : PAPPL_PREASON_NONE;
}

// Holds the lock only while it handles the queue, not while it talks to a printer, so a slow
// printer does not block printerStatusCallback.
void idleLoop() {
  IdleQueries& q = idle();
  std::unique_lock<std::mutex> lock(q.mutex);
  while (!q.stop) {
    if (q.pending.empty()) {
      // A wake-up may come without cause, so the loop goes round and tests stop and the queue
      // again.
      q.wake.wait(lock);
      continue;
    }
    const int id = q.pending.front();
    // Removed before the query, so a request arriving during it is queued again rather than
    // dropped as a duplicate.
    q.pending.pop_front();
    lock.unlock();
    // The queue holds ids, not pointers, because a printer may be deleted while it waits; it is
    // then not found and skipped.
    if (pappl_printer_t* printer = papplSystemFindPrinter(q.system, nullptr, id, nullptr)) {
      // Not while a job runs or starts (the job keeps the state then):
      // closing the device makes PAPPL look for a job to start.
      const IdleDeviceUse idleUse(printer);
      if (pappl_device_t* device = idleUse ? papplPrinterOpenDevice(printer) : nullptr) {
        PrinterSocket socket{networkDeviceSocket(device, papplPrinterGetDeviceURI(printer))};
        const StatusCheck check = queryPrinter(device, dialectOf(printer), &socket);
        papplPrinterCloseDevice(printer);
        // An answer ends the memory of a silent printer; none starts it only
        // in a job (an idle printer may just be switched off).
        if (check.kind != StatusCheck::kNoAnswer) rememberSilentPrinter(papplPrinterGetID(printer), false);
        if (check.kind == StatusCheck::kNoAnswer)
          papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "No answer to the status query.");
        else
          papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "Status byte 0x%02X%s%s.", check.statusByte,
                          check.text.empty() ? "" : ": ", check.text.c_str());
        applyCheck(printer, check);
      }
    }
    // The loop condition reads stop, so the lock must be held again here.
    lock.lock();
  }
}

// Sleeps up to `ms`, waking early when the job is canceled; false then.
bool sleepUnlessCanceled(pappl_job_t* job, int ms) {
  // Sleeping in steps of 100 ms lets a cancel or a shutdown be noticed soon: a wait of 1000 ms
  // checks ten times.
  for (int slept = 0; slept < ms; slept += 100) {
    if (papplJobIsCanceled(job) || !papplSystemIsRunning(papplPrinterGetSystem(papplJobGetPrinter(job)))) return false;
    usleep(100 * 1000);
  }
  return !papplJobIsCanceled(job);
}

}  // namespace

StatusCheck checkFromAnswer(const StatusAnswer& answer) {
  StatusCheck check;
  // Copies only the StatusAnswer part of the check; its reasons are added from the conditions
  // below.
  static_cast<StatusAnswer&>(check) = answer;
  for (const StatusCondition* condition : answer.conditions) check.reasons |= papplReasonOf(*condition);
  return check;
}

StatusCheck checkFromStatusByte(unsigned char statusByte) { return checkFromAnswer(statusAnswerFor(statusByte)); }

// The union over every condition in the dialect's table. applyCheck relies on it to know which
// reasons it may clear.
pappl_preason_t statusReasonsOwned(StatusDialect dialect) {
  pappl_preason_t owned = PAPPL_PREASON_NONE;
  for (const StatusCondition& condition : dialect == StatusDialect::kDleEot ? dleEotConditions() : statusConditions())
    owned |= papplReasonOf(condition);
  return owned;
}

std::span<const unsigned char> statusQueryBytes(StatusDialect dialect) {
  switch (dialect) {
    case StatusDialect::kFiveByteAnswer: return kCmdFilterStatusQuery;
    case StatusDialect::kDleEot: return kDleEotQueryBytes;
    case StatusDialect::kNone: break;
  }
  return {};
}

// Has to agree with what the bytes of statusQueryBytes make the printer send, since queryPrinter
// reports this number to the PrinterSocket.
size_t statusAnswerBytes(StatusDialect dialect) {
  switch (dialect) {
    case StatusDialect::kFiveByteAnswer: return kStatusAnswerSize;
    case StatusDialect::kDleEot: return kDleEotQueryCount;  // one byte a query
    case StatusDialect::kNone: break;
  }
  return 0;
}

// A dialect without a query, a failed write and a missing answer all return a default StatusCheck,
// so callers need not tell them apart. socket may be null.
StatusCheck queryPrinter(pappl_device_t* device, StatusDialect dialect, PrinterSocket* socket) {
  const std::span<const unsigned char> query = statusQueryBytes(dialect);
  if (query.empty()) return StatusCheck{};
  // Bytes left from earlier would be taken for the answer to this query, so they are dropped first
  // and reported as read.
  if (socket && socket->fd >= 0) socket->answerBytesRead(dropWaitingBytes(socket->fd));
  if (papplDeviceWrite(device, query.data(), query.size()) < 0) return StatusCheck{};
  // PAPPL buffers device writes; without the flush the query could still be waiting here while the
  // read below runs out of tries.
  papplDeviceFlush(device);
  if (socket) socket->queryWritten(statusAnswerBytes(dialect));
  const auto read = [device](unsigned char* buffer, size_t n) { return papplDeviceRead(device, buffer, n); };
  const StatusAnswer answer = dialect == StatusDialect::kDleEot ? readDleEotAnswers(read, kStatusAnswerReads)
                                                                 : readStatusAnswer(read, kStatusAnswerReads);
  if (answer.kind == StatusAnswer::kNoAnswer) return StatusCheck{};
  if (socket) socket->answerBytesRead(statusAnswerBytes(dialect));
  return checkFromAnswer(answer);
}

namespace {

// Guards both maps below, which job threads and the idle thread use.
std::mutex silentMutex;
std::map<int, bool> silentPrinters;    // printer id -> answered no query
std::map<int, int> silenceToldForJob;  // printer id -> the job last told

}  // namespace

void rememberSilentPrinter(int printerId, bool silent) {
  std::lock_guard<std::mutex> lock(silentMutex);
  silentPrinters[printerId] = silent;
}

bool printerKnownSilent(int printerId) {
  std::lock_guard<std::mutex> lock(silentMutex);
  // Looks up without inserting; a printer never recorded counts as not silent.
  const auto it = silentPrinters.find(printerId);
  return it != silentPrinters.end() && it->second;
}

// True means print now, even when the printer gave no answer; *answered tells the two cases apart.
// False means the wait was broken off, by a cancel or by the system stopping.
bool waitUntilPrinterReady(pappl_job_t* job, pappl_device_t* device, bool* answered, PrinterSocket* socket) {
  if (answered) *answered = false;
  pappl_printer_t* printer = papplJobGetPrinter(job);
  if (papplJobIsCanceled(job)) return false;
  const StatusDialect dialect = dialectOf(printer);
  const int printerId = papplPrinterGetID(printer);
  if (dialect == StatusDialect::kNone || printerKnownSilent(printerId)) {
    bool tell = false;
    {
      std::lock_guard<std::mutex> lock(silentMutex);
      // Compared and replaced under one lock, so a job that comes here more than once gets the
      // warning once.
      tell = silenceToldForJob[printerId] != papplJobGetID(job);
      silenceToldForJob[printerId] = papplJobGetID(job);
    }
    if (tell)
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s",
                  dialect == StatusDialect::kNone
                      ? "This printer model reports no status; printing without waiting for it."
                      : "The printer answered no status query before; printing without waiting for it.");
    return true;
  }
  bool waited = false;
  StatusCheck last;
  const ReadyWait result = waitForReadyAnswer(
      [&] {
        // Kept outside the lambda because waitForReadyAnswer returns only the outcome, while the
        // reasons and text of the final answer are needed afterwards.
        last = queryPrinter(device, dialect, socket);
        return last;
      },
      [job](int ms) { return sleepUnlessCanceled(job, ms); },
      [&](const StatusCheck& check) {
        applyCheck(printer, check);
        // Logged on the first round only, while the job's message follows each new answer: cover
        // open, then paper out, gives one log line but two messages.
        if (!waited) papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Waiting for the printer: %s", check.text.c_str());
        papplJobSetMessage(job, "Waiting for the printer: %s", check.text.c_str());
        waited = true;
      });
  switch (result) {
    case ReadyWait::kReady:
      if (answered) *answered = true;
      // Clears the reasons set during the wait once the printer no longer reports them.
      applyCheck(printer, last);
      if (!last.text.empty()) papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", last.text.c_str());
      if (waited) papplJobSetMessage(job, "%s", kPrintingAgainMessage);
      return true;
    case ReadyWait::kUnanswered:
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer does not answer the status query; printing without it.");
      // Later jobs print at once, until the printer answers an idle query.
      rememberSilentPrinter(printerId, true);
      {
        std::lock_guard<std::mutex> lock(silentMutex);
        // The warning above already told this job, so another call for it does not log the
        // silent-printer line as well.
        silenceToldForJob[printerId] = papplJobGetID(job);
      }
      return true;
    case ReadyWait::kCanceled: return false;
  }
  return false;
}

// Only queues the printer and returns, leaving the device to the idle thread. Nothing is queued
// before the start or after the stop, and an id already waiting is not added twice.
bool printerStatusCallback(pappl_printer_t* printer) {
  IdleQueries& q = idle();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.system || q.stop) return true;
    const int id = papplPrinterGetID(printer);
    for (int pending : q.pending)
      if (pending == id) return true;
    q.pending.push_back(id);
  }
  q.wake.notify_one();
  return true;
}

void startIdleStatusQueries(pappl_system_t* system) {
  IdleQueries& q = idle();
  std::lock_guard<std::mutex> lock(q.mutex);
  // A second start is ignored, so there is never more than one idle thread.
  if (q.system) return;
  q.system = system;
  q.stop = false;
  q.thread = std::thread(idleLoop);
}

void stopIdleStatusQueries() {
  IdleQueries& q = idle();
  {
    // The lock is released before the join, since idleLoop needs it to see stop. A query already
    // running is finished first.
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.system) return;
    q.stop = true;
  }
  q.wake.notify_one();
  if (q.thread.joinable()) q.thread.join();
  std::lock_guard<std::mutex> lock(q.mutex);
  // Cleared only now that the thread has ended, because it reads system without the lock. A null
  // system also lets a later start work again.
  q.system = nullptr;
  q.pending.clear();
}
