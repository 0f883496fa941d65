/*
 * Two page binarizers that turn gray values into 0 or 255 and hand the result to CreatDataBin for
 * packing. One spreads whole-number error shares in place over an integer copy of the whole page;
 * the other settles the border pixels first and then works inwards with just two rows of errors.
 * Both clamp negative sizes to 0 for their own buffers and loops but pass the caller's width and
 * height on to packing. Work buffers belong to the call and are released on success and failure
 * alike.
 */
#include "image/floyd_steinberg_variants.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/error_diffusion.h"
#include "image/gray.h"
#include "image/otsu.h"
#include "image/picture_size.h"

namespace {

// Shares of one pixel's error, by row below (0 or 1) and column offset + 1.
constexpr int kShare[2][3] = {{0, 0, 7}, {3, 5, 1}};

// Works in place: a visited pixel holds its final 0 or 255, while those ahead hold gray plus the
// shares received so far, which may leave 0..255. With f = 1, an error of 100 sends 43 right and
// 18, 31 and 6 below; the 2 lost to truncation are not carried on.
void diffuseIntegerShares(int64_t width, int64_t height, int32_t* value, int threshold, double f) {
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      const int32_t v = value[y * width + x];
      const int32_t o = v > threshold ? 255 : 0;
      value[y * width + x] = o;
      const int32_t e = v - o;
      for (int dy = 0; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int w = kShare[dy][dx + 1];
          const int64_t tx = x + dx;
          const int64_t ty = y + dy;
          // Targets in row 0 or column 0 are skipped, so row 0 is cut at its plain gray values yet
          // still passes error down to row 1. The zero weights keep visited pixels from being
          // changed.
          if (w == 0 || tx < 1 || tx > width - 1 || ty < 1 || ty > height - 1) continue;
          // The cast truncates toward zero after scaling by f, for each share separately; summing
          // the shares first would change the output.
          value[ty * width + tx] += static_cast<int32_t>(static_cast<double>(w * e) * (1.0 / 16.0) * f);
        }
    }
}

// The generator of the border thresholds: a 32-bit linear congruential
// state, read as signed, giving thresholds r + 63 with r in -128..128.
struct BorderThresholds {
  uint32_t state = 0;
  int32_t next() {
    // Unsigned arithmetic makes the wrap modulo 2^32 well defined.
    state = state * 1103515245u + 12345u;
    const int32_t s = static_cast<int32_t>(state);
    // The remainder keeps the sign of the shifted state, hence the negative thresholds. The first
    // call gives state 12345, shifted 3, threshold 66.
    return (s >> 12) % 129 + 63;
  }
};

// The error a border pixel hands to the inside rows.
int32_t borderError(int32_t g, int32_t q) { return g - q + (127 - g) / 2; }

// The order of passes matters: each border pixel draws the next threshold, and the inside rows
// read the finished border output.
void ditherBorderAndInside(int64_t width, int64_t height, const uint8_t* gray, uint8_t* out, int32_t* previous,
                           int32_t* current) {
  BorderThresholds random;
  auto at = [width](int64_t x, int64_t y) { return y * width + x; };
  // One running error down a column (left, then right), then on along row 0.
  int32_t e = 0;
  for (int64_t column : {int64_t{0}, width - 1}) {
    e = 0;
    for (int64_t y = 0; y < height; ++y) {
      const int32_t t = random.next();
      const int32_t p = e + gray[at(column, y)];
      out[at(column, y)] = p > t ? 255 : 0;
      e = p - out[at(column, y)];
    }
  }
  // Starts with the error left at the bottom of the right column and overwrites both top corners.
  for (int64_t x = 0; x < width; ++x) {
    const int32_t t = random.next();
    const int32_t p = e + gray[at(x, 0)];
    out[at(x, 0)] = p > t ? 255 : 0;
    e = p - out[at(x, 0)];
    // Built from the plain gray value, without the running error e. Gray 200 set to 255 gives -55
    // - 36 = -91.
    previous[x] = borderError(gray[at(x, 0)], out[at(x, 0)]);
  }

  for (int64_t y = 1; y < height; ++y) {
    current[0] = borderError(gray[at(0, y)], out[at(0, y)]);
    for (int64_t x = 1; x <= width - 2; ++x) {
      // The left neighbour's error comes from the row in progress, the other three from the row
      // above. If all four are 16, err is 16, so gray 120 becomes 136, turns white and leaves
      // -119.
      const int32_t err = (previous[x - 1] + 5 * previous[x] + 3 * previous[x + 1] + 7 * current[x - 1]) / 16;
      const int32_t p = gray[at(x, y)] + err;
      if (p > 127) {
        out[at(x, y)] = 255;
        current[x] = p - 255;
      } else {
        out[at(x, y)] = 0;
        current[x] = p;
      }
    }
    current[width - 1] = borderError(gray[at(width - 1, y)], out[at(width - 1, y)]);
    // Swaps only the local pointers, so the caller still frees both buffers correctly.
    std::swap(previous, current);
  }
}

}  // namespace

bool ErrorDiffusionFloydSteinbergWith(int32_t ditherAction, int32_t width, int32_t height, const uint8_t* picture,
                                      int32_t code, uint8_t* DataBin, int32_t* size) {
  if (size == nullptr) return false;
  if (picture == nullptr) {
    *size = 0;
    return false;
  }
  // A picture without rows or columns has nothing to dither and goes
  // straight to packing.
  const int32_t w = std::max(width, 0);
  const int32_t h = std::max(height, 0);
  size_t valueBytes = 0;
  // At least one byte is requested because malloc(0) may return null, which would be taken for a
  // failed allocation.
  int32_t* value = workPictureBytes(w, h, sizeof(int32_t), &valueBytes)
                       ? static_cast<int32_t*>(std::malloc(valueBytes > 0 ? valueBytes : 1))
                       : nullptr;
  uint8_t* gray = value != nullptr ? NewWorkPicture(w, h) : nullptr;
  if (gray == nullptr) {
    TraceLog("ErrorDiffusionFloydSteinberg DibPixcel==NULL\r\n");
    std::free(value);
    *size = 0;
    return false;
  }

  const double f = DitherActionFactorOf(ditherAction);
  if (w > 0 && h > 0) {
    LoadGrayValues(w, h, picture, code, value);
    diffuseIntegerShares(w, h, value, MonochromeConvertOtsu(w, h, picture, code), f);
  }
  StoreTwoLevelPicture(value, w, h, 0, gray);

  const bool packed = CreatDataBin(gray, width, height, DataBin, size);
  TraceLog("ErrorDiffusionFloydSteinberg:after CreatDataBin\r\n");
  if (!packed) TraceLog("ErrorDiffusionFloydSteinberg:CreatDataBin failed \r\n");
  TraceLog("ErrorDiffusionFloydSteinberg:after GrayData\r\n");
  std::free(value);
  FreeWorkPicture(gray);
  return packed;
}

bool FloydSteinberg(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                    int32_t* size) {
  if (size == nullptr) return false;
  if (picture == nullptr) {
    *size = 0;
    return false;
  }
  const int32_t w = std::max(width, 0);
  const int32_t h = std::max(height, 0);
  uint8_t* gray = NewWorkPicture(w, h);
  uint8_t* out = gray != nullptr ? NewWorkPicture(w, h) : nullptr;
  // Each allocation is tried only if the one before succeeded, so testing the last pointer covers
  // all four.
  int32_t* previous = out != nullptr ? static_cast<int32_t*>(std::calloc(std::max(w, 1), sizeof(int32_t))) : nullptr;
  int32_t* current =
      previous != nullptr ? static_cast<int32_t*>(std::calloc(std::max(w, 1), sizeof(int32_t))) : nullptr;
  if (current == nullptr) {
    TraceLog("FloydSteinberg GrayData==NULL\r\n");
    FreeWorkPicture(gray);
    FreeWorkPicture(out);
    std::free(previous);
    *size = 0;
    return false;
  }
  std::fill(out, out + static_cast<size_t>(w) * h, uint8_t{0});

  if (w > 0 && h > 0) {
    const int64_t stride = PagePictureStride(w);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const uint8_t* p = picture + y * stride + 3 * x;
        RGB2Gray(&gray[y * w + x], p[2], p[1], p[0], code);
      }
    ditherBorderAndInside(w, h, gray, out, previous, current);
  }

  const bool packed = CreatDataBin(out, width, height, DataBin, size);
  if (!packed) TraceLog("FloydSteinberg:CreatDataBin failed \r\n");
  FreeWorkPicture(gray);
  FreeWorkPicture(out);
  std::free(previous);
  std::free(current);
  return packed;
}
