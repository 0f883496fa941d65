// Jobs as PAPPL hands them to the driver: raster pages line by line (PWG
// and Apple raster, and the pictures of picture_job.h), and raw jobs in the
// printer's own format. Each page is collected into a page picture of the
// printer's width (the middle of a wider raster line) and handed to the
// receipt job (engine/receipt_job.h), which sends it once per copy, after
// the printer reported that it is ready. Copies are collated
// (engine/collated_copies.h) unless the job's multiple-document-handling
// is separate-documents-uncollated-copies. All callbacks run on the job's
// thread.
#pragma once

#include <pappl/pappl.h>

// Reads the job's settings (printer defaults, then the job's options, the
// model's print head width) into a state record kept as the job's data,
// with the job's receipt job (engine/receipt_job.h) on `device`. True.
bool startRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
// Checks the page header (the model's resolution, 8-bit gray or RGB) and sizes the page
// picture; false with an error in the job's log otherwise.
bool startRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
// Copies row y of the page into the picture; rows past its height are ignored.
bool writeRasterLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                     const unsigned char* line);
// Hands the page to the receipt job, which prints it once per copy, each
// after the printer reported that it is ready (collated: its first copy,
// the page kept for the others); releases the picture. False when the page
// could not be printed or the job was canceled.
bool endRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
// Sends the kept pages' other copies of a collated job whose pages all
// printed, finishes the receipt job (the wait for the printer, cut, drawer)
// when a page went out and the job was not canceled, and releases the state
// record.
bool endRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// Sends a job in the printer's own format as it is, after the printer
// reported that it is ready.
bool printRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
