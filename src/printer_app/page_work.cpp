#include "printer_app/page_work.h"

#include <algorithm>
#include <cstring>

#include "filter/mono_page.h"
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

// Brightness, contrast and offsets outside -100..100 count as 0, as the
// filter's settings getters have it.
int32_t inPercentRange(int32_t v) { return (v >= -100 && v <= 100) ? v : 0; }

// Blank rows after the picture, as the filter's colour pages have them.
int32_t blankRowsFor(int32_t paperMode) {
  const int32_t mode = paperMode & 0xFF;
  if (mode == 3 || mode == 4) return 0;
  if (mode == 2) return 560;
  return 120;
}

// The filter's binarization methods through the cores that take their
// settings as arguments. The gray codes and the dither action are fixed
// tuning values.
bool binarize(int32_t method, const PageSettings& s, int32_t width, int32_t height, int32_t height0,
              const uint8_t* picture, uint8_t* bits, int32_t* size) {
  const double factor = DitherActionFactorOf(GetnDitherAction());
  switch (method) {
    case 0:
      return TrueCollorBitToOnebitWith(s.threshold, width, height, height0, picture, GetGrayAlgorithm(), bits, size);
    case 2:
      return makeDitherBayer8(width, height, height0, picture, GetGrayAlgorithm(), bits, size);
    case 3:
      return makeDitherBayer16(width, height, height0, picture, GetGrayAlgorithm(), bits, size);
    case 7:
      return RunErrorDiffusionWith(kFloydSteinberg7351Method, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 8:
      return RunErrorDiffusionWith(kBurkesMethod, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 9:
      return RunErrorDiffusionWith(kSierraMethod, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 11:
      return RunErrorDiffusionWith(kStuckiMethod, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 10:
      return ThresholdWith(s.threshold, width, height, height0, picture, GetGrayAlgorithm(), bits, size);
  }
  return false;
}

bool knownMethod(int32_t method) {
  for (int32_t m : {0, 2, 3, 7, 8, 9, 10, 11})
    if (m == method) return true;
  return false;
}

// Cut command of a partial (1) or full (2) cut, GS V form.
void appendCut(int selector, std::vector<unsigned char>* out) {
  CommandBuffer commands(16);
  CutPaper(commands, 1, selector, 0, 1);
  out->insert(out->end(), commands.data(), commands.data() + commands.size());
}

// ESC p m t1 t2: a pulse of 50 ms on, 500 ms off on drawer pin m.
void appendDrawerPulse(int drawer, std::vector<unsigned char>* out) {
  const unsigned char pulse[] = {0x1B, 0x70, static_cast<unsigned char>(drawer == 2 ? 1 : 0), 25, 250};
  out->insert(out->end(), pulse, pulse + sizeof pulse);
}

bool rowIsBlank(const unsigned char* row, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i)
    if (row[i]) return false;
  return true;
}

}  // namespace

bool resizePagePicture(PagePicture& picture, int32_t width, int32_t height) {
  picture.width = 0;
  picture.height = 0;
  picture.pixels.clear();
  picture.pixels.shrink_to_fit();
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(WitsStep(width)) > kMaxRasterBytesPerRow) return false;
  const uint64_t bytes = static_cast<uint64_t>(PagePictureStride(width)) * static_cast<uint64_t>(height);
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return false;
  try {
    picture.pixels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  for (int32_t y = 0; y < height; ++y) std::memset(picture.pixels.data() + y * stride, 255, 3 * static_cast<size_t>(width));
  picture.width = width;
  picture.height = height;
  return true;
}

unsigned char* pagePictureRow(PagePicture& picture, int32_t y) {
  return picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(PagePictureStride(picture.width));
}

bool preparePage(PagePicture& picture, const PageSettings& settings, PackedPage* page, std::string* error) {
  const int32_t width = picture.width, height = picture.height;
  if (width <= 0 || height <= 0) {
    *error = "The page is empty.";
    return false;
  }
  if (!knownMethod(settings.method)) {
    *error = "Binarization method " + std::to_string(settings.method) + " is unknown.";
    return false;
  }
  unsigned char* pixels = picture.pixels.data();
  f_BrightContrastPS(pixels, width, height, 3 * width, inPercentRange(settings.brightness),
                     inPercentRange(settings.contrast));
  f_XYOfffset(pixels, width, height, 3 * width, 24 * inPercentRange(settings.horizontalOffset),
              24 * inPercentRange(settings.verticalOffset));
  TrueCollorRGBToBGR(width, height, pixels);

  const int32_t rowBytes = WitsStep(width);
  const int32_t height0 = blankRowsFor(settings.paperMode);
  const uint64_t size = static_cast<uint64_t>(rowBytes) * (static_cast<uint64_t>(height) + height0);
  if (size > static_cast<uint64_t>(INT32_MAX)) {
    *error = "The page is too long to print.";
    return false;
  }
  std::vector<unsigned char>& bits = page->bits;
  try {
    bits.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    *error = "Unable to allocate " + std::to_string(size) + " bytes for the packed picture.";
    return false;
  }
  int32_t packedSize = static_cast<int32_t>(size);
  if (!binarize(settings.method, settings, width, height, height0, pixels, bits.data(), &packedSize) ||
      packedSize <= 0) {
    *error = "Binarization by method " + std::to_string(settings.method) + " failed.";
    return false;
  }
  if (settings.inversion == 0) DoTurnOver(bits.data(), packedSize);

  // Rows [first, last) of the picture, then its blank rows.
  const int32_t rows = packedSize / rowBytes;
  const int32_t pictureRows = std::min(height, rows);
  int32_t first = 0, last = pictureRows;
  if (settings.trimBlank >= 1)
    while (last > first && rowIsBlank(bits.data() + static_cast<size_t>(last - 1) * rowBytes, rowBytes)) --last;
  if (settings.trimBlank >= 2)
    while (first < last && rowIsBlank(bits.data() + static_cast<size_t>(first) * rowBytes, rowBytes)) ++first;
  if (first > 0 || last < pictureRows) {
    const size_t keep = static_cast<size_t>(last - first) * rowBytes;
    std::memmove(bits.data(), bits.data() + static_cast<size_t>(first) * rowBytes, keep);
    const size_t tail = static_cast<size_t>(rows - pictureRows) * rowBytes;
    std::memmove(bits.data() + keep, bits.data() + static_cast<size_t>(pictureRows) * rowBytes, tail);
  }
  page->rowBytes = rowBytes;
  page->rows = (last > first) ? (last - first) + (rows - pictureRows) : 0;
  return true;
}

PrintOptions printOptionsFor(const PageSettings& settings) {
  return PrintOptions{settings.density, GetAlignment(), settings.paperMode, settings.openingFeed,
                      settings.afterFeed};
}

EncodeResult sendPageCopy(PrinterSink& sink, EncoderEvents& events, const PackedPage& page,
                          const PageSettings& settings) {
  CommandBuffer commands(64);
  EncoderContext context{sink, events, commands};
  const PackedPicture picture{page.bits.data(), page.rowBytes, page.rows};
  const EncodeResult result = encodeColourCopy(context, picture, printOptionsFor(settings));
  if (result != EncodeResult::kSent || (settings.cutMode != 3 && settings.cutMode != 4)) return result;
  std::vector<unsigned char> cut;
  appendCut(settings.cutMode == 3 ? 1 : 2, &cut);
  return sink.send({ByteSpan(cut.data(), cut.size())}) ? EncodeResult::kSent : EncodeResult::kFailed;
}

std::vector<unsigned char> jobStartBytes(const PageSettings& settings) {
  std::vector<unsigned char> out;
  if (settings.cashDrawer == 1 || settings.cashDrawer == 3) appendDrawerPulse(settings.cashDrawer == 1 ? 1 : 2, &out);
  return out;
}

std::vector<unsigned char> jobEndBytes(const PageSettings& settings) {
  std::vector<unsigned char> out;
  if (settings.cutMode == 1 || settings.cutMode == 2) appendCut(settings.cutMode, &out);
  if (settings.cashDrawer == 2 || settings.cashDrawer == 4) appendDrawerPulse(settings.cashDrawer == 2 ? 1 : 2, &out);
  return out;
}
