// Printing of pages of 8 bits per colour.
#pragma once

#include "engine/receipt_job.h"
#include "filter/page.h"

// Prints an 8-bit page through the receipt job: brings the page buffer into
// the layout of the page picture (a colour space K page, one byte per dot
// with 255 = black, becomes three bytes per dot; rows are closed up),
// changing page.buffer in place, then hands it to job.printColourPage with
// header->NumCopies copies. Job thread. Returns kFailed after an "ERROR: "
// line when the page cannot be printed (rows too wide for a raster image, a
// page layout that cannot be converted, or what the receipt job refuses);
// kCanceled when the job was canceled (no raster image is left unfinished).
PageResult printColourPage(ReceiptJob& job, const RasterPage& page);
