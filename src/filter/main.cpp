// rastertovantrel: CUPS raster filter for thermal receipt printers.
#include "filter/job_loop.h"

int main(int argc, char* argv[]) { return runFilterJob(argc, argv); }
