#include "printer_app/job_queue.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "printer_app/drivers.h"
#include "printer_app/pappl_replacements.h"
#include "printer_app/server_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// A job whose document is still arriving keeps the newer jobs waiting this
// long at most (a stalled client does not stop the printer).
constexpr auto kArrivalWait = std::chrono::seconds(10);
// The dispatcher looks again at least this often.
constexpr auto kPoll = std::chrono::milliseconds(500);
// A page that could not be made ahead for lack of free memory is tried
// again after this long at the soonest.
constexpr auto kAheadRetry = std::chrono::milliseconds(250);
// Job threads still printing when the server is asked to stop get this
// long to end before the waiting jobs are saved and the process ends.
constexpr auto kStopWait = std::chrono::seconds(20);
// The saver rests this many times as long as its last save took before the
// next one, so that a long queue (each save writes every waiting job)
// leaves the cores to the printers; never longer than kSaveRestMost.
constexpr int kSaveRest = 4;
constexpr auto kSaveRestMost = std::chrono::milliseconds(500);

// A job whose thread cannot be started is tried again for this long
// (seconds), then ended; an absent printer is tried again this often.
int gThreadGiveUp = 30;
int gDeviceRetry = 3;
JobThreadStarter gStartThread = [](pthread_t* thread, void* (*body)(void*), void* arg) {
  return pthread_create(thread, nullptr, body, arg);
};

// SIGTERM and SIGINT (the service manager's stop): PAPPL's handler stays
// in place and is called too.
std::atomic<bool> gStopSignalled{false};
struct sigaction gPapplTerm {
}, gPapplInt{};
void onStopSignal(int sig) {
  gStopSignalled = true;
  const struct sigaction& pappl = sig == SIGINT ? gPapplInt : gPapplTerm;
  if (!(pappl.sa_flags & SA_SIGINFO) && pappl.sa_handler != SIG_DFL && pappl.sa_handler != SIG_IGN && pappl.sa_handler)
    pappl.sa_handler(sig);
}
// Puts onStopSignal in place where another handler is (PAPPL installs its
// own when its loop starts, possibly after the dispatcher first looked).
void watchStopSignals() {
  for (const auto& [sig, pappl] : {std::pair{SIGTERM, &gPapplTerm}, std::pair{SIGINT, &gPapplInt}}) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) || (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == onStopSignal))
      continue;
    struct sigaction ours {};
    ours.sa_handler = onStopSignal;
    sigemptyset(&ours.sa_mask);
    sigaction(sig, &ours, pappl);
  }
}

// One printer's turn: which job may use it, and the raster jobs waiting.
struct Turn {
  int owner = 0;                              // job given the printer, 0 when free
  bool ownerStreamed = false;                 // a raster job printed as it is received
  std::set<int> streamed;                     // raster jobs waiting for their turn
  std::set<int> started;                      // jobs this module started (their thread may still run)
  std::map<int, Clock::time_point> arriving;  // jobs still receiving their document, since when
  std::map<int, Clock::time_point> failing;   // jobs whose thread could not be started, since when
  std::map<int, time_t> heldSince;            // jobs held until a time, since when
  bool deviceBusy = false;                    // IdleDeviceUse is using the device
  bool ownerSentPages = false;                // the owner only sends its end now (jobSentItsPages)
  int preparing = 0;                          // job whose page is being made ahead, 0 for none
  int preparedAfter = 0;                      // the owner while the last page ahead was made
  Clock::time_point aheadRetry{};             // no page is made ahead before then (memory was short)
  // PAPPL may still hold the device open from the last job: it keeps it
  // open when more jobs are active at a job's end. Another open (a USB
  // printer, a network printer that takes one connection) would then fail,
  // so the printer is not looked for first.
  bool deviceMayBeOpen = false;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable wake;       // the dispatcher
  std::condition_variable turnGiven;  // streamed raster jobs
  pappl_system_t* system = nullptr;
  std::map<int, Turn> printers;
  std::thread thread;
  std::thread saver;
  std::condition_variable saveWake;  // the saver
  bool saveWanted = false;
  bool stop = false;
  bool stopping = false;  // the server was asked to stop: no job starts
  bool checkRequested = false;
  pappl_pr_rstartjob_cb_t rasterStart = nullptr;
  JobQueueHooks hooks;
  std::string savedJobs;  // the jobs as last saved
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
    if (q.hooks.forgetAhead) q.hooks.forgetAhead(papplPrinterGetID(printer), papplJobGetID(job));
    // A streamed job's end frees the printer; PAPPL's end of job that
    // follows only asks the dispatcher to look again.
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[papplPrinterGetID(printer)];
    if (t.owner == papplJobGetID(job) && t.ownerStreamed) {
      t.owner = 0;
      t.ownerStreamed = false;
      t.deviceMayBeOpen = true;  // its end is not seen here: assume PAPPL kept it
    }
  }
  if (printer && (event & PAPPL_EVENT_PRINTER_DELETED) && q.hooks.forgetAhead)
    q.hooks.forgetAhead(papplPrinterGetID(printer), 0);
  if (event & (PAPPL_EVENT_JOB_CREATED | PAPPL_EVENT_JOB_COMPLETED | PAPPL_EVENT_JOB_STATE_CHANGED |
               PAPPL_EVENT_PRINTER_CREATED | PAPPL_EVENT_PRINTER_DELETED | PAPPL_EVENT_PRINTER_STATE_CHANGED))
    q.wake.notify_all();
}

struct ActiveJob {
  int id;
  ipp_jstate_t state;
  bool hasDocument;
  bool userHeld;            // held by its job-hold-until
  std::string holdKeyword;  // its job-hold-until
  time_t holdTime = 0;      // its job-hold-until-time
};

std::vector<ActiveJob> activeJobs(pappl_printer_t* printer) {
  std::vector<ActiveJob> jobs;
  papplPrinterIterateActiveJobs(
      printer,
      [](pappl_job_t* job, void* data) {
        ActiveJob j{papplJobGetID(job),
                    papplJobGetState(job),
                    papplJobGetFilename(job) != nullptr,
                    (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED) != 0,
                    {},
                    0};
        if (j.userHeld && j.state == IPP_JSTATE_HELD) {
          if (ipp_attribute_t* a = papplJobGetAttribute(job, "job-hold-until"))
            if (const char* keyword = ippGetString(a, 0, nullptr)) j.holdKeyword = keyword;
          if (ipp_attribute_t* a = papplJobGetAttribute(job, "job-hold-until-time"))
            j.holdTime = ippDateToTime(ippGetDate(a, 0));
        }
        static_cast<std::vector<ActiveJob>*>(data)->push_back(std::move(j));
      },
      &jobs, 1, 0);
  return jobs;
}

bool printerAwayPossible(const char* uri) { return uri && std::strncmp(uri, "file:", 5) != 0; }

// Device errors while the printer is looked for are expected: logged for
// debugging only.
void quietDeviceError(const char* message, void* data) {
  papplLog(static_cast<pappl_system_t*>(data), PAPPL_LOGLEVEL_DEBUG, "Printer not there yet: %s", message);
}

bool stopRequested(pappl_system_t* system) { return gStopSignalled || papplSystemIsShutdown(system); }

// A spooled job's thread: PAPPL's processing, then the printer is free.
struct JobRun {
  pappl_job_t* job;
  int printerId;
  int jobId;
};

// Opens the job's printer once to see that it is there; while it is not,
// the job stays pending with the printer shown offline, and the device is
// tried again every few seconds. False when the job was canceled or the
// server stops meanwhile. The job's thread.
bool waitForPrinter(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  pappl_system_t* system = papplPrinterGetSystem(printer);
  Queue& q = queue();
  bool away = false;
  for (;;) {
    if (papplJobGetState(job) != IPP_JSTATE_PENDING || papplJobIsCanceled(job)) return false;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.stop || q.stopping) return false;
    }
    if (stopRequested(system)) return false;
    const std::string uri = papplPrinterGetDeviceURI(printer) ? papplPrinterGetDeviceURI(printer) : "";
    if (!printerAwayPossible(uri.c_str())) break;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.printers[papplPrinterGetID(printer)].deviceMayBeOpen) break;
    }
    if (pappl_device_t* device = papplDeviceOpen(uri.c_str(), "status", quietDeviceError, system)) {
      papplDeviceClose(device);
      break;
    }
    if (!away) {
      away = true;
      papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
      papplJobSetMessage(job, "Waiting for the printer to come back.");
      papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                  "The printer at %s cannot be reached; the job waits for it and tries again every %d seconds.",
                  uri.c_str(), gDeviceRetry);
    }
    std::unique_lock<std::mutex> lock(q.mutex);
    const auto until = Clock::now() + std::chrono::seconds(gDeviceRetry);
    while (!q.stop && !q.stopping && Clock::now() < until) {
      q.wake.wait_for(lock, kPoll);
      lock.unlock();
      const bool over = papplJobGetState(job) != IPP_JSTATE_PENDING || stopRequested(system);
      lock.lock();
      if (over) break;
    }
  }
  if (away) {
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
    papplJobSetMessage(job, "The printer is back.");
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The printer is back; printing.");
  }
  return true;
}

// waitForPrinter, with the offline reason taken back when the job does not
// go on (canceled, or the server stops: the next start looks again).
bool printerThere(pappl_job_t* job) {
  if (waitForPrinter(job)) return true;
  papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  return false;
}

void* runJob(void* data) {
  JobRun* run = static_cast<JobRun*>(data);
  bool processed = false;
  if (printerThere(run->job)) {
    processJobInternally(run->job);
    processed = true;
  }
  // PAPPL closed the device at the job's end unless other jobs were active.
  const bool othersActive = papplPrinterGetNumberOfActiveJobs(papplJobGetPrinter(run->job)) > 0;
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[run->printerId];
    if (processed) t.deviceMayBeOpen = othersActive;
    t.started.erase(run->jobId);
    if (t.owner == run->jobId) t.owner = 0;
    q.checkRequested = true;
  }
  q.wake.notify_all();
  delete run;
  return nullptr;
}

// Releases the jobs of `jobs` whose timed hold has come to its end (PAPPL's
// own check compared the wrong way round and released them at once).
// Dispatcher thread, without the queue's lock.
void releaseTimedHolds(pappl_printer_t* printer, const std::vector<ActiveJob>& jobs) {
  Queue& q = queue();
  const time_t now = time(nullptr);
  std::vector<int> due;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[papplPrinterGetID(printer)];
    std::map<int, time_t> held;
    for (const ActiveJob& j : jobs) {
      if (j.state != IPP_JSTATE_HELD || !j.userHeld || !j.hasDocument) continue;
      auto it = t.heldSince.find(j.id);
      const time_t since = it == t.heldSince.end() ? now : it->second;
      held.emplace(j.id, since);
      const time_t release = holdReleaseTime(j.holdKeyword.c_str(), j.holdTime, since);
      if (release && release <= now) due.push_back(j.id);
    }
    t.heldSince.swap(held);
  }
  for (int id : due)
    if (pappl_job_t* job = papplPrinterFindJob(printer, id)) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Its hold has come to an end: released.");
      papplJobRelease(job, nullptr);
    }
}

// The job that starts next on the printer of `t` once it is free, when it
// is a pending job with its document: none while an older job is still
// arriving or an older streamed job waits. The queue's lock held.
int nextInLine(const Turn& t, const std::vector<ActiveJob>& jobs) {
  int next = 0;
  for (const ActiveJob& j : jobs)
    if (j.state == IPP_JSTATE_PENDING && j.hasDocument && !t.started.count(j.id) && (!next || j.id < next))
      next = j.id;
  if (!next || (!t.streamed.empty() && *t.streamed.begin() < next)) return 0;
  for (const ActiveJob& j : jobs)
    if (j.state == IPP_JSTATE_HELD && !j.hasDocument && !j.userHeld && j.id < next) return 0;
  return next;
}

// A thread making a pending job's page ahead.
struct AheadRun {
  pappl_job_t* job;
  int printerId;
  int jobId;
};

void* makeAhead(void* data) {
  AheadRun* run = static_cast<AheadRun*>(data);
  Queue& q = queue();
  const AheadResult result = q.hooks.prepareAhead(run->job);
  if (result == AheadResult::kMade)
    papplLogJob(run->job, PAPPL_LOGLEVEL_DEBUG, "Its page was made while the job before it printed.");
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[run->printerId];
    if (t.preparing == run->jobId) t.preparing = 0;
    if (result == AheadResult::kRetry) {
      t.preparedAfter = 0;
      t.aheadRetry = Clock::now() + kAheadRetry;
    }
    q.checkRequested = true;
  }
  q.wake.notify_all();
  delete run;
  return nullptr;
}

// Starts the thread that makes job `jobId`'s page ahead (t.preparing set).
// Dispatcher thread, without the queue's lock.
void startMakingAhead(pappl_printer_t* printer, int printerId, int jobId) {
  Queue& q = queue();
  pappl_job_t* job = papplPrinterFindJob(printer, jobId);
  AheadRun* run = job ? new AheadRun{job, printerId, jobId} : nullptr;
  pthread_t thread;
  if (run && gStartThread(&thread, makeAhead, run) == 0) {
    pthread_detach(thread);
    return;
  }
  delete run;
  std::lock_guard<std::mutex> lock(q.mutex);
  q.printers[printerId].preparing = 0;  // it prints as usual
}

// Gives `printer` to its oldest job, if it is free. Dispatcher thread.
void dispatch(pappl_printer_t* printer) {
  Queue& q = queue();
  std::vector<ActiveJob> jobs = activeJobs(printer);
  releaseTimedHolds(printer, jobs);
  if (papplPrinterGetState(printer) == IPP_PSTATE_STOPPED) return;
  const int printerId = papplPrinterGetID(printer);
  jobs = activeJobs(printer);
  const Clock::time_point now = Clock::now();
  int next = 0, ahead = 0;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.stopping) return;
    Turn& t = q.printers[printerId];
    if (t.deviceBusy) return;
    if (t.owner) {
      if (t.ownerSentPages && !t.preparing && t.preparedAfter != t.owner && now >= t.aheadRetry &&
          q.hooks.prepareAhead) {
        ahead = nextInLine(t, jobs);
        if (ahead) {
          t.preparing = ahead;
          t.preparedAfter = t.owner;
        }
      }
    }
  }
  if (ahead) {
    startMakingAhead(printer, printerId, ahead);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    Turn& t = q.printers[printerId];
    if (t.owner || t.deviceBusy) return;
    // Oldest first: pending jobs with their document, and streamed raster
    // jobs waiting for their turn.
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
      t.ownerSentPages = false;
      q.turnGiven.notify_all();
      return;
    }
    if (!next) return;
    if (next == t.preparing) return;  // its page is being made: it starts when that ends
    t.owner = next;
    t.ownerStreamed = false;
    t.ownerSentPages = false;
    t.started.insert(next);
  }
  pappl_job_t* job = papplPrinterFindJob(printer, next);
  pthread_t thread;
  JobRun* run = job ? new JobRun{job, printerId, next} : nullptr;
  const int error = run ? gStartThread(&thread, runJob, run) : 0;
  if (!run || error) {
    delete run;
    bool giveUp = false;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      Turn& t = q.printers[printerId];
      t.started.erase(next);
      if (t.owner == next) t.owner = 0;
      const Clock::time_point since = t.failing.emplace(next, now).first->second;
      giveUp = now - since >= std::chrono::seconds(gThreadGiveUp);
      if (giveUp || !job) t.failing.erase(next);
    }
    if (!job) return;
    const std::string reason = std::generic_category().message(error);
    if (!giveUp) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to start the job's thread (%s); trying again.", reason.c_str());
      return;
    }
    const std::string message = "Not printed: no thread could be started for it within " +
                                std::to_string(gThreadGiveUp) + " seconds (" + reason + ").";
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    abortUnstartedJob(job, message.c_str());
    wakeDispatcher();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.printers[printerId].failing.erase(next);
  }
  pthread_detach(thread);
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Started in its turn.");
}

// The jobs of every printer, for the state saves: "printer/job:state:document".
std::string jobsSignature(pappl_system_t* system, const std::vector<int>& printerIds, int& waiting) {
  std::string signature;
  waiting = 0;
  for (int id : printerIds)
    if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr))
      for (const ActiveJob& j : activeJobs(printer)) {
        signature += std::to_string(id) + "/" + std::to_string(j.id) + ":" + std::to_string(j.state) +
                     (j.hasDocument ? "d " : " ");
        ++waiting;
      }
  return signature;
}

bool jobThreadsRunning(Queue& q) {
  for (const auto& [id, t] : q.printers)
    if (!t.started.empty() || t.preparing) return true;
  return false;
}

void dispatcherLoop() {
  Queue& q = queue();
  std::unique_lock<std::mutex> lock(q.mutex);
  Clock::time_point stopAskedAt{};
  while (!q.stop) {
    if (!q.checkRequested) q.wake.wait_for(lock, kPoll);
    q.checkRequested = false;
    if (q.stop) break;
    pappl_system_t* system = q.system;
    const JobQueueHooks hooks = q.hooks;
    lock.unlock();
    if (papplSystemIsRunning(system)) {
      if (hooks.stopKeepingJobs) watchStopSignals();
      std::vector<int> ids;
      papplSystemIteratePrinters(
          system,
          [](pappl_printer_t* printer, void* data) {
            static_cast<std::vector<int>*>(data)->push_back(papplPrinterGetID(printer));
          },
          &ids);
      const bool stopAsked = stopRequested(system);
      if (!stopAsked)
        for (int id : ids)
          if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr)) dispatch(printer);
      int waiting = 0;
      const std::string jobs = jobsSignature(system, ids, waiting);
      lock.lock();
      const bool changed = jobs != q.savedJobs;
      q.savedJobs = jobs;
      if (stopAsked && !q.stopping) {
        q.stopping = true;
        stopAskedAt = Clock::now();
        q.wake.notify_all();
      }
      const bool threadsDone = !jobThreadsRunning(q) || Clock::now() - stopAskedAt > kStopWait;
      lock.unlock();
      // Every change of the jobs is saved, so that a crash or power cut
      // loses none of them; by the saver, so that dispatching never waits
      // for a save.
      if (changed && !stopAsked) requestStateSave();
      giveBackWhenQuiet();
      if (stopAsked && threadsDone && waiting && hooks.stopKeepingJobs) {
        // PAPPL's loop would wait 60 s for these jobs, then abort them.
        hooks.stopKeepingJobs(system, waiting);
      }
    }
    lock.lock();
  }
}

// Saves the state whenever one is wanted: changes that come during a save
// (or its rest) are saved together by the next one.
void saverLoop() {
  Queue& q = queue();
  std::unique_lock<std::mutex> lock(q.mutex);
  for (;;) {
    q.saveWake.wait(lock, [&q] { return q.saveWanted || q.stop; });
    if (!q.saveWanted) break;
    q.saveWanted = false;
    pappl_system_t* system = q.system;
    void (*save)(pappl_system_t*) = q.hooks.saveState;
    lock.unlock();
    const Clock::time_point begun = Clock::now();
    if (save) save(system);
    const Clock::duration took = Clock::now() - begun;
    lock.lock();
    const Clock::duration rest = std::min<Clock::duration>(took * kSaveRest, kSaveRestMost);
    if (!q.stop) q.saveWake.wait_for(lock, rest, [&q] { return q.stop; });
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
    if (given || q.stop || q.stopping) break;
    lock.unlock();
    pappl_system_t* system = papplPrinterGetSystem(printer);
    const bool giveUp = papplJobIsCanceled(job) || papplJobGetState(job) >= IPP_JSTATE_CANCELED ||
                        !papplSystemIsRunning(system) || stopRequested(system);
    lock.lock();
    if (giveUp) break;
    q.turnGiven.wait_for(lock, kPoll);
  }
  q.printers[printerId].streamed.erase(jobId);
  return given;
}

// The raster start-of-job callback: the turn is normally given before
// PAPPL starts the job (waitForStreamedTurn); this holds the order where
// it was not.
bool startQueuedRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  if (!waitForTurn(job)) return false;
  return queue().rasterStart(job, options, device);
}

}  // namespace

time_t holdReleaseTime(const char* keyword, time_t untilTime, time_t heldAt) {
  if (untilTime > 0 && (!keyword || !*keyword)) return untilTime;
  if (!keyword) return 0;
  tm local{};
  localtime_r(&heldAt, &local);
  const std::string k = keyword;
  // Seconds from `heldAt` to the start of local hour `hour`, `days` days on.
  auto at = [&](int days, int hour) {
    return heldAt + ((days * 24 + hour - 1 - local.tm_hour) * 60 + 59 - local.tm_min) * 60 + 60 - local.tm_sec;
  };
  if (k == "day-time") return local.tm_hour < 18 ? heldAt : at(1, 6);
  if (k == "evening" || k == "night") return local.tm_hour < 6 || local.tm_hour >= 18 ? heldAt : at(0, 18);
  if (k == "second-shift") return local.tm_hour >= 16 ? heldAt : at(0, 16);
  if (k == "third-shift") return local.tm_hour < 8 ? heldAt : at(1, 0);
  if (k == "weekend") return local.tm_wday == 0 || local.tm_wday == 6 ? heldAt : at(5 - local.tm_wday, 18);
  return 0;  // indefinite, or a keyword without a time
}

void setJobQueueTimingForTests(JobThreadStarter start, int giveUp, int retry) {
  if (start) gStartThread = start;
  gThreadGiveUp = giveUp;
  gDeviceRetry = retry;
}

bool wakeJobQueue(pappl_printer_t* printer) {
  (void)printer;
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.system) return false;
    q.checkRequested = true;
  }
  q.wake.notify_all();
  return true;
}

void jobSentItsPages(pappl_job_t* job) {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.system) return;
    Turn& t = q.printers[papplPrinterGetID(papplJobGetPrinter(job))];
    if (t.owner != papplJobGetID(job)) return;
    t.ownerSentPages = true;
    q.checkRequested = true;
  }
  q.wake.notify_all();
}

bool waitForStreamedTurn(pappl_job_t* job) {
  if (waitForTurn(job) && printerThere(job)) return true;
  if (papplJobGetState(job) < IPP_JSTATE_CANCELED && !papplJobIsCanceled(job)) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Not printed: the server stopped before its turn.");
    abortUnstartedJob(job, "Not printed: the server stopped before its turn came; send it again.");
  } else {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Not printed: canceled while waiting for the printer.");
  }
  return false;
}

void streamedJobEnded(pappl_printer_t* printer) {
  const bool othersActive = papplPrinterGetNumberOfActiveJobs(printer) > 0;
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.system) q.printers[papplPrinterGetID(printer)].deviceMayBeOpen = othersActive;
}

void startJobQueue(pappl_system_t* system, const JobQueueHooks& hooks) {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.system) return;
  q.system = system;
  q.hooks = hooks;
  q.stop = false;
  q.stopping = false;
  q.savedJobs.clear();
  papplSystemSetEventCallback(system, onEvent, nullptr);
  q.thread = std::thread(dispatcherLoop);
  q.saver = std::thread(saverLoop);
}

bool requestStateSave() {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.system || !q.hooks.saveState || q.stop) return false;
    q.saveWanted = true;
  }
  q.saveWake.notify_all();
  return true;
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
  q.saveWake.notify_all();
  if (q.thread.joinable()) q.thread.join();
  // A save asked for last (PAPPL's own, as its loop ends) is made now.
  if (q.saver.joinable()) q.saver.join();
  std::unique_lock<std::mutex> lock(q.mutex);
  // Job threads still running (a shutdown forced while printing) get a
  // while to end before the system goes.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (jobThreadsRunning(q) && Clock::now() < deadline) q.wake.wait_until(lock, deadline);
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
