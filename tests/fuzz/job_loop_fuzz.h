// The job loop fuzz target's entry points, shared by the libFuzzer program
// and the regression replay that every test build runs.
//
// An input is one filter job: the job options up to the first newline (when
// it comes within the first 256 bytes), then the raster stream; without
// such a newline the whole input is the raster stream and there are no
// options.
#pragma once

#include <cstddef>
#include <cstdint>

// Prepares the process once: standard output (the printer stream) goes to
// /dev/null, descriptor 3 is a back channel at end of file, $PPD names a
// test PPD in a temporary folder removed at exit, and the filter's waits are
// shortened to 1 ms.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Runs one job on `data` in this process, as the filter would run it on
// standard input. Returns 0, or -1 for an input whose pages would take too
// long to print (it is not run).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
