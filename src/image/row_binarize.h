// Binarizing a page picture straight into its packed rows, for the methods
// that decide each dot from its own gray value (a threshold or a pattern):
// no work picture, one short run of gray values at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/bitmap_pack.h"
#include "image/gray.h"

namespace image_rows {

// Dots grayed and packed per step; a multiple of 8, so every run starts on
// a packed byte.
constexpr int32_t kRunDots = 2048;

// Fills rows 0..rows-1 of DataBin (WitsStep(width) bytes apart, width >= 0):
// page row y < height is grayed in runs of kRunDots dots (GrayRow with
// `order` and `code`), `decide(gray, x0, count, y, levels)` turns the run's
// gray values into levels (0 black, anything else white) and they are
// packed; rows from `height` on are white. Uses no heap and no global
// state.
template <typename Decide>
void BinarizeRowsInto(const uint8_t* picture, int32_t width, int32_t height, int64_t rows, int32_t code,
                      GrayChannelOrder order, uint8_t* DataBin, Decide decide) {
  if (width <= 0 || rows <= 0) return;
  const int64_t stride = PagePictureStride(width);
  const int64_t step = WitsStep(width);
  const int32_t used = (width + 7) / 8;
  uint8_t gray[kRunDots];
  uint8_t levels[kRunDots];
  for (int64_t y = 0; y < rows; ++y) {
    uint8_t* out = DataBin + y * step;
    if (y >= height) {
      std::memset(out, 0xFF, static_cast<size_t>(step));
      continue;
    }
    const uint8_t* row = picture + y * stride;
    for (int32_t x0 = 0; x0 < width; x0 += kRunDots) {
      const int32_t count = width - x0 < kRunDots ? width - x0 : kRunDots;
      GrayRow(row + 3 * static_cast<int64_t>(x0), count, code, order, gray);
      decide(gray, x0, count, y, levels);
      PackLevels(levels, count, out + x0 / 8);
    }
    std::memset(out + used, 0xFF, static_cast<size_t>(step - used));
  }
}

}  // namespace image_rows
