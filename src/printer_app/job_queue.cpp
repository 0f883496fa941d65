#include "printer_app/job_queue.h"

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "printer_app/drivers.h"

// PAPPL's own job start, replaced below: every place in PAPPL that would
// start a pending job calls it (job creation, the end of a job, Release-Job,
// Resume-Printer, the close of a status query). It is exported by
// libpappl 1.3.1 and called through its PLT, so the executable's definition
// is the one used; its job-processing entry point is used to start a job.
extern "C" {
void _papplPrinterCheckJobs(pappl_printer_t* printer);
void* _papplJobProcess(pappl_job_t* job);
}

namespace {

using Clock = std::chrono::steady_clock;

// A job whose document is still arriving keeps the newer jobs waiting this
// long at most (a stalled client does not stop the printer).
constexpr auto kArrivalWait = std::chrono::seconds(10);
// The dispatcher looks again at least this often.
constexpr auto kPoll = std::chrono::milliseconds(500);

// One printer's turn: which job may use it, and the raster jobs waiting.
struct Turn {
  int owner = 0;                              // job given the printer, 0 when free
  bool ownerStreamed = false;                 // a raster job printed as it is received
  std::set<int> streamed;                     // raster jobs waiting for their turn
  std::set<int> started;                      // jobs this module started (their thread may still run)
  std::map<int, Clock::time_point> arriving;  // jobs still receiving their document, since when
  bool deviceBusy = false;                    // withIdlePrinter is using the device
};

struct Queue {
  std::mutex mutex;
  std::condition_variable wake;       // the dispatcher
  std::condition_variable turnGiven;  // streamed raster jobs
  pappl_system_t* system = nullptr;
  std::map<int, Turn> printers;
  std::thread thread;
  bool stop = false;
  bool checkRequested = false;
  pappl_pr_rstartjob_cb_t rasterStart = nullptr;
};

// Never destroyed: job threads may end after main returns.
Queue& queue() {
  static Queue* q = new Queue;
  return *q;
}

void wakeDispatcher() {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.checkRequested = true;
  }
  q.wake.notify_all();
}

bool isStreamedFormat(const char* format) {
  return format && (!std::strcmp(format, "image/pwg-raster") || !std::strcmp(format, "image/urf"));
}

// Event callback: PAPPL may hold the system, printer and job locks here, so
// only lock-free accessors are used.
void onEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event, void* data) {
  (void)data;
  Queue& q = queue();
  if (job && printer && (event & PAPPL_EVENT_JOB_STATE_CHANGED) && papplJobGetState(job) == IPP_JSTATE_PROCESSING) {
    bool foreign = false;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      foreign = !q.printers[papplPrinterGetID(printer)].started.count(papplJobGetID(job)) &&
                !isStreamedFormat(papplJobGetFormat(job));
    }
    if (foreign)
      papplLog(system, PAPPL_LOGLEVEL_ERROR, "Job %d was started outside the job queue.", papplJobGetID(job));
  }
  if (job && printer && (event & PAPPL_EVENT_JOB_COMPLETED) && papplJobGetState(job) >= IPP_JSTATE_CANCELED) {
    // A streamed job's end frees the printer; PAPPL's end of job that
    // follows only asks the dispatcher to look again.
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[papplPrinterGetID(printer)];
    if (t.owner == papplJobGetID(job) && t.ownerStreamed) {
      t.owner = 0;
      t.ownerStreamed = false;
    }
  }
  if (event & (PAPPL_EVENT_JOB_CREATED | PAPPL_EVENT_JOB_COMPLETED | PAPPL_EVENT_JOB_STATE_CHANGED |
               PAPPL_EVENT_PRINTER_CREATED | PAPPL_EVENT_PRINTER_DELETED | PAPPL_EVENT_PRINTER_STATE_CHANGED))
    q.wake.notify_all();
}

struct ActiveJob {
  int id;
  ipp_jstate_t state;
  bool hasDocument;
  bool userHeld;  // held by its job-hold-until
};

std::vector<ActiveJob> activeJobs(pappl_printer_t* printer) {
  std::vector<ActiveJob> jobs;
  papplPrinterIterateActiveJobs(
      printer,
      [](pappl_job_t* job, void* data) {
        static_cast<std::vector<ActiveJob>*>(data)->push_back(
            {papplJobGetID(job), papplJobGetState(job), papplJobGetFilename(job) != nullptr,
             (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED) != 0});
      },
      &jobs, 1, 0);
  return jobs;
}

// A spooled job's thread: PAPPL's processing, then the printer is free.
struct JobRun {
  pappl_job_t* job;
  int printerId;
  int jobId;
};

void* runJob(void* data) {
  JobRun* run = static_cast<JobRun*>(data);
  _papplJobProcess(run->job);
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[run->printerId];
    t.started.erase(run->jobId);
    if (t.owner == run->jobId) t.owner = 0;
    q.checkRequested = true;
  }
  q.wake.notify_all();
  delete run;
  return nullptr;
}

// Gives `printer` to its oldest job, if it is free. Dispatcher thread.
void dispatch(pappl_printer_t* printer) {
  Queue& q = queue();
  if (papplPrinterGetState(printer) == IPP_PSTATE_STOPPED) return;
  const int printerId = papplPrinterGetID(printer);
  const std::vector<ActiveJob> jobs = activeJobs(printer);
  const Clock::time_point now = Clock::now();
  int next = 0;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[printerId];
    if (t.owner || t.deviceBusy) return;
    // Oldest first: pending jobs with their document, and streamed raster
    // jobs waiting in the start-of-job callback.
    for (const ActiveJob& j : jobs)
      if (j.state == IPP_JSTATE_PENDING && j.hasDocument && !t.started.count(j.id) && (!next || j.id < next))
        next = j.id;
    // Jobs are taken in the order they were created: a job still receiving
    // its document (held, without the user's hold) keeps the newer ones
    // waiting, for a while.
    std::map<int, Clock::time_point> arriving;
    int firstArriving = 0;
    for (const ActiveJob& j : jobs)
      if (j.state == IPP_JSTATE_HELD && !j.hasDocument && !j.userHeld) {
        auto it = t.arriving.find(j.id);
        const Clock::time_point since = it == t.arriving.end() ? now : it->second;
        arriving.emplace(j.id, since);
        if (now - since < kArrivalWait && (!firstArriving || j.id < firstArriving)) firstArriving = j.id;
      }
    t.arriving.swap(arriving);
    if (!t.streamed.empty() && (!next || *t.streamed.begin() < next)) next = -*t.streamed.begin();
    if (firstArriving && (!next || firstArriving < (next < 0 ? -next : next))) return;
    if (next < 0) {
      next = -next;
      t.owner = next;
      t.ownerStreamed = true;
      q.turnGiven.notify_all();
      return;
    }
    if (!next) return;
    t.owner = next;
    t.ownerStreamed = false;
    t.started.insert(next);
  }
  pappl_job_t* job = papplPrinterFindJob(printer, next);
  pthread_t thread;
  JobRun* run = job ? new JobRun{job, printerId, next} : nullptr;
  if (!run || pthread_create(&thread, nullptr, runJob, run)) {
    delete run;
    if (job) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to start the job's thread; trying again.");
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[printerId];
    t.started.erase(next);
    if (t.owner == next) t.owner = 0;
    return;
  }
  pthread_detach(thread);
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Started in its turn.");
}

void dispatcherLoop() {
  Queue& q = queue();
  std::unique_lock<std::mutex> lock(q.mutex);
  while (!q.stop) {
    if (!q.checkRequested) q.wake.wait_for(lock, kPoll);
    q.checkRequested = false;
    if (q.stop) break;
    pappl_system_t* system = q.system;
    lock.unlock();
    if (papplSystemIsRunning(system)) {
      std::vector<int> ids;
      papplSystemIteratePrinters(
          system,
          [](pappl_printer_t* printer, void* data) {
            static_cast<std::vector<int>*>(data)->push_back(papplPrinterGetID(printer));
          },
          &ids);
      for (int id : ids)
        if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr)) dispatch(printer);
    }
    lock.lock();
  }
}

// A streamed raster job waits here, in its client thread, for its turn.
bool waitForTurn(pappl_job_t* job) {
  Queue& q = queue();
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const int printerId = papplPrinterGetID(printer);
  const int jobId = papplJobGetID(job);
  std::unique_lock<std::mutex> lock(q.mutex);
  if (!q.system) return true;  // no dispatcher (tests of the drivers alone)
  if (q.printers[printerId].owner == jobId) return true;
  q.printers[printerId].streamed.insert(jobId);
  q.checkRequested = true;
  q.wake.notify_all();
  bool given = false;
  for (;;) {
    given = q.printers[printerId].owner == jobId;
    if (given || q.stop) break;
    lock.unlock();
    const bool giveUp = papplJobIsCanceled(job) || !papplSystemIsRunning(papplPrinterGetSystem(printer));
    lock.lock();
    if (giveUp) break;
    q.turnGiven.wait_for(lock, kPoll);
  }
  q.printers[printerId].streamed.erase(jobId);
  if (!given) papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Not printed: canceled while waiting for the printer.");
  return given;
}

bool startQueuedRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  if (!waitForTurn(job)) return false;
  return queue().rasterStart(job, options, device);
}

}  // namespace

void startJobQueue(pappl_system_t* system) {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.system) return;
  q.system = system;
  q.stop = false;
  papplSystemSetEventCallback(system, onEvent, nullptr);
  q.thread = std::thread(dispatcherLoop);
}

void stopJobQueue() {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.system) return;
    q.stop = true;
  }
  q.wake.notify_all();
  q.turnGiven.notify_all();
  if (q.thread.joinable()) q.thread.join();
  std::unique_lock<std::mutex> lock(q.mutex);
  // Job threads still running (a shutdown forced while printing) get a
  // while to end before the system goes.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  auto running = [&q] {
    for (const auto& [id, t] : q.printers)
      if (!t.started.empty()) return true;
    return false;
  };
  while (running() && Clock::now() < deadline) q.wake.wait_until(lock, deadline);
  q.system = nullptr;
  q.printers.clear();
}

bool queuedDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                          pappl_pr_driver_data_t* data, ipp_t** attrs, void* context) {
  if (!receiptDriverCallback(system, driverName, deviceUri, deviceId, data, attrs, context)) return false;
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (data->rstartjob_cb != startQueuedRasterJob) q.rasterStart = data->rstartjob_cb;
  }
  data->rstartjob_cb = startQueuedRasterJob;
  return true;
}

extern "C" void _papplPrinterCheckJobs(pappl_printer_t* printer) {
  Queue& q = queue();
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    running = q.system != nullptr;
  }
  if (running) {
    wakeDispatcher();
    return;
  }
  // No dispatcher (a client sub-command, or after the queue stopped):
  // PAPPL's own check.
  using CheckJobs = void (*)(pappl_printer_t*);
  static const CheckJobs pappl = reinterpret_cast<CheckJobs>(dlsym(RTLD_NEXT, "_papplPrinterCheckJobs"));
  if (pappl) pappl(printer);
}

IdleDeviceUse::IdleDeviceUse(pappl_printer_t* printer) : printerId_(papplPrinterGetID(printer)) {
  Queue& q = queue();
  const std::vector<ActiveJob> jobs = activeJobs(printer);
  bool jobActive = false;
  for (const ActiveJob& j : jobs)
    if (j.state == IPP_JSTATE_PENDING || j.state == IPP_JSTATE_PROCESSING) jobActive = true;
  std::lock_guard<std::mutex> lock(q.mutex);
  Turn& t = q.printers[printerId_];
  if (t.owner || t.deviceBusy || !t.streamed.empty() || jobActive) return;
  t.deviceBusy = true;
  held_ = true;
}

IdleDeviceUse::~IdleDeviceUse() {
  if (!held_) return;
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.printers[printerId_].deviceBusy = false;
    q.checkRequested = true;
  }
  q.wake.notify_all();
}
