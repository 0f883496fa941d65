#include "filter/colour_page.h"

#include <cstdio>

PageResult printColourPage(const RasterPage& page) {
  std::fprintf(stderr, "ERROR: Pages of 8 bits per colour (%u x %u) cannot be printed by this version.\n",
               page.header->cupsWidth, page.header->cupsHeight);
  return PageResult::kFailed;
}
