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

#include <cstddef>
#include <string>

#include "engine/memory_budget.h"

// Reads the job's settings (printer defaults, then the job's options, the
// model's print head width) into a state record kept as the job's data,
// with the job's receipt job (engine/receipt_job.h) on `device`. True.
bool startRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
// startRasterJob for a job that has not started: its first page is made
// (start/write/endRasterPage as for the run) and kept for the run instead
// of sent, with memory only when it is free now; the job's log gets no
// refusal and no message (its run gives them). endRasterJob then only
// releases the state. The thread making the page.
bool startRasterJobAhead(pappl_job_t* job, pappl_pr_options_t* options);

// The run of a job whose page was made ahead: when the job's settings and
// limits are still those the page was made with, starts the job
// (startRasterJob), sends the page as endRasterPage does, ends the job
// (endRasterJob), sets *printed and returns true. False, doing nothing,
// when no page was made for it or it no longer fits (it is then dropped and
// the job prints as usual). Job thread.
bool printPageMadeAhead(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, bool* printed);

// Drops the page made ahead for job `jobId` of printer `printerId` (0: all
// of the printer's), giving its memory back. Any thread.
void forgetPageMadeAhead(int printerId, int jobId);

// Checks the page header (the model's resolution, 8-bit gray or RGB), takes
// the memory the page needs from the server's budget
// (printer_app/server_memory.h; waits in line while other jobs hold it) and
// sizes the page picture (one byte per dot for a gray page); false with an
// error in the job's log otherwise.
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

// Takes `bytes` of the server's memory for page `page` (width x height
// dots) of the job, waiting in line while other jobs hold it (the job's
// message says so); the wait ends when the job is canceled or the server
// shuts down. False then, or with *refusal set when the page needs more
// than the whole budget. The job's thread.
bool waitForPageMemory(pappl_job_t* job, size_t bytes, unsigned page, int width, int height,
                       MemoryReservation* reservation, std::string* refusal);
// What a colour page of width x height dots needs with the job's settings
// (printer_app/server_memory.h colourPageNeedBytes).
size_t pageNeedForJob(pappl_job_t* job, pappl_pr_options_t* options, int width, int height);
// Between startRasterJob and startRasterPage: the page's memory, taken
// before its picture was decoded; startRasterPage then takes none.
void adoptPageMemory(pappl_job_t* job, MemoryReservation reservation);

// Sends a job in the printer's own format as it is, after the printer
// reported that it is ready, then waits for its answer; when the connection
// broke meanwhile, sends the file again from its start on a new one (after
// the printer's cut, when it cuts).
bool printRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
