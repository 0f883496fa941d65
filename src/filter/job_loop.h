// The filter's job: arguments, input, settings, and the raster page loop
// that hands each page to the 1-bit or the 8-bit page path.
#pragma once

#include <cstdint>

// Largest page buffer the filter allocates (cupsHeight x row size, bytes).
// A page beyond it ends the job with an "ERROR: " line and status 1.
inline constexpr uint64_t kMaxPageBufferBytes = 256ull * 1024 * 1024;

// Runs one job with the standard filter arguments
// (job-id user title copies options [file]) and returns the exit status:
// 0 when the job ran to its end after at least one accepted page, else 1.
// Installs the signal handlers, reads the time bounds, starts and stops the
// status monitor. Writes the printer stream to standard output and the
// scheduler messages to standard error.
int runFilterJob(int argc, char* argv[]);
