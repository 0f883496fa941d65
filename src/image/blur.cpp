/*
 * Blurs a page picture in place by two independent routes. GaussianBlurWith calls
 * windowAverageWith for each pixel, reading the unchanged picture and writing a copy that replaces
 * it at the end, so the work grows with the square of the window. GaussianBlurFastWith splits the
 * pixels into one plane per channel, blurs along the rows into three more planes, then along the
 * columns back into the picture. At the edges the first leaves out missing neighbours, while the
 * second takes them from the opposite side.
 */
#include "image/blur.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/picture_size.h"

void windowAverageWith(int32_t windowSize, int32_t y, int32_t x, int32_t width, int32_t height, const uint8_t* src,
                       uint8_t* dst) {
  const int half = windowSize / 2;
  const int64_t stride = PagePictureStride(width);
  int64_t sum[3] = {0, 0, 0};
  // The divisor shrinks at the edges along with the window: with windowSize 3 a corner pixel is
  // the mean of 4 pixels, not 9.
  int64_t count = 0;
  for (int64_t yy = static_cast<int64_t>(y) - half; yy <= static_cast<int64_t>(y) + half; ++yy) {
    if (yy < 0 || yy >= height) continue;
    for (int64_t xx = static_cast<int64_t>(x) - half; xx <= static_cast<int64_t>(x) + half; ++xx) {
      if (xx < 0 || xx >= width) continue;
      const unsigned char* p = src + yy * stride + 3 * xx;
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
      ++count;
    }
  }
  if (count == 0) return;  // (x, y) itself lies outside the picture
  unsigned char* out = dst + static_cast<int64_t>(y) * stride + 3 * static_cast<int64_t>(x);
  for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(sum[c] / count);
}

bool GaussianBlurWith(int32_t windowSize, int32_t width, int32_t height, uint8_t* picture) {
  if (picture == nullptr) return false;
  size_t bytes = 0;
  unsigned char* blurred = nullptr;
  if (width >= 0 && checkedPictureBytes(height, PagePictureStride(width), &bytes))
    blurred = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  if (blurred == nullptr) {
    TraceLog("GaussianBlur TrueCollorBitDataNew==NULL\r\n");
    return false;
  }
  if (bytes) std::memcpy(blurred, picture, bytes);  // keeps the padding bytes defined
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) windowAverageWith(windowSize, y, x, width, height, picture, blurred);
  if (bytes) std::memcpy(picture, blurred, bytes);
  std::free(blurred);
  return true;
}

bool GaussianBlurFastWith(int32_t windowSize, int32_t width, int32_t height, uint8_t* picture) {
  if (picture == nullptr) return false;
  const int32_t ws = windowSize;
  // A negative size becomes a huge unsigned number and so ends at the upper limit: -1 gives
  // 4294967295, then 248.
  uint32_t r = ws == 0 ? 1u : static_cast<uint32_t>(ws);
  if (r > 248) r = 248;
  const uint32_t taps = 2 * r + 1;

  size_t planeBytes = 0;
  size_t allBytes = 0;
  bool sized = width >= 0 && checkedPictureBytes(height, width, &planeBytes) &&
               checkedPictureBytes(6, static_cast<int64_t>(planeBytes), &allBytes);
  int32_t* weights = static_cast<int32_t*>(std::malloc(taps * sizeof(int32_t)));
  int32_t* products = static_cast<int32_t*>(std::malloc(taps * 256 * sizeof(int32_t)));
  unsigned char* planes = sized ? static_cast<unsigned char*>(std::malloc(allBytes ? allBytes : 1)) : nullptr;
  // std::free accepts null, so one branch releases whichever buffers were obtained. The picture
  // has not been written to at this point.
  if (weights == nullptr || products == nullptr || planes == nullptr) {
    std::free(weights);
    std::free(products);
    std::free(planes);
    return false;
  }

  int32_t total = 0;
  for (uint32_t i = 0; i < taps; ++i) {
    // The weights peak in the middle and reach 0 at both ends: r = 2 gives 0, 1, 4, 1, 0 with
    // total 6. r = 1 gives 0, 1, 0, which leaves the picture as it was.
    int32_t d = static_cast<int32_t>(r) - std::abs(static_cast<int32_t>(i) - static_cast<int32_t>(r));
    weights[i] = d * d;
    total += weights[i];
  }
  const float scale = 1.0f / static_cast<float>(total);
  for (uint32_t i = 0; i < taps; ++i)
    for (int32_t v = 0; v < 256; ++v) products[i * 256 + v] = weights[i] * v;

  const int64_t stride = PagePictureStride(width);
  const size_t plane = planeBytes;
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      const unsigned char* p = picture + y * stride + 3 * x;
      for (int c = 0; c < 3; ++c) planes[c * plane + y * width + x] = p[c];
    }

  // Neighbour indices wrap in unsigned 32-bit arithmetic as (n - r + k + i)
  // mod n; away from the edges that is k + i - r, taken without the modulo.
  const uint32_t uw = static_cast<uint32_t>(width);
  const uint32_t uh = static_cast<uint32_t>(height);
  auto toByte = [scale](int64_t s) { return static_cast<unsigned char>(static_cast<float>(s) * scale); };
  for (int c = 0; c < 3; ++c)
    for (int64_t y = 0; y < height; ++y) {
      const unsigned char* row = planes + c * plane + y * width;
      unsigned char* out = planes + (3 + c) * plane + y * width;
      for (uint32_t x = 0; x < uw; ++x) {
        // The sum needs 64 bits: at r = 248 the weights add up to 10168744, and 255 times that
        // exceeds the int32_t range.
        int64_t s = 0;
        if (x >= r && x + r < uw) {
          const unsigned char* from = row + (x - r);
          for (uint32_t i = 0; i < taps; ++i) s += products[i * 256 + from[i]];
        } else {
          // With uw = 10, r = 2 and x = 0 the first tap reads index 8, the second column from the
          // right edge.
          for (uint32_t i = 0; i < taps; ++i) s += products[i * 256 + row[(uw - r + x + i) % uw]];
        }
        out[x] = toByte(s);
      }
    }
  // Holds one row pointer per tap for the largest r, so it must grow together with the limit of
  // 248 set above.
  const unsigned char* rows[2 * 248 + 1];
  for (int c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < uh; ++y) {
      const unsigned char* source = planes + (3 + c) * plane;
      // The wrapped rows are worked out once per output row, which keeps the modulo out of the
      // pixel loop.
      for (uint32_t i = 0; i < taps; ++i) rows[i] = source + static_cast<size_t>((uh - r + y + i) % uh) * uw;
      // The sums read only the planes filled by the horizontal pass, so overwriting the picture
      // here cannot disturb later rows.
      unsigned char* out = picture + y * stride + c;
      for (uint32_t x = 0; x < uw; ++x) {
        int64_t s = 0;
        for (uint32_t i = 0; i < taps; ++i) s += products[i * 256 + rows[i][x]];
        out[3 * static_cast<size_t>(x)] = toByte(s);
      }
    }

  std::free(planes);
  std::free(weights);
  std::free(products);
  return true;
}
