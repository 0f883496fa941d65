// One job at a time per printer, in the order the jobs arrived, and the
// duties PAPPL's own job check had: timed holds released, and a printer
// that is away waited for without stopping the queue.
//
// PAPPL 1.3.1 starts a pending job from several threads with an unlocked
// test of the printer's current job, so two of them can start the same job
// twice, or two jobs at once on one device, and it starts the newest
// pending job first. Its check is replaced (pappl_replacements.h) by a
// wake-up of one dispatcher thread, which starts the oldest pending job of
// a free printer and frees the printer when that job's thread has ended.
// Before a job starts, its thread opens the printer's device once to see
// that the printer is there: while it is not, the job stays pending (it
// keeps its place over a stop), the printer shows `offline` and the job
// "Waiting for the printer to come back.", and it tries again every few
// seconds. While a job sends its end, the next job's page is made ahead
// (it stays pending meanwhile). PWG and Apple raster jobs, which PAPPL prints while they are
// received, wait for their turn while still pending. The idle status
// queries run only while the printer has no job. When the server is asked
// to stop while jobs wait, the state is saved with them and the process
// ends at once (PAPPL would wait 60 s, then abort them).
#pragma once

#include <pappl/pappl.h>
#include <pthread.h>

#include <ctime>

// How making a job's page ahead went.
enum class AheadResult {
  kMade,   // the page is kept for the job's run
  kNone,   // nothing to make for this job (or it cannot be made): its run makes it
  kRetry,  // no memory free now: worth trying again a little later
};

// What the queue asks of the application; any may be null.
struct JobQueueHooks {
  // Saves the system's state (jobs included) now. The queue's saver thread.
  void (*saveState)(pappl_system_t* system) = nullptr;
  // The server stops while jobs wait: saves the state and ends the process
  // without returning. Dispatcher thread.
  void (*stopKeepingJobs)(pappl_system_t* system, int waitingJobs) = nullptr;
  // Makes the page of the pending `job` ahead, while its printer prints the
  // job before (it then has sent its pages: jobSentItsPages). A thread of
  // its own, one per printer at a time.
  AheadResult (*prepareAhead)(pappl_job_t* job) = nullptr;
  // Drops what prepareAhead made for job `jobId` of printer `printerId`
  // (0: all of the printer's): the job ended or the printer was deleted.
  // PAPPL's event callback, which may hold PAPPL's locks.
  void (*forgetAhead)(int printerId, int jobId) = nullptr;
};

// Installs the system's event callback and starts the dispatcher thread
// (once; later calls do nothing). Main thread, before the system runs.
void startJobQueue(pappl_system_t* system, const JobQueueHooks& hooks = {});

// Asks the queue's saver thread to save the state (hooks.saveState) soon,
// after the save under way: false, nothing asked, when the queue does not
// run or has no saveState hook. Any thread.
bool requestStateSave();

// Stops the dispatcher thread (and the saver, after a save still asked
// for), waits (10 s at most) for the job threads it
// started and forgets the system. Main thread, after the system stopped
// running.
void stopJobQueue();

// libpappl asks for a printer's pending jobs to be started: wakes the
// dispatcher. False when no dispatcher runs (PAPPL's own check is then
// used). Any thread.
bool wakeJobQueue(pappl_printer_t* printer);

// A streamed raster job waits here, pending, in its client thread, until
// it has the printer. False when it was canceled meanwhile or the server
// stops: it has then ended (canceled, or aborted with a message) and must
// not be processed. Client thread.
bool waitForStreamedTurn(pappl_job_t* job);

// PAPPL has finished a streamed raster job of `printer` (its device stays
// open if other jobs are active). Client thread.
void streamedJobEnded(pappl_printer_t* printer);

// The job that has the printer has sent all its pages; only its end (the
// wait for the printer, the cut) is left: the next job's page may be made
// (JobQueueHooks::prepareAhead). Job thread.
void jobSentItsPages(pappl_job_t* job);

// When a job held with job-hold-until `keyword` (or until `untilTime`, when
// not 0) since `heldAt` is released, as PAPPL 1.3.1 computes it in local
// time: day-time at 6:00, evening and night at 18:00, second-shift at
// 16:00, third-shift at midnight, weekend at Friday 18:00 (at once when
// already in that period); 0 for a hold without end. Pure.
time_t holdReleaseTime(const char* keyword, time_t untilTime, time_t heldAt);

// Tests: starts job threads with `start` instead of pthread_create, gives
// up on a job whose thread cannot be started after `giveUp` seconds, and
// tries an absent printer again every `retry` seconds. Before startJobQueue.
using JobThreadStarter = int (*)(pthread_t* thread, void* (*body)(void*), void* arg);
void setJobQueueTimingForTests(JobThreadStarter start, int giveUp, int retry);

// PAPPL driver callback: receiptDriverCallback, then the raster
// start-of-job callback wrapped so that a streamed raster job waits for the
// printer's turn. Any thread PAPPL creates printers in.
bool queuedDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                          pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);

// While it lives and is true, `printer` has no job running, starting or
// waiting for its turn, and the dispatcher starts none: the device may be
// opened for something else (the idle status queries). False when the
// printer is busy. Any thread but a job's; not copyable.
class IdleDeviceUse {
 public:
  explicit IdleDeviceUse(pappl_printer_t* printer);
  ~IdleDeviceUse();
  IdleDeviceUse(const IdleDeviceUse&) = delete;
  IdleDeviceUse& operator=(const IdleDeviceUse&) = delete;
  explicit operator bool() const { return held_; }

 private:
  int printerId_;
  bool held_ = false;
};
