/*
 * Turns a color page picture into packed black and white rows by comparing each pixel with the
 * mean gray of the window around it. Rows go to gray first, then into an integral image that
 * yields a window's sum from four lookups, so the work per pixel does not grow with the window.
 * The 0/255 result is packed last.
 */
#include "image/adaptive_threshold.h"

#include <algorithm>
#include <cstdlib>

#include "image/bitmap_pack.h"
#include "image/gray.h"
#include "image/picture_size.h"

namespace {

// Fills `work` with 0/255 from the gray values, their integral image and
// the fixed tuning.
void thresholdAgainstWindowMean(int32_t step, int64_t percent, int64_t width, int64_t height, const uint8_t* gray,
                                int64_t* integral, uint8_t* work) {
  // Width 800 and step 3 give 800 >> 3 = 100, so half is 50. When half is 0, as for a step outside
  // 0..31, count, sum and bound are all 0 and every pixel turns white.
  const int64_t half = (step >= 0 && step < 32 ? (width >> step) : 0) / 2;

  // I(x, y) = sum of gray over columns 0..x and rows 0..y, built column by
  // column from running column sums.
  for (int64_t x = 0; x < width; ++x) {
    int64_t column = 0;
    for (int64_t y = 0; y < height; ++y) {
      column += gray[y * width + x];
      integral[y * width + x] = x == 0 ? column : integral[y * width + x - 1] + column;
    }
  }
  auto I = [&](int64_t x, int64_t y) { return integral[y * width + x]; };

  for (int64_t x = 0; x < width; ++x) {
    const int64_t x1 = std::max<int64_t>(x - half, 0);
    const int64_t x2 = std::min<int64_t>(x + half, width - 1);
    for (int64_t y = 0; y < height; ++y) {
      const int64_t y1 = std::max<int64_t>(y - half, 0);
      const int64_t y2 = std::min<int64_t>(y + half, height - 1);
      // The window's first row and column are neither summed nor counted.
      const int64_t count = (x2 - x1) * (y2 - y1);
      const int64_t sum = I(x2, y2) - (I(x2, y1) + I(x1, y2)) + I(x1, y1);
      const int64_t bound = (sum * (100 - percent)) / 100;
      // Scaling gray by count avoids dividing for the mean. With percent 15, count 100 and sum
      // 20000 the bound is 17000: gray 169 gives 16900, black; 170 gives 17000, white.
      work[y * width + x] = static_cast<int64_t>(gray[y * width + x]) * count >= bound ? 255 : 0;
    }
  }
}

}  // namespace

bool InterlImageAdaptiveThresholdWith(int32_t step, int32_t percent, int32_t width, int32_t height,
                                      const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size) {
  if (size == nullptr) return false;
  if (picture == nullptr || DataBin == nullptr) {
    *size = 0;
    return false;
  }
  uint8_t* gray = NewWorkPicture(width, height);
  uint8_t* work = NewWorkPicture(width, height);
  size_t integralBytes = 0;
  int64_t* integral = nullptr;
  if (gray != nullptr && work != nullptr && workPictureBytes(width, height, sizeof(int64_t), &integralBytes))
    integral = static_cast<int64_t*>(std::malloc(integralBytes ? integralBytes : 1));
  // Still null if any of the three buffers is missing, so one test covers them all.
  if (integral == nullptr) {
    FreeWorkPicture(gray);
    FreeWorkPicture(work);
    *size = 0;
    return false;
  }

  const int64_t stride = PagePictureStride(width);
  for (int64_t y = 0; y < height; ++y)
    GrayRow(picture + y * stride, width, code, GrayChannelOrder::Byte2First, gray + y * width);
  thresholdAgainstWindowMean(step, percent, width, height, gray, integral, work);

  const bool packed = CreatDataBin(work, width, height, DataBin, size);
  // CreatDataBin leaves *size alone when it does not match the picture, so it is cleared here.
  if (!packed) *size = 0;
  std::free(integral);
  FreeWorkPicture(gray);
  FreeWorkPicture(work);
  return packed;
}
