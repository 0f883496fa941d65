/*
 * Rotates a 24-bit picture by walking the output pixels and mapping each one back to a position in
 * the source, so the output has no holes. f_Rotate first derives the new size and allocates the
 * block, then samples either one pixel or a bilinear mix of four, and fills positions outside the
 * source with a fixed colour. The other two functions do no picture work.
 */
#include "image/rotate.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/picture_size.h"
#include "image/resample.h"

namespace {

constexpr unsigned char kOutside[3] = {0, 0, 255};

}  // namespace

using resample::clampToByte;
using resample::truncatedSize;

unsigned char* f_Rotate(const unsigned char* src, int W, int H, int R, int angle, int* newW, int* newH,
                        int* newRowBytes, int bilinear) {
  // The shortened pi puts 90 degrees just under a right angle, so c is about +0.0000013 rather
  // than negative; a 300 x 200 picture then becomes exactly 200 x 300.
  const float theta = static_cast<float>(angle) * 3.14159f / 180.0f;
  const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
  const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float fW = static_cast<float>(W);
  const float fH = static_cast<float>(H);

  int nW = 0;
  int nH = 0;
  size_t bytes = 0;
  unsigned char* dst = nullptr;
  // The tests run left to right, so nW and nH are set before their product is checked. An empty
  // picture still asks for 1 byte, because malloc(0) may return null, which would read as failure.
  if (src != nullptr && W >= 0 && H >= 0 && truncatedSize(fW * c + fH * s, &nW) &&
      truncatedSize(fH * c + fW * s, &nH) && checkedPictureBytes(nH, 3 * static_cast<int64_t>(nW), &bytes))
    dst = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  if (dst == nullptr) {
    *newW = 0;
    *newH = 0;
    *newRowBytes = 0;
    return nullptr;
  }

  const float fnW = static_cast<float>(nW);
  const float fnH = static_cast<float>(nH);
  // These offsets map the centre of the output onto the centre of the source: at fi = fnH / 2 and
  // fj = fnW / 2 the rotation terms cancel, leaving sy = fH / 2 and sx = fW / 2.
  const float c0 = 0.5f * fH + (-0.5f * fnH * c + 0.5f * fnW * s);
  const float c1 = 0.5f * fW + (-0.5f * fnH * s - 0.5f * fnW * c);
  const int64_t stride = R;

  for (int64_t i = 0; i < nH; ++i) {
    unsigned char* drow = dst + i * 3 * static_cast<int64_t>(nW);
    const float fi = static_cast<float>(i);
    for (int64_t j = 0; j < nW; ++j) {
      const float fj = static_cast<float>(j);
      const float sy = (fi * c - fj * s) + c0;
      const float sx = (fj * c + fi * s) + c1;
      unsigned char* out = drow + 3 * j;
      if (bilinear == 0) {
        // Positions between -1 and 0 truncate onto column or row 0.
        const bool inside = sx > -1.0f && sy > -1.0f && sx < fW && sy < fH;
        // For 300 x 200 at 90 degrees the first output pixel gets sx near -0.0001 and sy near
        // 199.9998, so it takes column 0 of the bottom row, 199.
        const int64_t x0 = inside ? static_cast<int64_t>(sx) : -1;
        const int64_t y0 = inside ? static_cast<int64_t>(sy) : -1;
        if (inside && x0 < W && y0 < H)
          std::memcpy(out, src + y0 * stride + 3 * x0, 3);
        else
          std::memcpy(out, kOutside, 3);
        continue;
      }
      // Written as a negated test so that a position that is not a number also counts as outside.
      if (!(sx >= 0.0f && sy >= 0.0f && sx < fW && sy < fH)) {
        std::memcpy(out, kOutside, 3);
        continue;
      }
      const int64_t x0 = static_cast<int64_t>(sx);
      const int64_t y0 = static_cast<int64_t>(sy);
      if (x0 >= W || y0 >= H) {  // only where W or H is not exact in single precision
        std::memcpy(out, kOutside, 3);
        continue;
      }
      const float u = sx - static_cast<float>(x0);
      const float v = sy - static_cast<float>(y0);
      // In the last column or row the missing neighbour is the pixel itself.
      const int64_t x1 = x0 + 1 < W ? x0 + 1 : x0;
      const int64_t y1 = y0 + 1 < H ? y0 + 1 : y0;
      const unsigned char* r0 = src + y0 * stride;
      const unsigned char* r1 = src + y1 * stride;
      for (int k = 0; k < 3; ++k) {
        float p00 = r0[3 * x0 + k];
        float p01 = r1[3 * x0 + k];
        float p10 = r0[3 * x1 + k];
        float p11 = r1[3 * x1 + k];
        // With u = 0.25 and v = 0, neighbours p00 = 100 and p10 = 200 give 0.75 * 100 + 0.25 * 200
        // = 125.
        out[k] = clampToByte(resample::bilinearSum(p00, p01, p10, p11, u, v));
      }
    }
  }

  *newW = nW;
  *newH = nH;
  *newRowBytes = 3 * nW;
  return dst;
}

void DoRotate() {}

int DoBlankEmpty(int /*first*/, int /*second*/, int value) { return value; }
