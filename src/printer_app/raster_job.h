// Jobs as PAPPL hands them to the driver: raster pages line by line (PWG
// and Apple raster, and the pictures of image_job.h), and raw jobs in the
// printer's own format. Each page is collected into a page picture of the
// printer's width (the middle of a wider raster line), turned into command
// bytes by page_work.h and sent once per copy, after the printer reported
// that it is ready. All callbacks run on the job's thread.
#pragma once

#include <pappl/pappl.h>

#include "printer_app/page_work.h"

// The page picture's width and where it starts in a raster line of
// `lineWidth` dots for a print head of `dots` dots: the middle `dots` dots
// of a wider line, the whole of a narrower one.
struct LineWindow {
  int left;
  int width;
};
LineWindow lineWindowFor(int lineWidth, int dots);

// Copies dots [window.left, window.left + window.width) of one raster line
// into row `out` of a page picture (3 bytes per dot). `bytesPerDot` is 1
// for a gray line (`blackIsHigh`: colour space K, 255 = black; otherwise
// 255 = white) or 3 for an RGB line. Pure.
void lineToPictureRow(const unsigned char* line, LineWindow window, int bytesPerDot, bool blackIsHigh,
                      unsigned char* out);

bool startRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool startRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool writeRasterLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                     const unsigned char* line);
bool endRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool endRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// Sends a job in the printer's own format as it is, after the printer
// reported that it is ready.
bool printRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
