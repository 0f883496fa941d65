#include "filter/mono_page.h"

#include "engine/page_encoder.h"
#include "filter/filter_encoder.h"
#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/receipt_job.h"
#include "filter/status_monitor.h"
#include "printer/commands.h"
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

PageResult printMonoPage(PrintSession& session, const RasterPage& page) {
  const PrintOptions options = printOptionsFromSettings();
  const PreparedPage prepared = prepareReceiptPage(
      {page.buffer, page.actualWidth, static_cast<int32_t>(page.header->cupsHeight), 0}, page.header->cupsWidth);
  if (prepared.picture.rows == 0) return PageResult::kPrinted;  // nothing prints: nothing is sent
  if (!waitForPrinterReady(session)) return jobCanceled() ? PageResult::kCanceled : PageResult::kFailed;
  if (!beforeFirstPicture(session)) return PageResult::kFailed;

  jobMessage("INFO:  开始发送数据Gray.\n");
  FilterEncoderEvents events;
  EncoderContext context = filterEncoderContext(session, events);
  uint64_t answersBefore = 0;
  {
    std::lock_guard<std::mutex> lock(session.statusMutex);
    answersBefore = session.answersDecoded;
  }
  switch (encodeMonoPage(context, prepared.picture, options)) {
    case EncodeResult::kSent:
      break;
    case EncodeResult::kBadPicture:
      if (!monoPageFitsRasterCommand(static_cast<uint64_t>(page.actualWidth), page.header->cupsHeight))
        return PageResult::kFailed;
      finalMessage("ERROR: A page of %d bytes per row cannot be sent as a raster image.\n", page.actualWidth);
      return PageResult::kFailed;
    case EncodeResult::kCanceled:
      return PageResult::kCanceled;
    case EncodeResult::kFailed:
      return PageResult::kFailed;
  }
  // The quick status check leaves out the pause after the page. Either way
  // an answer of the printer after the page decides, as the monitor decodes
  // it, whether the next page may go.
  if (GetStatusCheck() != 1) sleepUnlessCanceled(filterTiming.pollIntervalMs);
  awaitFreshStatus(session, answersBefore);
  return jobCanceled() ? PageResult::kCanceled : PageResult::kPrinted;
}
