#include "filter/mono_page.h"

#include <cstdio>

#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/printer_io.h"
#include "filter/status_monitor.h"
#include "printer/commands.h"
#include "printer/output_buffer.h"
#include "printer/settings.h"

bool monoPageFitsRasterCommand(uint64_t actualWidth, uint32_t rows) {
  if (actualWidth > kMaxRasterBytesPerRow) {
    finalMessage("ERROR: Row size of %llu bytes exceeds the %u-byte limit of a raster picture.\n",
                 static_cast<unsigned long long>(actualWidth), kMaxRasterBytesPerRow);
    return false;
  }
  if (rows > kMaxRasterRows) {
    finalMessage("ERROR: Page height of %u rows exceeds the %u-row limit of a raster picture.\n",
                 rows, kMaxRasterRows);
    return false;
  }
  return true;
}

PageResult printMonoPage(const RasterPage& page) {
  const uint32_t rows = page.header->cupsHeight;
  const size_t pageBytes = static_cast<size_t>(rows) * static_cast<size_t>(page.actualWidth);

  curPagePos = 0;
  setPaperMode(GetPaperMode());
  setStartFeed(GetOpeningFeed());
  setDensity(GetDensity());
  setAlign(GetAlignment());
  rasterheader(page.actualWidth, static_cast<int>(rows));
  const size_t framingBytes = static_cast<size_t>(curPagePos);
  const bool fitsBuffer = framingBytes + pageBytes <= static_cast<size_t>(kRawDataSize);
  if (fitsBuffer) outputarray(page.buffer, static_cast<int32_t>(pageBytes));

  if (!waitForPrinterReady()) {
    curPagePos = 0;
    return jobCanceled() ? PageResult::kCanceled : PageResult::kFailed;
  }

  jobMessage("INFO:  开始发送数据Gray.\n");
  const bool sent = fitsBuffer ? sendToPrinter(RawData, static_cast<size_t>(curPagePos))
                               : sendToPrinter({{RawData, framingBytes}, {page.buffer, pageBytes}});
  if (!sent) {
    curPagePos = 0;
    return PageResult::kFailed;
  }
  sleepUnlessCanceled(filterTiming.pollIntervalMs);
  curPagePos = 0;
  return jobCanceled() ? PageResult::kCanceled : PageResult::kPrinted;
}
