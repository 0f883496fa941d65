/*
 * Hands the page's rows to the receipt job straight from the page buffer, with the row stride and
 * the width in dots passed separately.
 */
#include "filter/mono_page.h"

#include "filter/receipt_job.h"

bool monoPageFitsRasterCommand(uint64_t actualWidth, uint32_t rows) {
  FilterEvents events;
  return oneBitPageFitsRasterCommand(actualWidth, rows, events);
}

PageResult printMonoPage(ReceiptJob& job, const RasterPage& page) {
  return job.printOneBitPage({page.buffer, page.actualWidth, static_cast<int32_t>(page.header->cupsHeight), 0},
                             page.header->cupsWidth);
}
