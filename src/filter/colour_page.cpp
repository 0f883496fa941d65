#include "filter/colour_page.h"

#include "filter/job_messages.h"

PageResult printColourPage(const RasterPage& page) {
  finalMessage("ERROR: Pages of 8 bits per colour (%u x %u) cannot be printed by this version.\n",
               page.header->cupsWidth, page.header->cupsHeight);
  return PageResult::kFailed;
}
