#include "image/tone.h"

#include <cstddef>

#include "image/bitmap_pack.h"

namespace {

// value + offset clamped to 0..255, without overflow for any int32 offset.
int32_t addClamped(int32_t value, int32_t offset) {
  const int64_t sum = static_cast<int64_t>(value) + offset;
  return sum < 0 ? 0 : (sum > 255 ? 255 : static_cast<int32_t>(sum));
}

// Clamps to 0..255 and truncates toward zero.
int32_t clampFloatToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value > 255.0f) return 255;
  return static_cast<int32_t>(value);
}

}  // namespace

void BuildBrightContrastTable(int32_t brightness, int32_t contrast, unsigned char table[256]) {
  const float c = static_cast<float>(contrast) / 100.0f;
  if (contrast > 0) {
    // Brightness first, then contrast around the middle gray.
    if (contrast >= 100) {
      for (int32_t i = 0; i < 256; ++i) {
        const int32_t h = addClamped(i, brightness);
        table[i] = static_cast<unsigned char>(h > 127 ? 255 : 0);
      }
      return;
    }
    const float s = 1.0f / (1.0f - c);
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t h = addClamped(i, brightness);
      const float j = (static_cast<float>(h) - 127.5f) * s + 127.5f;
      table[i] = static_cast<unsigned char>(clampFloatToByte(j));
    }
    return;
  }
  // Contrast first, then brightness.
  const float gain = 1.0f + c;
  for (int32_t i = 0; i < 256; ++i) {
    const float v = (static_cast<float>(i) - 127.5f) * gain + 127.5f;
    table[i] = static_cast<unsigned char>(addClamped(clampFloatToByte(v), brightness));
  }
}

int f_BrightContrastPS(unsigned char* pixels, int32_t width, int32_t height, int32_t /*unused*/, int32_t brightness,
                       int32_t contrast) {
  if (brightness == 0 && contrast == 0) return 0;
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;
  unsigned char table[256];
  BuildBrightContrastTable(brightness, contrast, table);
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int32_t y = 0; y < height; ++y) {
    unsigned char* row = pixels + static_cast<size_t>(y) * stride;
    for (size_t i = 0; i < rowBytes; ++i) row[i] = table[row[i]];
  }
  return 0;
}
