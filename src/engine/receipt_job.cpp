/*
 * Takes each page from pixels to the printer: prepare it, wait for readiness, tell the sink a
 * receipt begins, pulse the drawer if due, encode the picture, then ask the link for the printer's
 * answer. Colour pages are prepared once and sent copy by copy; a 1-bit page is prepared and sent
 * in one call. The settings and drawerPulsed_ carry over from page to page, and finish() adds the
 * closing cut and pulse, so it comes last.
 */
#include "engine/receipt_job.h"

#include <cstdio>

#include "engine/receipt_options.h"
#include "image/bitmap_pack.h"
#include "printer/commands.h"

namespace {

using Clock = std::chrono::steady_clock;

// "%ld.%06ld seconds" of the time from `from` to `to`.
void logElapsed(EncoderEvents& events, const char* name, Clock::time_point from, Clock::time_point to) {
  const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
  // Six digits with leading zeros keep the fraction right: 2000345 microseconds print as 2.000345,
  // not 2.345.
  logEvent(events, "DEBUG: Status Process Time -- %s -- %lld.%06lld seconds.\n", name, micros / 1000000,
           micros % 1000000);
}

}  // namespace

bool oneBitPageFitsRasterCommand(uint64_t rowBytes, uint32_t rows, EncoderEvents& events) {
  if (rowBytes > kMaxRasterBytesPerRow) {
    errorEvent(events, "ERROR: Row size of %llu bytes exceeds the %u-byte limit of a raster picture.\n",
               static_cast<unsigned long long>(rowBytes), kMaxRasterBytesPerRow);
    return false;
  }
  if (rows > kMaxRasterRows) {
    errorEvent(events, "ERROR: Page height of %u rows exceeds the %u-row limit of a raster picture.\n", rows,
               kMaxRasterRows);
    return false;
  }
  return true;
}

size_t colourPageNeedBytes(int32_t width, int32_t height, const ThermalSensitivitySettings& settings) {
  // Negative sizes must stop here, as the casts to size_t below would turn them into huge counts.
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(PagePictureStride(width)) * static_cast<size_t>(height) +
         colourPageWorkBytes(width, height, settings);
}

ReceiptJob::ReceiptJob(const ThermalSensitivitySettings& settings, PrinterSink& sink, PrinterLink& link,
                       EncoderEvents& events, CommandBuffer& commands)
    : settings_(settings), sink_(sink), link_(link), events_(events), commands_(commands) {}

// The cut in these options comes only from PaperCutMode 3 and 4; modes 1 and 2 are left to
// finish(). sendCopy replaces blankFeedUnits with the page's own value.
PrintOptions ReceiptJob::printOptions() const {
  return PrintOptions{settings_.density,
                      GetAlignment(),
                      settings_.paperMode,
                      settings_.openingFeed,
                      settings_.afterPrintFeed,
                      cutAfterEachPage(settings_.paperCutMode),
                      0,
                      printerModelAt(settings_.model).dialect};
}

// The flag is set before the send, so a pulse that failed is not tried again; later calls return
// true without sending, so that their callers carry on.
bool ReceiptJob::pulseDrawer(int drawer) {
  if (drawerPulsed_) return true;
  drawerPulsed_ = true;
  const Command pulse = drawerPulseCommand(drawer);
  logEvent(events_, "DEBUG: Cash drawer %d opened: pulse of %d ms.\n", drawer, 2 * kDrawerPulseOnUnits);
  return sink_.send({pulse.span()});
}

// Just before the job's first picture, once the printer is ready: the pulse
// of CashDrawer 1 (drawer 1) or 3 (drawer 2).
bool ReceiptJob::beforeFirstPicture() {
  const int drawer = drawerAtJobStart(settings_.cashDrawer);
  return drawer == 0 || pulseDrawer(drawer);
}

ReceiptJob::CopyEnd ReceiptJob::sendCopy(int copy, int copies, const PreparedPage& page) {
  PrintOptions options = printOptions();
  options.blankFeedUnits = page.blankFeedUnits;
  // The wait returns false for a cancel as well as for a lost output; events_ tells the two apart.
  if (!link_.waitUntilReady()) return events_.canceled() ? CopyEnd::kCanceled : CopyEnd::kFailed;
  sink_.receiptBegins();
  if (!beforeFirstPicture()) return CopyEnd::kFailed;

  // The clock starts after the readiness wait and the drawer pulse, which Time2 therefore leaves
  // out. Readings of 10.0, 10.25 and 10.75 s give Time2 0.250000 and Time3 0.500000.
  const Clock::time_point three = Clock::now();
  link_.copyBegins();
  logEvent(events_, "DEBUG: 710 i = %d.\n", copy);
  logEvent(events_, "DEBUG:  654 -- OK.\n");

  EncoderContext context{sink_, events_, commands_};
  switch (encodeColourCopy(context, page.picture, options)) {
    case EncodeResult::kSent: break;
    case EncodeResult::kCanceled: return CopyEnd::kCanceled;
    case EncodeResult::kFailed: return CopyEnd::kFailed;
    case EncodeResult::kBadPicture:
      errorEvent(events_, "ERROR: A packed picture of %d bytes per row cannot be sent as a raster image.\n",
                 page.picture.rowBytes);
      return CopyEnd::kFailed;
  }

  const Clock::time_point four = Clock::now();
  const CopyAnswer answer = link_.copyAnswer(copy, copies);
  if (answer == CopyAnswer::kFailed) return CopyEnd::kFailed;
  if (answer == CopyAnswer::kCanceled) return CopyEnd::kCanceled;

  const Clock::time_point five = Clock::now();
  if (answer == CopyAnswer::kAnswered) logEvent(events_, "INFO: Printer Status OK.\n");
  logElapsed(events_, "Time2", three, four);
  logElapsed(events_, "Time3", four, five);
  return CopyEnd::kSent;
}

bool ReceiptJob::prepareColourPage(unsigned char* pixels, int32_t width, int32_t height, PreparedColourPage* page) {
  // The :: picks the free pipeline function; the bare name would find this member. After a failure
  // no sendColourPage follows, so copiesEnd is called here.
  if (::prepareColourPage(pixels, width, height, settings_, events_, &page->bits, &page->page)) return true;
  link_.copiesEnd();
  return false;
}

PageResult ReceiptJob::sendColourPage(const PreparedColourPage& page, int copies) {
  PageResult result = PageResult::kPrinted;
  for (int i = 0; i < copies; ++i) {
    const CopyEnd end = sendCopy(i, copies, page.page);
    if (end == CopyEnd::kFailed) {
      result = PageResult::kFailed;
      break;
    }
    // A cancel seen once a copy is out still makes the page canceled, even on the last copy.
    // Leaving by break, not return, lets copiesEnd run; with copies at 0 the loop is skipped and
    // the result is kPrinted.
    if (end == CopyEnd::kCanceled || events_.canceled()) {
      result = PageResult::kCanceled;
      break;
    }
  }
  link_.copiesEnd();
  return result;
}

PageResult ReceiptJob::printColourPage(unsigned char* pixels, int32_t width, int32_t height, int copies) {
  PreparedColourPage prepared;
  if (!prepareColourPage(pixels, width, height, &prepared)) return PageResult::kFailed;
  return sendColourPage(prepared, copies);
}

PageResult ReceiptJob::printOneBitPage(const PageRows& rows, uint32_t pageWidth) {
  const PrintOptions options = printOptions();
  const PreparedPage prepared = prepareReceiptRows(rows, pageWidth, settings_, events_);
  // Returning before the wait also keeps the drawer pulse for the first page that has rows.
  if (prepared.picture.rows == 0) return PageResult::kPrinted;  // nothing prints: nothing is sent
  if (!link_.waitUntilReady()) return events_.canceled() ? PageResult::kCanceled : PageResult::kFailed;
  sink_.receiptBegins();
  if (!beforeFirstPicture()) return PageResult::kFailed;

  logEvent(events_, "INFO:  开始发送数据Gray.\n");
  EncoderContext context{sink_, events_, commands_};
  link_.pageBegins();
  switch (encodeMonoPage(context, prepared.picture, options)) {
    case EncodeResult::kSent: break;
    case EncodeResult::kBadPicture:
      // The check writes its own ERROR line when it returns false, so the general line is added
      // only when the size fits and the encoder still refused the picture.
      if (oneBitPageFitsRasterCommand(static_cast<uint64_t>(rows.rowBytes), static_cast<uint32_t>(rows.pictureRows),
                                      events_))
        errorEvent(events_, "ERROR: A page of %d bytes per row cannot be sent as a raster image.\n", rows.rowBytes);
      return PageResult::kFailed;
    case EncodeResult::kCanceled: return PageResult::kCanceled;
    case EncodeResult::kFailed: return PageResult::kFailed;
  }
  // The quick status check leaves out the pause after the page. Either way
  // an answer of the printer after the page decides whether the next page
  // may go.
  link_.pageAnswer(settings_.statusCheck == 1);
  return events_.canceled() ? PageResult::kCanceled : PageResult::kPrinted;
}

bool ReceiptJob::finish() {
  if (!link_.waitUntilReady()) return false;
  const Command cut = paperCutCommand(cutAfterJob(settings_.paperCutMode));
  // The cut goes before the drawer pulse, and a failed cut skips the pulse. PaperCutMode 3 asks
  // for no cut here, since its pages carry their own.
  if (cut.size > 0 && !sink_.send({cut.span()})) return false;
  const int drawer = drawerAtJobEnd(settings_.cashDrawer);
  return drawer == 0 || pulseDrawer(drawer);
}
