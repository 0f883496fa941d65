#include "image/offset.h"

#include <cstring>

#include "image/bitmap_pack.h"

int f_XYOfffset(unsigned char* pixels, int32_t width, int32_t height, int32_t /*unused*/, int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return 0;
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;

  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  const int64_t shiftX = dx;
  const int64_t shiftY = dy;
  // Columns that keep picture content, and where they come from.
  const int64_t absX = shiftX < 0 ? -shiftX : shiftX;
  const int64_t kept = absX >= width ? 0 : width - absX;
  const size_t from = shiftX < 0 ? static_cast<size_t>(-shiftX) * 3 : 0;
  const size_t to = shiftX > 0 ? static_cast<size_t>(shiftX) * 3 : 0;
  const size_t keptBytes = static_cast<size_t>(kept) * 3;

  // Row y reads row y + dy. Walking toward the source side means every
  // source row is read before it is overwritten, so no copy is needed.
  const bool upward = shiftY >= 0;
  for (int32_t step = 0; step < height; ++step) {
    const int32_t y = upward ? step : height - 1 - step;
    unsigned char* row = pixels + static_cast<size_t>(y) * stride;
    const int64_t sourceY = y + shiftY;
    if (sourceY < 0 || sourceY >= height || keptBytes == 0) {
      std::memset(row, 255, rowBytes);
      continue;
    }
    const unsigned char* source = pixels + static_cast<size_t>(sourceY) * stride;
    std::memmove(row + to, source + from, keptBytes);
    // The uncovered columns: on the left for dx > 0, on the right for dx < 0.
    if (shiftX > 0) {
      std::memset(row, 255, to);
    } else if (shiftX < 0) {
      std::memset(row + keptBytes, 255, rowBytes - keptBytes);
    }
  }
  return 0;
}
