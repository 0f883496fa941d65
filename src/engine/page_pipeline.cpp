/*
 * Turns a page picture into the packed rows to send. prepareColourPage adjusts the pixels in
 * place, has the binarizer chosen by the method code pack them into the caller's bits, inverts
 * those if asked, and hands the rows to prepareReceiptRows, which cuts them to the head and trims
 * blanks. The resulting page points into the packed buffer rather than owning a copy, so the
 * buffer must outlive it. Failures end with an error line and false, before the page is set.
 */
#include "engine/page_pipeline.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "image/binarizer_registry.h"
#include "image/bitmap_pack.h"
#include "image/error_diffusion.h"
#include "image/offset.h"
#include "image/tone.h"
#include "printer/output_buffer.h"

namespace {

// Brightness, contrast and offsets outside -100..100 count as 0.
int32_t inPercentRange(int32_t v) { return (v >= -100 && v <= 100) ? v : 0; }

BinarizerParams paramsFor(const BinarizerEntry& method, const ThermalSensitivitySettings& s) {
  // Diffusion methods take their gray conversion from a getter of their own; the other methods
  // share the second one.
  const int32_t gray = method.gray == BinarizerGray::kDiffusion ? GetFloydSteinbergGrayAlgorithm() : GetGrayAlgorithm();
  return BinarizerParams{s.threshholdByManual, gray, DitherActionFactorOf(GetnDitherAction())};
}

}  // namespace

int32_t colourPageBlankRows(int32_t paperMode) {
  // The higher bits are ignored: 0x103 counts as mode 3 and gets no blank rows.
  const int32_t mode = paperMode & 0xFF;
  if (mode == 3 || mode == 4) return 0;
  if (mode == 2) return 560;
  return 120;
}

size_t colourPageWorkBytes(int32_t width, int32_t height, const ThermalSensitivitySettings& s) {
  if (width <= 0 || height <= 0) return 0;
  const size_t dots = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t picture = static_cast<size_t>(PagePictureStride(width)) * static_cast<size_t>(height);
  // Uses the same range rule as the offset step itself: an offset of 150 counts as 0 and needs no
  // copy.
  const bool offset = inPercentRange(s.horizontalOffset) != 0 || inPercentRange(s.verticalOffset) != 0;
  const size_t packed = static_cast<size_t>(WitsStep(width)) *
                        (static_cast<size_t>(height) + static_cast<size_t>(colourPageBlankRows(s.paperMode)));
  // A few rows of values (error diffusion's window of floats) and rows of levels.
  const size_t rows = 16 * 4 * static_cast<size_t>(width) + 64 * 1024;
  return (offset ? picture : 0) + dots + packed + rows;
}

bool prepareColourPage(unsigned char* pixels, int32_t width, int32_t height, const ThermalSensitivitySettings& s,
                       EncoderEvents& events, PackedPageBits* bits, PreparedPage* page) {
  // The tone and offset steps run while the dots are still R, G, B; the exchange below changes the
  // byte order that the binarizer gets.
  f_BrightContrastPS(pixels, width, height, 3 * width, inPercentRange(s.brightness), inPercentRange(s.contrast));
  f_XYOfffset(pixels, width, height, 3 * width, 24 * inPercentRange(s.horizontalOffset),
              24 * inPercentRange(s.verticalOffset));
  logEvent(events, "DEBUG: 512 -- do RGBToBGR.\n");
  TrueCollorRGBToBGR(width, height, pixels);
  logEvent(events, "DEBUG: 547 -- OK.\n");

  // Rows are padded to whole 4-byte units: 576 dots give 607 >> 3 = 75, rounded down to 72 bytes,
  // and 580 dots give 76. The sum is done in 64 bits, with negative sizes taken as 0, so that the
  // check below sees the true size and not a wrapped one.
  const uint64_t witsStep = ((static_cast<uint64_t>(std::max(width, 0)) + 31) >> 3) & ~uint64_t{3};
  const int32_t height0 = colourPageBlankRows(s.paperMode);
  const uint64_t lastHeight = static_cast<uint64_t>(std::max(height, 0)) + static_cast<uint64_t>(height0);
  const uint64_t size = witsStep * lastHeight;
  if (width <= 0 || height <= 0 || size == 0 || size > static_cast<uint64_t>(INT32_MAX)) {
    errorEvent(events, "ERROR: A page of %u x %u dots gives a packed picture of %llu bytes; nothing to print.\n",
               static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<unsigned long long>(size));
    return false;
  }
  int32_t DataBinSize = static_cast<int32_t>(size);
  // Without nothrow a failed allocation would throw past the error line and the false return.
  bits->bytes.reset(new (std::nothrow) unsigned char[static_cast<size_t>(DataBinSize)]);
  // Stays 0 until the binarizer has succeeded, so after an early return the capacity may be set
  // while the size says that nothing is filled.
  bits->size = 0;
  bits->capacity = bits->bytes ? DataBinSize : 0;
  if (!bits->bytes) {
    errorEvent(events, "ERROR: Unable to allocate %d bytes for the packed picture.\n", DataBinSize);
    return false;
  }
  unsigned char* DataBin = bits->bytes.get();
  logEvent(events, "DEBUG: 585 witsStep -- %d,DataBinSize -- %d.\n", static_cast<int>(witsStep), DataBinSize);
  logEvent(events, "DEBUG: 558 -- OK.\n");
  logEvent(events, "DEBUG: 630 height0 -- %d.\n", height0);
  logEvent(events, "DEBUG: header.cupsHeight=%d,pageHeight=%d,height0=%d.\n", height, 0, height0);
  logEvent(events, "DEBUG: 564 -- OK.\n");

  const int32_t methodCode = s.binarizationAlgorithm;
  const BinarizerEntry* method = findBinarizer(methodCode);
  if (!method) {
    errorEvent(events, "ERROR: Imagealgorithm %d selects no binarization method.\n", methodCode);
    return false;
  }
  // DataBinSize goes in as the buffer's capacity and is read afterwards as the number of bytes
  // filled.
  const bool binarized = method->run(paramsFor(*method, s), width, height, height0, pixels, DataBin, &DataBinSize);
  // The method's own line serves as the format string, so a registry entry may use at most one
  // conversion, for an int.
  logEvent(events, method->resultLine, binarized ? 1 : 0);
  if (!binarized) {
    errorEvent(events, "ERROR: Binarization by Imagealgorithm %d failed.\n", methodCode);
    return false;
  }
  if (DataBinSize <= 0) {
    errorEvent(events, "ERROR: Binarization by Imagealgorithm %d left an empty picture.\n", methodCode);
    return false;
  }
  bits->size = DataBinSize;
  // Inversion has to come before the blank rows are looked for, since prepareReceiptRows judges
  // the rows as they will print.
  if (s.blackAndWhiteInversion == 0) DoTurnOver(DataBin, DataBinSize);

  // The command buffer's trace lines: empty, then holding the picture up to
  // the buffer's size (the encoder sends the picture from DataBin itself).
  // The two lines run on past their newline; they go out as one line, ended
  // by a newline, so that no other line is glued to them.
  logEvent(events,
           "DEBUG: Raw>Data Before outputarray -- curPagePos -- %d.\n -- 721"
           "DEBUG: RawData After outputarray -- curPagePos -- %d.\n -- 725\n",
           0, std::min(DataBinSize, kRawDataSize));

  const int32_t rowBytes = static_cast<int32_t>(witsStep);
  // The division cannot be by 0: a width of 1 already gives 4 bytes. With 72-byte rows, 80640
  // bytes are 1120 rows; a height of 1000 leaves 120 as the tail. If fewer rows than the height
  // were filled, all of them are picture and the tail is 0.
  const int32_t packedRows = DataBinSize / rowBytes;
  const int32_t pictureRows = std::min(height, packedRows);  // the rest are the paper mode's blank rows
  *page = prepareReceiptRows({DataBin, rowBytes, pictureRows, packedRows - pictureRows}, static_cast<uint32_t>(width),
                             s, events);
  return true;
}

PreparedPage prepareReceiptRows(const PageRows& rows, uint32_t pageWidth, const ThermalSensitivitySettings& s,
                                EncoderEvents& events) {
  PageRows page = rows;
  const int32_t printable = s.printableWidth;
  // Compares the page's dots, not its row bytes, which include padding and could look too wide.
  if (printable > 0 && pageWidth > static_cast<uint32_t>(printable)) {
    logEvent(events,
             "WARNING: The page is %u dots wide, wider than the printer's %d printable dots; it is cut to them.\n",
             pageWidth, printable);
    // Cutting comes before trimming, so that print beyond the head's width does not keep a row
    // from counting as blank. The tail rows are narrowed along with the picture, because both
    // share one row length.
    page.rowBytes = narrowPackedRows(page.data, page.rowBytes, page.pictureRows + page.tailRows, printable);
  }
  const int32_t trim = s.trimBlank;
  const TrimmedRows trimmed = trimBlankRows(page, trim);
  if (trimmed.blankPicture)
    logEvent(events, "DEBUG: Nothing to print on this page: no picture sent.\n");
  else if (trim == 1 || trim == 2)
    logEvent(events, "DEBUG: Blank rows left out: %d before and %d after the print.\n", trimmed.before, trimmed.after);
  // The tail's blank rows leave the picture here and travel as a feed count; the row length is the
  // narrowed one.
  return {{trimmed.data, page.rowBytes, trimmed.rows}, trimmed.blankTailRows};
}
