// One job at a time per printer, in the order the jobs arrived.
//
// PAPPL 1.3.1 starts a pending job from several threads (job creation, the
// end of a job, the release of a held job, the close of a status query)
// with an unlocked test of the printer's current job, so two of them can
// start the same job twice, or two jobs at once on one device, and it
// starts the newest pending job first. This module replaces that check
// (`_papplPrinterCheckJobs`, exported by libpappl and called through its
// PLT; the executable exports its own) with a wake-up of one dispatcher
// thread, which starts the oldest pending job of a free printer and frees
// the printer when that job's thread has ended. PWG and Apple raster jobs,
// which PAPPL prints while they are received, wait for their turn in the
// driver's start-of-job callback. The idle status queries run only while
// the printer has no job.
#pragma once

#include <pappl/pappl.h>

// Installs the system's event callback and starts the dispatcher thread
// (once; later calls do nothing). Main thread, before the system runs.
void startJobQueue(pappl_system_t* system);

// Stops the dispatcher thread, waits (10 s at most) for the job threads it
// started and forgets the system. Main thread, after the system stopped
// running.
void stopJobQueue();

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
