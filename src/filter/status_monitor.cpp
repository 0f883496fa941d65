#include "filter/status_monitor.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "filter/back_channel.h"
#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/paper_supply.h"
#include "filter/printer_io.h"
#include "filter/silent_printer.h"
#include "printer/models.h"
#include "printer/settings.h"
#include "printer/status_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

std::thread monitorThread;
std::atomic<bool> stopRequested{false};
// The session of the running monitor, so that stopping can wake it.
std::atomic<PrintSession*> monitoredSession{nullptr};

constexpr int kNormalAnswersNeeded = 3;
// The quick status check's least time between the starts of two queries.
constexpr auto kQuickQuerySpacing = std::chrono::milliseconds(50);
// Longest single wait on the session's condition variable, so that a cancel
// (a signal, which cannot notify) is seen soon.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

bool quickStatusCheck() { return GetStatusCheck() == 1; }

// Sets the readiness flag and tells the waiting job thread. Caller holds
// session.statusMutex.
void setReadyLocked(PrintSession& session, bool ready) {
  session.isPrinterStatusOK.store(ready);
  session.statusChanged.notify_all();
}

}  // namespace

void takeStatusAnswer(PrintSession& session, const unsigned char status[kStatusAnswerSize]) {
  jobMessage("DEBUG: Status Process -- Printer Status: %X %X %X %X %X .\n", status[0], status[1], status[2], status[3],
             status[4]);
  const unsigned char t = status[3];
  jobMessage("DEBUG: Status Process -- Printer Status: tempStatus %X.\n", t);
  jobMessage("DEBUG: Error and Warn -- temp: temp %X.\n", t & 0x04);
  jobMessage("DEBUG: Error and Warn -- temp&0x4 == 1 : -- %d.\n", 0);

  takeStatusReport(session, decodePrinterStatus(t));
}

void takeDleEotAnswers(PrintSession& session, const unsigned char answers[kDleEotQueryCount]) {
  char text[64] = "";
  for (int i = 0, at = 0; i < kDleEotQueryCount && at < static_cast<int>(sizeof text); ++i)
    at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " %d=%02X", kDleEotQueries[i], answers[i]);
  jobMessage("DEBUG: Status Process -- Printer Status: DLE EOT%s .\n", text);
  takeStatusReport(session, decodeDleEotAnswers(answers));
}

void takeStatusReport(PrintSession& session, const PrinterStatusReport& report) {
  // One line per condition found, in table order.
  for (const std::string& line : report.debugLines) jobMessage("%s", line.c_str());
  notePaperSensor((report.printerStatus & 2) != 0);
  std::unique_lock<std::mutex> lock(session.statusMutex);
  if (report.fault) {
    setReadyLocked(session, false);
    session.normalAnswers = 0;
  }
  jobMessage("DEBUG: Status Process -- Printer Status: printerStatus %d .\n", report.printerStatus);
  for (int i = 0; i < report.lineCount; ++i) jobMessage("%s", report.lines[i].c_str());
  jobStateReasons(stateReasonsFor(report));

  session.faultReported = report.fault;
  if (report.fault) session.faultAnswerTime = Clock::now();
  if (!report.fault) ++session.normalAnswers;
  if (session.normalAnswers >= kNormalAnswersNeeded) {
    setReadyLocked(session, true);
    session.normalAnswers = 0;
  }
  jobMessage("DEBUG: Status Process Error -- delayTimeCount -- %d.\n", session.normalAnswers);
  ++session.answersDecoded;
  session.statusChanged.notify_all();
}

namespace {

void writeCycleTime(const timeval& one) {
  timeval two{};
  gettimeofday(&two, nullptr);
  long seconds = 0, micros = 0;
  elapsedTime(one, two, &seconds, &micros);
  jobMessage("DEBUG: Status Process Time -- time1 -- %ld.%06ld seconds\n", seconds, micros);
}

// The printer's state cannot be learnt: print without waiting for it.
void giveUpOnStatus(PrintSession& session, const char* message) {
  jobMessage("%s", message);
  std::lock_guard<std::mutex> lock(session.statusMutex);
  session.printerStatusUnknown.store(true);
  setReadyLocked(session, true);
}

// The pause after a cycle that began at `cycleStart`. While the last answer
// (the monitor's or the copy handshake's) reports a fault, the next query
// waits filterTiming.faultPollIntervalMs from that answer, in both modes and
// whatever asks for it: a printer out of paper is asked about once a second,
// not over and over. Otherwise the pause is the poll interval, or with the
// quick status check, while the printer is not ready, only up to
// kQuickQuerySpacing after the cycle's start. Ends early on a stop, a cancel,
// the job thread's request for a prompt query (not before the fault's
// pause is over), or (quick check) a fault reported meanwhile by the copy
// handshake, once its own pause is over.
void pauseAfterCycle(PrintSession& session, Clock::time_point cycleStart) {
  const Clock::time_point pauseStart = Clock::now();
  const auto faultPause = std::chrono::milliseconds(filterTiming.faultPollIntervalMs);
  std::unique_lock<std::mutex> lock(session.statusMutex);
  while (!stopRequested.load() && !jobCanceled()) {
    const Clock::time_point now = Clock::now();
    Clock::time_point until;
    if (session.faultReported) {
      until = session.faultAnswerTime + faultPause;
    } else {
      if (session.promptQuery) break;
      const bool quick = quickStatusCheck() && !session.isPrinterStatusOK.load();
      until =
          quick ? cycleStart + kQuickQuerySpacing : pauseStart + std::chrono::milliseconds(filterTiming.pollIntervalMs);
    }
    if (now >= until) break;
    session.statusChanged.wait_for(lock, std::min<Clock::duration>(until - now, kWaitSlice));
  }
  session.promptQuery = false;
}

}  // namespace

void printerStatusProcess(PrintSession& session) {
  unsigned char status[kStatusAnswerSize] = {0, 0, 0, 0, 0};
  unsigned char dle[kDleEotQueryCount] = {0, 0, 0};
  const Clock::time_point firstQuery = Clock::now();
  const StatusDialect dialect = printerModelAt(GetModel()).dialect.status;
  if (dialect == StatusDialect::kNone) {
    giveUpOnStatus(session, "INFO: This printer model reports no status; printing without waiting for it.\n");
    return;
  }
  // Found silent by an earlier job: print at once, still asking; an answer
  // is taken as usual (a fault then holds the next page).
  const bool silentBefore = printerFoundSilentBefore();
  if (silentBefore)
    giveUpOnStatus(session,
                   "WARNING: The printer answered no status query in an earlier job; printing without waiting "
                   "for its status.\n");
  bool answeredNow = false;

  while (!stopRequested.load()) {
    timeval one{};
    gettimeofday(&one, nullptr);
    const Clock::time_point cycleStart = Clock::now();
    if (!session.isPrinting.load()) {
      const StatusExchange result =
          dialect == StatusDialect::kDleEot
              ? queryDleEotStatus(filterTiming.answerTimeoutMs, dle, &stopRequested)
              : queryPrinterStatusAnswer(filterTiming.answerTimeoutMs, status, AnswerAge::kAnyPending, &stopRequested);
      if (result == StatusExchange::kAbandoned) break;
      if (result == StatusExchange::kAnswer) {
        if (dialect == StatusDialect::kDleEot)
          takeDleEotAnswers(session, dle);
        else
          takeStatusAnswer(session, status);
        if (!answeredNow && silentBefore) forgetSilentPrinter();
        answeredNow = true;
      } else if (result == StatusExchange::kNoBackChannel || result == StatusExchange::kOutputFailed) {
        if (result == StatusExchange::kNoBackChannel)
          giveUpOnStatus(session,
                         "INFO: No printer back channel: the printer's state cannot be read; printing "
                         "without waiting for it.\n");
        break;  // nothing more to ask; wait to be stopped
      } else if (!session.printerStatusUnknown.load() && !printerHasAnswered()) {
        const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstQuery);
        if (silent.count() >= filterTiming.silenceLimitMs) {
          char message[200];
          std::snprintf(message, sizeof message,
                        "WARNING: The printer has not answered status queries for %d ms; printing "
                        "without its status.\n",
                        filterTiming.silenceLimitMs);
          giveUpOnStatus(session, message);
          rememberSilentPrinter();
        }
      }
    }
    writeCycleTime(one);
    pauseAfterCycle(session, cycleStart);
    if (jobCanceled()) break;
  }
}

void startPrinterStatusMonitor(PrintSession& session) {
  stopRequested.store(false);
  monitoredSession.store(&session);
  monitorThread = std::thread(printerStatusProcess, std::ref(session));
}

void stopPrinterStatusMonitor() {
  stopRequested.store(true);
  if (PrintSession* session = monitoredSession.load()) {
    std::lock_guard<std::mutex> lock(session->statusMutex);
    session->statusChanged.notify_all();
  }
  if (monitorThread.joinable()) monitorThread.join();
  monitoredSession.store(nullptr);
}

bool waitForPrinterReady(PrintSession& session) {
  std::unique_lock<std::mutex> lock(session.statusMutex);
  for (;;) {
    if (jobCanceled() || printerOutputFailed()) return false;
    if (session.isPrinterStatusOK.load()) return true;
    session.statusChanged.wait_for(lock, kWaitSlice);
  }
}

bool awaitFreshStatus(PrintSession& session, uint64_t answersBefore) {
  if (session.printerStatusUnknown.load() || backChannelGone()) return true;
  const Clock::time_point until =
      Clock::now() + 2 * std::chrono::milliseconds(filterTiming.answerTimeoutMs + filterTiming.pollIntervalMs);
  std::unique_lock<std::mutex> lock(session.statusMutex);
  if (session.answersDecoded > answersBefore) return true;
  session.promptQuery = true;
  session.statusChanged.notify_all();
  while (session.answersDecoded <= answersBefore) {
    if (jobCanceled() || printerOutputFailed() || session.printerStatusUnknown.load()) return true;
    const Clock::time_point now = Clock::now();
    if (now >= until) {
      jobMessage("DEBUG: No status answer after the page; going on without one.\n");
      return false;
    }
    session.statusChanged.wait_for(lock, std::min<Clock::duration>(until - now, kWaitSlice));
  }
  return true;
}
