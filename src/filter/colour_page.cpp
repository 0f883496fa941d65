#include "filter/colour_page.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cups/raster.h>

#include "engine/page_encoder.h"
#include "filter/back_channel.h"
#include "filter/copy_handshake.h"
#include "filter/filter_encoder.h"
#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/raster_input.h"
#include "filter/receipt_job.h"
#include "filter/status_monitor.h"
#include "image/bitmap_pack.h"
#include "image/error_diffusion.h"
#include "image/offset.h"
#include "image/ordered_dither.h"
#include "image/otsu.h"
#include "image/threshold.h"
#include "image/tone.h"
#include "printer/commands.h"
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
CopyHandshake awaitCopyAnswer(PrintSession& session, int copy, int copies) {
  const CopyHandshake result =
      awaitCopyStatus(copy, session.copyReply, session.printerStatusUnknown.load());
  switch (result) {
    case CopyHandshake::kAnswered:
      jobMessage("DEBUG: Status Process  -- Received reply.\n");
      // A fault reported here holds the next copy or page like one the
      // monitor finds.
      takeStatusAnswer(session, session.copyReply);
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
  session.isPrinting.store(false);
  return result;
}

enum class CopyEnd { kSent, kCanceled, kFailed };

// One copy: the encoded picture, the status handshake, and the timing lines.
// isPrinting is set for the copy and its handshake.
CopyEnd sendCopy(PrintSession& session, int copy, int copies, const PreparedPage& page) {
  const PackedPicture& picture = page.picture;
  PrintOptions options = printOptionsFromSettings();
  options.blankFeedUnits = page.blankFeedUnits;
  if (!waitForPrinterReady(session)) return jobCanceled() ? CopyEnd::kCanceled : CopyEnd::kFailed;
  if (!beforeFirstPicture(session)) return CopyEnd::kFailed;

  timeval three{};
  gettimeofday(&three, nullptr);
  session.isPrinting.store(true);
  jobMessage("DEBUG: 710 i = %d.\n", copy);
  jobMessage("DEBUG:  654 -- OK.\n");

  FilterEncoderEvents events;
  EncoderContext context = filterEncoderContext(session, events);
  switch (encodeColourCopy(context, picture, options)) {
    case EncodeResult::kSent:
      break;
    case EncodeResult::kCanceled:
      return CopyEnd::kCanceled;
    case EncodeResult::kFailed:
      return CopyEnd::kFailed;
    case EncodeResult::kBadPicture:
      finalMessage("ERROR: A packed picture of %d bytes per row cannot be sent as a raster image.\n",
                   picture.rowBytes);
      return CopyEnd::kFailed;
  }

  timeval four{};
  gettimeofday(&four, nullptr);
  const CopyHandshake answer = awaitCopyAnswer(session, copy, copies);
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
PageResult endPage(PrintSession& session, unsigned char* DataBin, PageResult result) {
  std::free(DataBin);
  session.isPrinting.store(false);
  return result;
}

}  // namespace

PageResult printColourPage(PrintSession& session, const RasterPage& page) {
  const cups_page_header2_t& h = *page.header;
  const int32_t width = static_cast<int32_t>(h.cupsWidth);
  const int32_t height = static_cast<int32_t>(h.cupsHeight);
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
    return endPage(session, DataBin, PageResult::kFailed);
  }
  const bool binarized = method->binarize(width, height, height0, page.buffer, method->grayCode(), DataBin,
                                          &DataBinSize);
  jobMessage(method->resultLine, binarized ? 1 : 0);
  if (!binarized) {
    finalMessage("ERROR: Binarization by Imagealgorithm %d failed.\n", methodCode);
    return endPage(session, DataBin, PageResult::kFailed);
  }
  if (DataBinSize <= 0) {
    finalMessage("ERROR: Binarization by Imagealgorithm %d left an empty picture.\n", methodCode);
    return endPage(session, DataBin, PageResult::kFailed);
  }
  if (GetBlackAndWhiteInversion() == 0) DoTurnOver(DataBin, DataBinSize);

  // The command buffer's trace lines: empty, then holding the picture up to
  // the buffer's size (the encoder sends the picture from DataBin itself).
  // The two lines run on past their newline; they go out as one write, ended
  // by a newline, so that no other line is glued to them.
  jobMessage(
      "DEBUG: Raw>Data Before outputarray -- curPagePos -- %d.\n -- 721"
      "DEBUG: RawData After outputarray -- curPagePos -- %d.\n -- 725\n",
      0, std::min(DataBinSize, kRawDataSize));

  const int32_t rowBytes = static_cast<int32_t>(witsStep);
  const int32_t packedRows = DataBinSize / rowBytes;
  const int32_t pictureRows = std::min(height, packedRows);  // the rest are the paper mode's blank rows
  const PreparedPage prepared =
      prepareReceiptPage({DataBin, rowBytes, pictureRows, packedRows - pictureRows}, h.cupsWidth);

  const int copies = static_cast<int>(h.NumCopies);
  for (int i = 0; i < copies; ++i) {
    const CopyEnd end = sendCopy(session, i, copies, prepared);
    if (end == CopyEnd::kFailed) return endPage(session, DataBin, PageResult::kFailed);
    if (end == CopyEnd::kCanceled || jobCanceled()) return endPage(session, DataBin, PageResult::kCanceled);
  }
  return endPage(session, DataBin, PageResult::kPrinted);
}
