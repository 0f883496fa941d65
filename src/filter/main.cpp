// rastertovantrel: CUPS raster filter for thermal receipt printers.
#include "filter/job_loop.h"

#if defined(__SANITIZE_ADDRESS__)
// libcups keeps a few bytes of its own when it marks "media" and
// "print-color-mode" options on a PPD; in sanitizer builds that must not
// fail every job that the scheduler runs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcups.so\n"; }
#endif

int main(int argc, char* argv[]) { return runFilterJob(argc, argv); }
