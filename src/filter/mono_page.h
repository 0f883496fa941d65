// Printing of pages of 1 bit per colour: the rows as read, framed by the
// paper mode, start feed, density, alignment and raster image commands.
#pragma once

#include <cstdint>

#include "engine/print_session.h"
#include "filter/page.h"

// True when a 1-bit page of `actualWidth` bytes per row and `rows` rows can
// be announced in one raster image command (kMaxRasterBytesPerRow,
// kMaxRasterRows); otherwise writes an "ERROR: " line naming the value and
// its limit and returns false.
bool monoPageFitsRasterCommand(uint64_t actualWidth, uint32_t rows);

// Sends the page once (whatever NumCopies says), after the printer reported
// a normal state: the framing and the rows, padding included, as one block
// through the page encoder. Job thread.
PageResult printMonoPage(PrintSession& session, const RasterPage& page);
