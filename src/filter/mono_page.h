// Printing of pages of 1 bit per colour: the rows as read, framed by the
// paper mode, start feed, density, alignment and raster picture commands.
#pragma once

#include <cstdint>

#include "filter/page.h"

// The raster picture command carries its row size and row count in 16 bits.
inline constexpr uint32_t kMaxRasterBytesPerRow = 65535;
inline constexpr uint32_t kMaxRasterRows = 65535;

// True when a 1-bit page of `actualWidth` bytes per row and `rows` rows can
// be announced in one raster picture command; otherwise writes an "ERROR: "
// line naming the value and its limit and returns false.
bool monoPageFitsRasterCommand(uint64_t actualWidth, uint32_t rows);

// Sends the page once (whatever NumCopies says), after the printer reported
// a normal state. The framing and the rows go out as one block; a page that
// does not fit into the command buffer is sent from the page buffer, whole.
// Empties the command buffer before and after.
PageResult printMonoPage(const RasterPage& page);
