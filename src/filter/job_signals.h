// Job cancellation and broken-pipe handling.
//
// The scheduler cancels a job with SIGTERM. The handler only records the
// request; the page paths look at jobCanceled() between whole blocks of
// output, so the printer never stops inside a command or a picture.
#pragma once

#include <atomic>

// Ignores SIGPIPE (a vanished backend then shows as a failed write) and
// installs the SIGTERM handler with SA_RESTART, so that a write or read in
// progress runs to its end instead of failing with EINTR.
void installJobSignalHandlers();

// True once SIGTERM has arrived (or requestJobCancel ran).
bool jobCanceled();

// Records a cancel request as the SIGTERM handler does.
void requestJobCancel();

// Sleeps `ms` milliseconds in short slices; returns early, with false, as
// soon as the job is canceled or *stop (when given) becomes true. Returns
// true after a full sleep.
bool sleepUnlessCanceled(int ms, const std::atomic<bool>* stop = nullptr);
