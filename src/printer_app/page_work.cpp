// TO BE REPLACED by the engine: see page_work.h.
#include "printer_app/page_work.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "filter/colour_page.h"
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

// Guards settingsThermalSensitivity and the command buffer, which the
// binarizers and builders use.
std::mutex pageWorkMutex;

struct Method {
  int32_t code;
  Binarizer binarize;
  int32_t (*grayCode)();
};

// The filter's table of binarization methods.
const Method kMethods[] = {
    {0, TrueCollorBitToOnebit, GetGrayAlgorithm},
    {2, makeDitherBayer8, GetGrayAlgorithm},
    {3, makeDitherBayer16, GetGrayAlgorithm},
    {7, ErrorDiffusionFloydSteinberg7351, GetFloydSteinbergGrayAlgorithm},
    {8, ErrorDiffusionBurkes, GetFloydSteinbergGrayAlgorithm},
    {9, ErrorDiffusionSierra, GetFloydSteinbergGrayAlgorithm},
    {11, ErrorDiffusionStucki, GetFloydSteinbergGrayAlgorithm},
    {10, Threshold, GetGrayAlgorithm},
};

const Method* findMethod(int32_t code) {
  for (const Method& m : kMethods)
    if (m.code == code) return &m;
  return nullptr;
}

// Blank rows after the picture, as the filter's colour pages have them.
int32_t blankRowsFor(int32_t paperMode) {
  const int32_t mode = paperMode & 0xFF;
  if (mode == 3 || mode == 4) return 0;
  if (mode == 2) return 560;
  return 120;
}

void loadSettings(const PageSettings& s) {
  ThermalSensitivitySettings& t = settingsThermalSensitivity;
  t.paperMode = s.paperMode;
  t.density = s.density;
  t.openingFeed = s.openingFeed;
  t.brightness = s.brightness;
  t.contrast = s.contrast;
  t.binarizationAlgorithm = s.method;
  t.threshholdByManual = s.threshold;
  t.horizontalOffset = s.horizontalOffset;
  t.verticalOffset = s.verticalOffset;
  t.blackAndWhiteInversion = s.inversion;
  t.paperCutMode = s.cutMode;
  t.afterPrintFeed = s.afterFeed;
}

// Moves what the command buffer holds to the end of *out and empties it.
void takeCommandBuffer(std::vector<unsigned char>* out) {
  out->insert(out->end(), RawData, RawData + curPagePos);
  curPagePos = 0;
}

// Cut command of a partial (1) or full (2) cut, GS V form.
void appendCut(int selector, std::vector<unsigned char>* out) {
  curPagePos = 0;
  CutPaper(1, selector, 0, 1);
  takeCommandBuffer(out);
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

bool encodePage(PagePicture& picture, const PageSettings& settings, std::vector<unsigned char>* copy,
                std::string* error) {
  const int32_t width = picture.width, height = picture.height;
  if (width <= 0 || height <= 0) {
    *error = "The page is empty.";
    return false;
  }
  std::lock_guard<std::mutex> lock(pageWorkMutex);
  loadSettings(settings);
  unsigned char* pixels = picture.pixels.data();

  f_BrightContrastPS(pixels, width, height, 3 * width, GetBrightness(), GetContrast());
  f_XYOfffset(pixels, width, height, 3 * width, 24 * HorizontalOffset(), 24 * VerticalOffset());
  TrueCollorRGBToBGR(width, height, pixels);

  const int32_t rowBytes = WitsStep(width);
  const int32_t height0 = blankRowsFor(GetPaperMode());
  const uint64_t size = static_cast<uint64_t>(rowBytes) * (static_cast<uint64_t>(height) + height0);
  if (size > static_cast<uint64_t>(INT32_MAX)) {
    *error = "The page is too long to print.";
    return false;
  }
  const Method* method = findMethod(GetBinarizationAlgorithm());
  if (!method) {
    *error = "Binarization method " + std::to_string(GetBinarizationAlgorithm()) + " is unknown.";
    return false;
  }
  std::vector<unsigned char> packed;
  try {
    packed.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    *error = "Unable to allocate " + std::to_string(size) + " bytes for the packed picture.";
    return false;
  }
  int32_t packedSize = static_cast<int32_t>(size);
  if (!method->binarize(width, height, height0, pixels, method->grayCode(), packed.data(), &packedSize) ||
      packedSize <= 0) {
    *error = "Binarization by method " + std::to_string(method->code) + " failed.";
    return false;
  }
  if (GetBlackAndWhiteInversion() == 0) DoTurnOver(packed.data(), packedSize);

  // Rows [first, last) of the picture, then its blank rows.
  const int32_t rows = packedSize / rowBytes;
  const int32_t pictureRows = std::min(height, rows);
  int32_t first = 0, last = pictureRows;
  if (settings.trimBlank >= 1)
    while (last > first && rowIsBlank(packed.data() + static_cast<size_t>(last - 1) * rowBytes, rowBytes)) --last;
  if (settings.trimBlank >= 2)
    while (first < last && rowIsBlank(packed.data() + static_cast<size_t>(first) * rowBytes, rowBytes)) ++first;
  if (first > 0 || last < pictureRows) {
    const size_t keep = static_cast<size_t>(last - first) * rowBytes;
    std::memmove(packed.data(), packed.data() + static_cast<size_t>(first) * rowBytes, keep);
    const size_t tail = static_cast<size_t>(rows - pictureRows) * rowBytes;
    std::memmove(packed.data() + keep, packed.data() + static_cast<size_t>(pictureRows) * rowBytes, tail);
  }
  const int32_t sendRows = (last > first) ? (last - first) + (rows - pictureRows) : 0;

  curPagePos = 0;
  Do1b40();
  setDensity(GetDensity());
  setAlign(GetAlignment());
  takeCommandBuffer(copy);
  const int32_t perImage = rowsPerRasterImage(rowBytes);
  for (int32_t at = 0; at < sendRows; at += perImage) {
    const int32_t n = std::min(perImage, sendRows - at);
    rasterheader(rowBytes, n);
    takeCommandBuffer(copy);
    const unsigned char* data = packed.data() + static_cast<size_t>(at) * rowBytes;
    copy->insert(copy->end(), data, data + static_cast<size_t>(n) * rowBytes);
  }
  if (GetAfterPrintFeed() >= 0)
    forEachFeedByte(GetOpeningFeed(), [copy](int b) { copy->push_back(static_cast<unsigned char>(b)); });
  if (settings.cutMode == 3 || settings.cutMode == 4) appendCut(settings.cutMode == 3 ? 1 : 2, copy);
  return true;
}

std::vector<unsigned char> jobStartBytes(const PageSettings& settings) {
  std::vector<unsigned char> out;
  if (settings.cashDrawer == 1 || settings.cashDrawer == 3) appendDrawerPulse(settings.cashDrawer == 1 ? 1 : 2, &out);
  return out;
}

std::vector<unsigned char> jobEndBytes(const PageSettings& settings) {
  std::vector<unsigned char> out;
  if (settings.cutMode == 1 || settings.cutMode == 2) {
    std::lock_guard<std::mutex> lock(pageWorkMutex);
    appendCut(settings.cutMode, &out);
  }
  if (settings.cashDrawer == 2 || settings.cashDrawer == 4) appendDrawerPulse(settings.cashDrawer == 2 ? 1 : 2, &out);
  return out;
}
