/*
 * Turns a document held in memory into printed pages without a device: its leading bytes choose a
 * picture decoder or the CUPS raster reader, and either path fills a PagePicture that sendPage
 * hands to the one ReceiptJob. DocumentEvents sits between the job and the caller to keep the last
 * error text, by which sendPage tells an unprintable page from a failed send. The job is finished
 * only after the chosen path succeeded.
 */
#include "printer_app/document_bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/page_picture.h"
#include "engine/receipt_job.h"
#include "printer_app/picture_decode.h"
#include "printer_app/raster_page.h"

namespace {

// A read position over bytes it does not own; `pos` starts at 0 and stays at or below `size`,
// which keeps the subtraction in readMemory from wrapping.
struct MemoryReader {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

ssize_t readMemory(void* context, unsigned char* buffer, size_t length) {
  MemoryReader& r = *static_cast<MemoryReader*>(context);
  // Near the end the read is short: with 10 bytes, `pos` 8 and a request for 4, n is 2, and the
  // next call returns 0, which CUPS takes as the end of the stream.
  const size_t n = std::min(length, r.size - r.pos);
  std::memcpy(buffer, r.data + r.pos, n);
  r.pos += n;
  return static_cast<ssize_t>(n);
}

// The job's lines go to the caller's events; its "ERROR: " line is also
// kept for the result.
class DocumentEvents : public EncoderEvents {
 public:
  explicit DocumentEvents(EncoderEvents& events) : events_(events) {}
  void log(const char* line) override { events_.log(line); }
  void error(const char* line) override {
    events_.error(line);
    // The prefix is 7 characters, so "ERROR: no room\n" is kept as "no room" once the loop below
    // has dropped the newline; a line without the prefix is kept from its start.
    error_ = std::strncmp(line, "ERROR: ", 7) == 0 ? line + 7 : line;
    while (!error_.empty() && error_.back() == '\n') error_.pop_back();
  }
  bool canceled() override { return events_.canceled(); }
  const std::string& lastError() const { return error_; }

 private:
  EncoderEvents& events_;
  std::string error_;
};

// A printer that is always ready: the document goes to a sink, not a device.
class ReadyPrinter : public PrinterLink {
 public:
  bool waitUntilReady() override { return true; }
  void copyBegins() override {}
  CopyAnswer copyAnswer(int, int) override { return CopyAnswer::kNotAnswered; }
  void copiesEnd() override {}
  void pageBegins() override {}
  bool pageAnswer(bool) override { return true; }
};

// Prints one page, one copy, through the receipt job; false with
// result->error set on failure.
bool sendPage(PagePicture& picture, ReceiptJob& job, const DocumentEvents& events, DocumentResult* result) {
  if (job.printColourPage(picture.pixels.data(), picture.width, picture.height, 1) != PageResult::kPrinted) {
    // A kept error line is taken as the job's refusal of the page. Without one the fault stays
    // kNone, which DocumentResult uses for a sink that failed.
    if (!events.lastError().empty()) {
      result->fault = InputFault::kUnprintable;
      result->error = events.lastError();
    } else {
      result->error = "The page could not be sent.";
    }
    return false;
  }
  ++result->pages;
  return true;
}

bool printPicture(PictureFormat format, const unsigned char* data, size_t size, const InputLimits& limits,
                  ReceiptJob& job, const DocumentEvents& events, DocumentResult* result) {
  PictureSource source;
  source.data = data;
  source.size = size;
  RgbPicture picture;
  if (!decodePicture(format, source, limits, &picture, &result->fault, &result->error)) return false;
  PagePicture page;
  if (!resizePagePicture(page, picture.width, picture.height)) {
    result->fault = InputFault::kUnprintable;
    result->error = "Unable to hold the picture.";
    return false;
  }
  // Three bytes a pixel, so a row of 576 pixels is 1728 bytes; size_t keeps the offset y * row
  // below out of int arithmetic.
  const size_t row = 3 * static_cast<size_t>(picture.width);
  for (int y = 0; y < picture.height; ++y)
    lineToPictureRow(picture.pixels.data() + y * row, {0, picture.width}, 3, false, pagePictureRow(page, y));
  return sendPage(page, job, events, result);
}

bool printRaster(const unsigned char* data, size_t size, const InputLimits& limits, ReceiptJob& job,
                 const DocumentEvents& events, DocumentResult* result) {
  MemoryReader reader{data, size, 0};
  cups_raster_t* raster = cupsRasterOpenIO(readMemory, &reader, CUPS_RASTER_READ);
  if (!raster) {
    result->fault = InputFault::kFormat;
    result->error = "The document is not a PNG or JPEG picture nor a PWG or Apple raster stream.";
    return false;
  }
  cups_page_header2_t h;
  bool ok = true;
  unsigned page = 0;
  std::vector<unsigned char> line;
  PagePicture picture;
  while (ok && cupsRasterReadHeader2(raster, &h)) {
    ++page;
    // The header checks PAPPL makes before a page reaches the driver.
    if (h.cupsWidth == 0 || h.cupsHeight == 0 || (h.cupsBitsPerColor != 1 && h.cupsBitsPerColor != 8) ||
        headerEnumValue(h.cupsColorOrder) != CUPS_ORDER_CHUNKED ||
        h.cupsBytesPerLine != (static_cast<uint64_t>(h.cupsWidth) * h.cupsBitsPerPixel + 7) / 8) {
      // The line length must match exactly: 577 dots of 1 bit need (577 + 7) / 8 = 73 bytes. The
      // product is taken in 64 bits, so large header values cannot wrap into a match.
      result->fault = InputFault::kFormat;
      result->error = "Page " + std::to_string(page) + " has a bad raster header.";
      ok = false;
      break;
    }
    const PageLayout layout = pageLayoutFor(h, page, limits);
    if (layout.fault != InputFault::kNone) {
      result->fault = layout.fault;
      result->error = layout.error;
      ok = false;
      break;
    }
    if (!resizePagePicture(picture, layout.window.width, static_cast<int32_t>(h.cupsHeight))) {
      result->fault = InputFault::kUnprintable;
      result->error = "Unable to hold page " + std::to_string(page) + ".";
      ok = false;
      break;
    }
    line.assign(h.cupsBytesPerLine, 0);
    for (int32_t y = 0; y < picture.height; ++y) {
      // A short read ends the page before sendPage, so none of its rows reach the job; pages sent
      // earlier stay counted in the result.
      if (cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine) == 0) {
        result->fault = InputFault::kTruncated;
        result->error = truncatedPageMessage(page, y, picture.height);
        ok = false;
        break;
      }
      lineToPictureRow(line.data(), layout.window, layout.bytesPerDot, layout.blackIsHigh, pagePictureRow(picture, y));
    }
    if (ok) ok = sendPage(picture, job, events, result);
  }
  cupsRasterClose(raster);
  // The count goes up as soon as a header is read, so 0 here means that the stream opened but gave
  // no header at all.
  if (ok && page == 0) {
    result->fault = InputFault::kFormat;
    result->error = "The raster stream has no page.";
    ok = false;
  }
  return ok;
}

}  // namespace

DocumentResult printDocumentBytes(const unsigned char* data, size_t size, const ThermalSensitivitySettings& settings,
                                  const InputLimits& limits, PrinterSink& sink, EncoderEvents& events) {
  DocumentResult result;
  DocumentEvents jobEvents(events);
  ReadyPrinter printer;
  CommandBuffer commands(64);
  ReceiptJob job(settings, sink, printer, jobEvents, commands);
  bool ok;
  // The size is tested first so that memcmp does not read past a shorter document; even an empty
  // one falls through to the raster reader.
  if (size >= 8 && !std::memcmp(data, "\211PNG\r\n\032\n", 8))
    ok = printPicture(PictureFormat::kPng, data, size, limits, job, jobEvents, &result);
  else if (size >= 3 && !std::memcmp(data, "\377\330\377", 3))
    ok = printPicture(PictureFormat::kJpeg, data, size, limits, job, jobEvents, &result);
  else
    ok = printRaster(data, size, limits, job, jobEvents, &result);
  // Skipped after a failure, so the error set by the page path stays.
  if (ok && !job.finish()) result.error = "The printer could not be written to.";
  return result;
}
