#include "printer_app/printer_status.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "filter/status_monitor.h"
#include "printer/commands.h"

namespace {


// Idle queries: printer ids waiting for a refresh, served by one thread.
struct IdleQueries {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<int> pending;
  pappl_system_t* system = nullptr;
  std::thread thread;
  bool stop = false;
};

IdleQueries& idle() {
  static IdleQueries queries;
  return queries;
}

void applyCheck(pappl_printer_t* printer, const StatusCheck& check) {
  if (check.kind == StatusCheck::kNoAnswer) return;
  papplPrinterSetReasons(printer, check.reasons, kStatusReasons & ~check.reasons);
}

void idleLoop() {
  IdleQueries& q = idle();
  std::unique_lock<std::mutex> lock(q.mutex);
  while (!q.stop) {
    if (q.pending.empty()) {
      q.wake.wait(lock);
      continue;
    }
    const int id = q.pending.front();
    q.pending.pop_front();
    lock.unlock();
    if (pappl_printer_t* printer = papplSystemFindPrinter(q.system, nullptr, id, nullptr)) {
      // Fails while a job holds the device; the job keeps the state then.
      if (pappl_device_t* device = papplPrinterOpenDevice(printer)) {
        const StatusCheck check = queryPrinter(device);
        papplPrinterCloseDevice(printer);
        if (check.kind == StatusCheck::kNoAnswer)
          papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "No answer to the status query.");
        else
          papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "Status byte 0x%02X%s%s.", check.statusByte,
                          check.text.empty() ? "" : ": ", check.text.c_str());
        applyCheck(printer, check);
      }
    }
    lock.lock();
  }
}

// Sleeps up to `ms`, waking early when the job is canceled; false then.
bool sleepUnlessCanceled(pappl_job_t* job, int ms) {
  for (int slept = 0; slept < ms; slept += 100) {
    if (papplJobIsCanceled(job) || !papplSystemIsRunning(papplPrinterGetSystem(papplJobGetPrinter(job))))
      return false;
    usleep(100 * 1000);
  }
  return !papplJobIsCanceled(job);
}

}  // namespace

StatusCheck checkFromStatusByte(unsigned char statusByte) {
  const PrinterStatusReport report = decodePrinterStatus(statusByte);
  StatusCheck check;
  check.statusByte = statusByte;
  check.kind = report.printerStatus == 0 ? StatusCheck::kReady : StatusCheck::kFault;
  auto addText = [&check](const char* text) {
    if (!check.text.empty()) check.text += " ";
    check.text += text;
  };
  if (report.printerStatus & 1) {
    check.reasons |= PAPPL_PREASON_COVER_OPEN;
    addText("The cover is open.");
  }
  if (report.printerStatus & 2) {
    check.reasons |= PAPPL_PREASON_MEDIA_EMPTY;
    addText("Out of paper.");
  }
  if (report.printerStatus & 4) {
    check.reasons |= PAPPL_PREASON_OTHER;
    addText("The printer is overheating.");
  }
  if (report.skewed) addText("The paper is skewed.");
  return check;
}

StatusCheck readStatusAnswer(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads) {
  static constexpr unsigned char kPrefix[3] = {0x10, 0x04, 0x04};
  unsigned char answer[5];
  int have = 0;  // bytes of the answer matched so far
  for (int r = 0; r < maxReads && have < 5; ++r) {
    unsigned char buffer[64];
    const ssize_t n = read(buffer, sizeof buffer);
    if (n <= 0) break;  // the read waited its time: no answer is coming
    for (ssize_t i = 0; i < n && have < 5; ++i) {
      const unsigned char b = buffer[i];
      if (have < 3 && b != kPrefix[have]) {
        have = (b == kPrefix[0]) ? 1 : 0;
        if (have) answer[0] = b;
        continue;
      }
      answer[have++] = b;
    }
    if (have >= 4) break;
  }
  // The fifth byte is not interpreted: four are enough to decide.
  if (have < 4) return StatusCheck{};
  return checkFromStatusByte(answer[3]);
}

StatusCheck queryPrinter(pappl_device_t* device) {
  if (papplDeviceWrite(device, kCmdFilterStatusQuery, sizeof kCmdFilterStatusQuery) < 0) return StatusCheck{};
  papplDeviceFlush(device);
  return readStatusAnswer(
      [device](unsigned char* buffer, size_t size) { return papplDeviceRead(device, buffer, size); }, 3);
}

ReadyWait waitForReadyAnswer(const std::function<StatusCheck()>& query, const std::function<bool(int ms)>& pause,
                             const std::function<void(const StatusCheck&)>& onFault) {
  int unanswered = 0;
  for (;;) {
    const StatusCheck check = query();
    if (check.kind == StatusCheck::kReady) return ReadyWait::kReady;
    if (check.kind == StatusCheck::kNoAnswer) {
      if (++unanswered >= kUnansweredBeforeGivingUp) return ReadyWait::kUnanswered;
    } else {
      unanswered = 0;
      onFault(check);
    }
    if (!pause(kReadyPollIntervalMs)) return ReadyWait::kCanceled;
  }
}

bool waitUntilPrinterReady(pappl_job_t* job, pappl_device_t* device) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  if (papplJobIsCanceled(job)) return false;
  bool waited = false;
  StatusCheck last;
  const ReadyWait result = waitForReadyAnswer(
      [&] {
        last = queryPrinter(device);
        return last;
      },
      [job](int ms) { return sleepUnlessCanceled(job, ms); },
      [&](const StatusCheck& check) {
        applyCheck(printer, check);
        if (!waited) papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Waiting for the printer: %s", check.text.c_str());
        papplJobSetMessage(job, "Waiting for the printer: %s", check.text.c_str());
        waited = true;
      });
  switch (result) {
    case ReadyWait::kReady:
      applyCheck(printer, last);
      if (!last.text.empty()) papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", last.text.c_str());
      if (waited) papplJobSetMessage(job, "Printing.");
      return true;
    case ReadyWait::kUnanswered:
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer does not answer the status query; printing without it.");
      return true;
    case ReadyWait::kCanceled:
      return false;
  }
  return false;
}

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
  if (q.system) return;
  q.system = system;
  q.stop = false;
  q.thread = std::thread(idleLoop);
}

void stopIdleStatusQueries() {
  IdleQueries& q = idle();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.system) return;
    q.stop = true;
  }
  q.wake.notify_one();
  if (q.thread.joinable()) q.thread.join();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.system = nullptr;
  q.pending.clear();
}
