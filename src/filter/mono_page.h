// Printing of pages of 1 bit per colour: the rows as read, framed by the
// paper mode, start feed, density, alignment and raster image commands.
#pragma once

#include <cstdint>

#include "engine/receipt_job.h"
#include "filter/page.h"

// True when a 1-bit page of `actualWidth` bytes per row and `rows` rows can
// be announced in one raster image command (kMaxRasterBytesPerRow,
// kMaxRasterRows); otherwise writes an "ERROR: " line naming the value and
// its limit and returns false.
bool monoPageFitsRasterCommand(uint64_t actualWidth, uint32_t rows);

// Sends the page once (whatever NumCopies says) through
// job.printOneBitPage: the rows, padding included. Job thread.
PageResult printMonoPage(ReceiptJob& job, const RasterPage& page);
