#include "filter/colour_page.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cups/raster.h>

#include "filter/back_channel.h"
#include "filter/copy_handshake.h"
#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/mono_page.h"
#include "filter/printer_io.h"
#include "filter/raster_input.h"
#include "filter/status_monitor.h"
#include "image/bitmap_pack.h"
#include "image/error_diffusion.h"
#include "image/offset.h"
#include "image/ordered_dither.h"
#include "image/otsu.h"
#include "image/threshold.h"
#include "image/tone.h"
#include "printer/commands.h"
#include "printer/output_buffer.h"
#include "printer/settings.h"

namespace {

// One binarization method: its "Imagealgorithm" code, the binarizer, the
// getter of the gray algorithm code it is given, and the DEBUG line written
// with its result. Listed in the order in which the codes are tested.
struct ColourMethod {
  int32_t code;
  Binarizer binarize;
  int32_t (*grayCode)();
  const char* resultLine;
};

const ColourMethod kColourMethods[] = {
    {0, TrueCollorBitToOnebit, GetGrayAlgorithm, "DEBUG: 611 bReturn -- %d.\n"},
    {2, makeDitherBayer8, GetGrayAlgorithm, "DEBUG: 622 bReturn=%d\n"},
    {3, makeDitherBayer16, GetGrayAlgorithm, "DEBUG: 633 bReturn=%d\n"},
    {7, ErrorDiffusionFloydSteinberg7351, GetFloydSteinbergGrayAlgorithm, "DEBUG: 7351 bReturn -- %d.\n"},
    {8, ErrorDiffusionBurkes, GetFloydSteinbergGrayAlgorithm, "DEBUG: 660 bReturn=%d\n"},
    {9, ErrorDiffusionSierra, GetFloydSteinbergGrayAlgorithm, "DEBUG: 670 bReturn=%d\n"},
    {11, ErrorDiffusionStucki, GetFloydSteinbergGrayAlgorithm, "DEBUG: 670 bReturn=%d\n"},
    {10, Threshold, GetGrayAlgorithm, "DEBUG: 680 bReturn=%d\n"},
};

// The printer's answer to the per-copy status query. Zeroed once per job;
// only a complete answer overwrites it.
unsigned char copyReply[kStatusAnswerSize] = {0, 0, 0, 0, 0};

// Blank rows put after the picture for a paper mode: 0 when its low 8 bits
// are 3 or 4, 560 when they are 2, else 120.
int32_t colourPageBlankRows(int32_t paperMode) {
  const int32_t mode = paperMode & 0xFF;
  if (mode == 3 || mode == 4) return 0;
  if (mode == 2) return 560;
  return 120;
}

const ColourMethod* findColourMethod(int32_t code) {
  for (const ColourMethod& m : kColourMethods)
    if (m.code == code) return &m;
  return nullptr;
}

// Brings the page buffer into the layout of the page picture: 3 bytes per
// dot, rows PagePictureStride(width) apart. A colour space K page holds one
// byte per dot (255 = full black); each dot becomes three bytes 255 - k. An
// RGB page whose rows lie further apart than that is closed up. Other dot
// sizes are refused. Row y of the result never reaches past the start of
// stored row y + 1, so the rows are converted in order, each through a copy
// of its stored bytes.
bool makePagePicture(const RasterPage& page) {
  const cups_page_header2_t& h = *page.header;
  const int32_t width = static_cast<int32_t>(h.cupsWidth);
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  const size_t stored = static_cast<size_t>(page.actualWidth);
  const uint32_t space = rawHeaderField(h.cupsColorSpace);
  const bool gray = space == CUPS_CSPACE_K;
  const unsigned dotBits = gray ? 8 : 24;
  if (h.cupsBitsPerPixel != dotBits) {
    finalMessage("ERROR: Pages of 8 bits per colour in colour space %u need %u bits per dot, not %u.\n",
                 space, dotBits, h.cupsBitsPerPixel);
    return false;
  }
  if (stride > stored) {
    finalMessage("ERROR: Page rows of %zu bytes cannot hold %u dots of 3 bytes.\n", stored, h.cupsWidth);
    return false;
  }
  if (!gray && stride == stored) return true;

  const size_t sourceBytes = gray ? static_cast<size_t>(width) : stride;
  unsigned char* row = static_cast<unsigned char*>(std::malloc(sourceBytes > 0 ? sourceBytes : 1));
  if (!row) {
    finalMessage("ERROR: Unable to allocate %zu bytes to convert the page.\n", sourceBytes);
    return false;
  }
  for (size_t y = 0; y < h.cupsHeight; ++y) {
    std::memcpy(row, page.buffer + y * stored, sourceBytes);
    unsigned char* out = page.buffer + y * stride;
    if (!gray) {
      std::memcpy(out, row, stride);
      continue;
    }
    for (size_t x = 0; x < sourceBytes; ++x) {
      const unsigned char v = static_cast<unsigned char>(255 - row[x]);
      out[3 * x] = v;
      out[3 * x + 1] = v;
      out[3 * x + 2] = v;
    }
    std::memset(out + 3 * sourceBytes, 0, stride - 3 * sourceBytes);
  }
  std::free(row);
  if (gray)
    jobMessage("DEBUG: Page in colour space K: %u x %u gray dots made into the page picture.\n", h.cupsWidth,
               h.cupsHeight);
  return true;
}

// After a copy: the status handshake (bounded, see copy_handshake.h). Clears
// isPrinting unless the job was canceled or the query could not be sent.
CopyHandshake awaitCopyAnswer(int copy, int copies) {
  const CopyHandshake result = awaitCopyStatus(copy, copyReply);
  switch (result) {
    case CopyHandshake::kAnswered:
      jobMessage("DEBUG: Status Process  -- Received reply.\n");
      break;
    case CopyHandshake::kNoBackChannel:
      jobMessage("DEBUG: No back channel: copy %d of %d sent without waiting for the printer.\n", copy + 1,
                 copies);
      break;
    case CopyHandshake::kGaveUp:
      jobMessage("DEBUG: No answer to the status query after copy %d of %d.\n", copy + 1, copies);
      break;
    case CopyHandshake::kCanceled:
    case CopyHandshake::kOutputFailed:
      return result;
  }
  isPrinting.store(false);
  return result;
}

// The packed picture to send: `rows` rows of `rowBytes` bytes at `data`.
struct PackedPicture {
  const unsigned char* data;
  int32_t rowBytes;
  int32_t rows;
};

// Sends the picture as raster images of at most rowsPerRasterImage rows,
// each header with exactly the rows that follow it, as one block. Returns
// false when a write failed or the job was canceled between two images.
bool sendRasterImages(const PackedPicture& picture) {
  const int32_t perImage = rowsPerRasterImage(picture.rowBytes);
  const int32_t images = (picture.rows + perImage - 1) / perImage;
  for (int32_t first = 0; first < picture.rows; first += perImage) {
    if (first > 0 && jobCanceled()) return false;
    const int32_t rows = std::min(perImage, picture.rows - first);
    const unsigned char header[8] = {kCmdRasterPrefix[0], kCmdRasterPrefix[1], kCmdRasterPrefix[2],
                                     kCmdRasterPrefix[3], lo(picture.rowBytes), hi(picture.rowBytes),
                                     lo(rows),            hi(rows)};
    if (images > 1)
      jobMessage("DEBUG: Raster image %d of %d: rows %d to %d.\n", first / perImage + 1, images, first,
                 first + rows - 1);
    const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(picture.rowBytes);
    const unsigned char* data = picture.data + static_cast<size_t>(first) * static_cast<size_t>(picture.rowBytes);
    if (!sendToPrinter({{header, sizeof header}, {data, bytes}})) return false;
  }
  return true;
}

enum class CopyEnd { kSent, kCanceled, kFailed };

// One copy: framing, raster images, optional feed, status handshake, and the
// timing lines. isPrinting is set for the copy and its handshake.
CopyEnd sendCopy(int copy, int copies, const PackedPicture& picture) {
  while (isPrinting.load()) {
    if (!sleepUnlessCanceled(filterTiming.pollIntervalMs)) return CopyEnd::kCanceled;
    jobMessage("DEBUG: Status Process : isPrinting = true.\n");
  }
  if (!waitForPrinterReady()) return jobCanceled() ? CopyEnd::kCanceled : CopyEnd::kFailed;

  timeval three{};
  gettimeofday(&three, nullptr);
  isPrinting.store(true);
  jobMessage("DEBUG: 710 i = %d.\n", copy);
  jobMessage("DEBUG:  654 -- OK.\n");

  const unsigned char framing[8] = {kCmdInitialize[0], kCmdInitialize[1], 0x1D, 0x83,
                                    static_cast<unsigned char>(GetDensity() & 0xFF), 0x1B, 0x61, 0x01};
  if (!sendToPrinter(framing, sizeof framing)) return CopyEnd::kFailed;
  jobMessage("DEBUG: page lastHeight -- %d\n", picture.rows);
  if (!sendRasterImages(picture)) return printerOutputFailed() ? CopyEnd::kFailed : CopyEnd::kCanceled;

  if (GetAfterPrintFeed() >= 0) {
    std::vector<unsigned char> feed;
    forEachFeedByte(GetOpeningFeed(), [&feed](int b) { feed.push_back(static_cast<unsigned char>(b)); });
    if (!sendToPrinter(feed.data(), feed.size())) return CopyEnd::kFailed;
  }

  timeval four{};
  gettimeofday(&four, nullptr);
  const CopyHandshake answer = awaitCopyAnswer(copy, copies);
  if (answer == CopyHandshake::kOutputFailed) return CopyEnd::kFailed;
  if (answer == CopyHandshake::kCanceled) return CopyEnd::kCanceled;

  timeval five{};
  gettimeofday(&five, nullptr);
  std::fflush(stderr);
  if (answer == CopyHandshake::kAnswered) jobMessage("INFO: Printer Status OK.\n");
  long time2 = 0, time22 = 0, time3 = 0, time33 = 0;
  elapsedTime(three, four, &time2, &time22);
  elapsedTime(four, five, &time3, &time33);
  jobMessage("DEBUG: Status Process Time -- Time2 -- %ld.%06ld seconds.\n", time2, time22);
  jobMessage("DEBUG: Status Process Time -- Time3 -- %ld.%06ld seconds.\n", time3, time33);
  return CopyEnd::kSent;
}

// Releases the page's resources and reports `result`.
PageResult endPage(unsigned char* DataBin, PageResult result) {
  std::free(DataBin);
  curPagePos = 0;
  isPrinting.store(false);
  return result;
}

}  // namespace

int32_t rowsPerRasterImage(int32_t rowBytes) {
  if (rowBytes <= 0 || static_cast<uint32_t>(rowBytes) > kMaxRasterBytesPerRow) return 0;
  return std::min<int32_t>(static_cast<int32_t>(kMaxRasterRows), kRawDataSize / rowBytes);
}

void elapsedTime(const timeval& from, const timeval& to, long* seconds, long* micros) {
  long s = static_cast<long>(to.tv_sec - from.tv_sec);
  long us = static_cast<long>(to.tv_usec - from.tv_usec);
  if (us < 0) {
    us += 1000000;
    --s;
  }
  *seconds = s;
  *micros = us;
}

PageResult printColourPage(const RasterPage& page) {
  const cups_page_header2_t& h = *page.header;
  const int32_t width = static_cast<int32_t>(h.cupsWidth);
  const int32_t height = static_cast<int32_t>(h.cupsHeight);
  curPagePos = 0;
  const uint64_t witsStep = ((static_cast<uint64_t>(h.cupsWidth) + 31) >> 3) & ~uint64_t{3};
  if (witsStep > kMaxRasterBytesPerRow) {
    finalMessage("ERROR: Rows of %u dots need %llu bytes, more than the %u a raster image can hold.\n",
                 h.cupsWidth, static_cast<unsigned long long>(witsStep), kMaxRasterBytesPerRow);
    return PageResult::kFailed;
  }
  if (!makePagePicture(page)) return PageResult::kFailed;

  f_BrightContrastPS(page.buffer, width, height, 3 * width, GetBrightness(), GetContrast());
  f_XYOfffset(page.buffer, width, height, 3 * width, 24 * HorizontalOffset(), 24 * VerticalOffset());
  jobMessage("DEBUG: 512 -- do RGBToBGR.\n");
  TrueCollorRGBToBGR(width, height, page.buffer);
  jobMessage("DEBUG: 547 -- OK.\n");

  const int32_t height0 = colourPageBlankRows(GetPaperMode());
  const uint64_t lastHeight = static_cast<uint64_t>(h.cupsHeight) + static_cast<uint64_t>(height0);
  const uint64_t size = witsStep * lastHeight;
  if (size == 0 || size > static_cast<uint64_t>(INT32_MAX)) {
    finalMessage("ERROR: A page of %u x %u dots gives a packed picture of %llu bytes; nothing to print.\n",
                 h.cupsWidth, h.cupsHeight, static_cast<unsigned long long>(size));
    return PageResult::kFailed;
  }
  int32_t DataBinSize = static_cast<int32_t>(size);
  unsigned char* DataBin = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(DataBinSize)));
  if (!DataBin) {
    finalMessage("ERROR: Unable to allocate %d bytes for the packed picture.\n", DataBinSize);
    return PageResult::kFailed;
  }
  jobMessage("DEBUG: 585 witsStep -- %d,DataBinSize -- %d.\n", static_cast<int>(witsStep), DataBinSize);
  jobMessage("DEBUG: 558 -- OK.\n");
  jobMessage("DEBUG: 630 height0 -- %d.\n", height0);
  jobMessage("DEBUG: header.cupsHeight=%d,pageHeight=%d,height0=%d.\n", height, 0, height0);
  jobMessage("DEBUG: 564 -- OK.\n");

  const int32_t methodCode = GetBinarizationAlgorithm();
  const ColourMethod* method = findColourMethod(methodCode);
  if (!method) {
    finalMessage("ERROR: Imagealgorithm %d selects no binarization method.\n", methodCode);
    return endPage(DataBin, PageResult::kFailed);
  }
  const bool binarized = method->binarize(width, height, height0, page.buffer, method->grayCode(), DataBin,
                                          &DataBinSize);
  jobMessage(method->resultLine, binarized ? 1 : 0);
  if (!binarized) {
    finalMessage("ERROR: Binarization by Imagealgorithm %d failed.\n", methodCode);
    return endPage(DataBin, PageResult::kFailed);
  }
  if (DataBinSize <= 0) {
    finalMessage("ERROR: Binarization by Imagealgorithm %d left an empty picture.\n", methodCode);
    return endPage(DataBin, PageResult::kFailed);
  }
  if (GetBlackAndWhiteInversion() == 0) DoTurnOver(DataBin, DataBinSize);

  // The two buffer lines run on past their newline; they go out as one
  // write, ended by a newline, so that no other line is glued to them.
  curPagePos = 0;
  const int32_t before = curPagePos;
  outputarray(DataBin, std::min(DataBinSize, kRawDataSize));
  jobMessage(
      "DEBUG: Raw>Data Before outputarray -- curPagePos -- %d.\n -- 721"
      "DEBUG: RawData After outputarray -- curPagePos -- %d.\n -- 725\n",
      before, curPagePos);

  // One raster image goes out of the command buffer; a larger picture is
  // sent from DataBin in several images.
  const int32_t rowBytes = static_cast<int32_t>(witsStep);
  const int32_t rows = DataBinSize / rowBytes;
  const bool oneImage = DataBinSize <= kRawDataSize && rows <= rowsPerRasterImage(rowBytes);
  const PackedPicture picture{oneImage ? RawData : DataBin, rowBytes, rows};

  const int copies = static_cast<int>(h.NumCopies);
  for (int i = 0; i < copies; ++i) {
    const CopyEnd end = sendCopy(i, copies, picture);
    if (end == CopyEnd::kFailed) return endPage(DataBin, PageResult::kFailed);
    if (end == CopyEnd::kCanceled || jobCanceled()) return endPage(DataBin, PageResult::kCanceled);
  }
  return endPage(DataBin, PageResult::kPrinted);
}
