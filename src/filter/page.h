// What the page loop hands to a page path, and what the path reports back.
#pragma once

#include <cstdint>

#include <cups/raster.h>

#include "engine/receipt_job.h"

// One page as read by the page loop. `buffer` holds header->cupsHeight rows
// of `actualWidth` bytes; row y starts at y * actualWidth and holds the
// header->cupsBytesPerLine bytes read for it, the rest of the row is 0.
// The page loop owns the buffer; a path may change it in place.
struct RasterPage {
  const cups_page_header2_t* header;
  unsigned char* buffer;
  int32_t actualWidth;  // >= cupsBytesPerLine, a multiple of 4 for 1 and 8 bits
};

// What a page path reports back: PageResult (engine/receipt_job.h).
