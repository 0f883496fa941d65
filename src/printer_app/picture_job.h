// PNG and JPEG jobs: the picture is checked against the job's limits,
// decoded scaled to the print head's width with its proportions kept (never
// turned: a landscape picture prints upright across the paper) and printed
// as one page through raster_job.h.
#pragma once

#include <pappl/pappl.h>

#include "printer_app/job_queue.h"
#include "printer_app/picture_decode.h"

// PAPPL filter callbacks for "image/png" and "image/jpeg" into the printer's
// format. A picture refused by its limits ends the job with the reason as
// its message. Job thread.
bool printPngJob(pappl_job_t* job, pappl_device_t* device, void* data);
bool printJpegJob(pappl_job_t* job, pappl_device_t* device, void* data);

// Makes the page of a pending PNG or JPEG job before the job starts (while
// its printer prints the job before), kept for its run (raster_job.h
// printPageMadeAhead), with memory only when it is free now: kRetry when
// it was not, kNone for another format or a page that cannot be made. Any
// thread but the job's.
AheadResult makePictureJobPageAhead(pappl_job_t* job);
