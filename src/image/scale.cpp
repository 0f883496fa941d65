/*
 * Resamples 24-bit pictures by two separate methods that share no state. f_Zoom checks the sizes,
 * allocates a zeroed page picture and fills it from the nearest pixel or from bilinear taps.
 * RowScaler works out its column taps once in the constructor, then takes input rows from top to
 * bottom and writes each output row as soon as both rows it blends have arrived. scaleToWidth
 * picks the height with rowsScaledToWidth and feeds a RowScaler. The two bilinear methods place
 * their samples differently, so one cannot stand in for the other.
 */
#include "image/scale.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "image/bitmap_pack.h"
#include "image/picture_size.h"
#include "image/resample.h"

namespace {

// A scaled size trunc(f x n); false when it is negative, not a number or
// too large for the 32-bit sizes the callers store.
bool scaledSize(float f, int n, int* out) { return resample::truncatedSize(f * static_cast<float>(n), out); }

// Sampling position for the bilinear method: s clamped to 1..n - 2, split
// into the left/top index, its neighbour (never past the last index, never
// below 0, even for n < 2) and the fraction between them.
struct Tap {
  int64_t i0, i1;
  float frac;
};

// The upper bound is applied last, so it wins when n < 3 puts it below the lower one. With n = 5,
// s = 3.7 becomes 3, giving i0 = 3, i1 = 4 and frac = 0: the last index is only ever a neighbour
// of weight 0.
Tap bilinearTap(float s, int n) {
  float lo = 1.0f;
  float hi = static_cast<float>(n - 2);
  s = std::fmin(std::fmax(s, lo), hi);
  if (s < 0.0f) s = 0.0f;  // n < 2: there is only index 0
  Tap t;
  t.i0 = static_cast<int64_t>(s);
  t.frac = s - static_cast<float>(t.i0);
  t.i1 = t.i0 + 1 < n ? t.i0 + 1 : t.i0;
  return t;
}

// Rounds k x n / m down: shrinking n = 4 to m = 3 reads indices 0, 1, 2. m must not be 0, which
// f_Zoom ensures by sampling only when w and h are positive.
int64_t nearestIndex(int64_t k, int64_t n, int64_t m) {
  int64_t v = (k * n) / m;
  if (v < 0) v = 0;
  if (v > n - 1) v = n - 1;
  return v;
}

}  // namespace

unsigned char* f_Zoom(const unsigned char* src, int W, int H, int /*unused*/, int* newW, int* newH, float fx, float fy,
                      int* newRowBytes, int bilinear) {
  int w = 0;
  int h = 0;
  bool sizesOk = src != nullptr && W >= 0 && H >= 0 && scaledSize(fx, W, &w) && scaledSize(fy, H, &h);
  const int64_t S = PagePictureStride(w);
  const int64_t R = PagePictureStride(W);
  logLine("DEBUG: f_Zoom -- w = %d,h = %d.\n", w, h);
  logLine("DEBUG: f_Zoom -- actualWidth=%d.\n", static_cast<int>(S));
  logLine("DEBUG: f_Zoom -- rasterWidth=%d.\n", static_cast<int>(R));

  size_t bytes = 0;
  unsigned char* dst = nullptr;
  // Zeroed memory matters because the loops write just 3 x w bytes of each row: with w = 5 that is
  // 15 of 16, and the fill byte keeps its 0. Asking for at least one byte keeps an empty picture
  // distinct from a failed allocation.
  if (sizesOk && checkedPictureBytes(h, S, &bytes))
    dst = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
  if (dst == nullptr) {
    *newW = 0;
    *newH = 0;
    *newRowBytes = 0;
    return nullptr;
  }

  if (w > 0 && h > 0) {
    if (bilinear == 0) {
      for (int64_t i = 0; i < h; ++i) {
        const unsigned char* srow = src + nearestIndex(i, H, h) * R;
        unsigned char* drow = dst + i * S;
        for (int64_t j = 0; j < w; ++j) std::memcpy(drow + 3 * j, srow + 3 * nearestIndex(j, W, w), 3);
      }
    } else {
      for (int64_t i = 0; i < h; ++i) {
        // Positions map corner to corner, without the half-pixel shift RowScaler uses: row 10 of
        // 50 taken from 100 rows samples at 20.
        float sy = static_cast<float>(i) * static_cast<float>(H) / static_cast<float>(h);
        Tap ty = bilinearTap(sy, H);
        const float v = ty.frac;
        const unsigned char* row0 = src + ty.i0 * R;
        const unsigned char* row1 = src + ty.i1 * R;
        unsigned char* drow = dst + i * S;
        for (int64_t j = 0; j < w; ++j) {
          float sx = static_cast<float>(j) * static_cast<float>(W) / static_cast<float>(w);
          Tap tx = bilinearTap(sx, W);
          const float u = tx.frac;
          for (int c = 0; c < 3; ++c) {
            // In these names the first digit is the column tap and the second the row tap, so p01
            // is the left column of the lower row.
            float p00 = row0[3 * tx.i0 + c];
            float p01 = row1[3 * tx.i0 + c];
            float p10 = row0[3 * tx.i1 + c];
            float p11 = row1[3 * tx.i1 + c];
            drow[3 * j + c] = resample::clampToByte(resample::bilinearSum(p00, p01, p10, p11, u, v));
          }
        }
      }
    }
  }

  *newW = w;
  *newH = h;
  *newRowBytes = 3 * w;
  return dst;
}

// Cutting to hundredths can leave the result short of the target: 576 to 384 gives 0.66, and
// f_Zoom then makes 380 pixels, not 384.
float XzoomFactor(int source, int target) {
  float ratio = static_cast<float>(target) / static_cast<float>(source);
  return std::trunc(ratio * 100.0f) / 100.0f;
}

float YzoomFactor(int source, int target) { return XzoomFactor(source, target); }

// A 2480 x 3508 picture gives x = 0.66 and y = 0.94, so both factors become 0.66. For a positive
// height y never exceeds 1, so a narrow picture is not enlarged.
int zoomFactor(int width, int height, float* fx, float* fy) {
  float x = std::trunc(1661.0f / static_cast<float>(width) * 100.0f) / 100.0f;
  float y = std::trunc(static_cast<float>(height - 176) / static_cast<float>(height) * 100.0f) / 100.0f;
  float smaller = x > y ? y : x;
  *fx = smaller;
  *fy = smaller;
  return 0;
}

// Adding width / 2 before the division rounds to nearest: 300 x 100 to 200 across is 20150 / 300 =
// 67 rows. A 1000 x 1 strip scaled to 100 would round to 0 and is raised to 1.
int64_t rowsScaledToWidth(int64_t width, int64_t height, int64_t toWidth) {
  const int64_t rows = (height * toWidth + width / 2) / width;
  return rows < 1 ? 1 : rows;
}

// Every row uses the same column taps, so they are computed once here. In copy mode the tables and
// sy_ stay unset; addRow returns before it would need them.
RowScaler::RowScaler(int inWidth, int inHeight, int outWidth, int outHeight, unsigned char* out)
    : inHeight_(inHeight), outWidth_(outWidth), outHeight_(outHeight), out_(out) {
  copy_ = inWidth == outWidth && inHeight == outHeight;
  if (copy_ || inWidth < 1 || inHeight < 1 || outWidth < 1 || outHeight < 1) return;
  const double sx = static_cast<double>(inWidth) / outWidth;
  sy_ = static_cast<double>(inHeight) / outHeight;
  x0_.resize(outWidth);
  x1_.resize(outWidth);
  wx_.resize(outWidth);
  for (int x = 0; x < outWidth; ++x) {
    // Maps the centre of an output pixel to input coordinates. From 4 to 2 pixels, x = 0 lands at
    // 0.5, an even mix of pixels 0 and 1. From 2 to 4, x = 0 lands at -0.25 and is clamped to 0,
    // while x = 3 lands at 1.25, where x1 repeats x0.
    double fx = (x + 0.5) * sx - 0.5;
    if (fx < 0) fx = 0;
    x0_[x] = static_cast<int>(fx);
    x1_[x] = x0_[x] + 1 < inWidth ? x0_[x] + 1 : x0_[x];
    wx_[x] = fx - x0_[x];
  }
  previous_.resize(static_cast<size_t>(inWidth) * 3);
  current_.resize(static_cast<size_t>(inWidth) * 3);
}

void RowScaler::scaleRow(const unsigned char* row0, const unsigned char* row1, double wy, unsigned char* o) const {
  for (int x = 0; x < outWidth_; ++x) {
    const int x0 = 3 * x0_[x], x1 = 3 * x1_[x];
    const double wx = wx_[x];
    for (int c = 0; c < 3; ++c) {
      const double a = row0[x0 + c], b = row0[x1 + c];
      const double d = row1[x0 + c], e = row1[x1 + c];
      const double v = (a * (1 - wx) + b * wx) * (1 - wy) + (d * (1 - wx) + e * wx) * wy;
      // v lies in [0, 255]: adding 0.5 and cutting is the scaler's rounding (lround differs just below halves).
      o[3 * x + c] = static_cast<unsigned char>(v + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    }
  }
}

// One call can write no output row or several. From 4 rows to 2, input rows 1 and 3 each complete
// one; from 2 to 4, row 0 completes none and row 1 all four.
void RowScaler::addRow(const unsigned char* row) {
  if (rowsIn_ >= inHeight_ || outWidth_ < 1 || outHeight_ < 1) return;
  const int r = rowsIn_++;
  const size_t outRow = static_cast<size_t>(outWidth_) * 3;
  if (copy_) {
    std::memcpy(out_ + static_cast<size_t>(r) * outRow, row, outRow);
    return;
  }
  // The swap must come before the copy: it keeps the last row as previous_ and frees the older
  // buffer for the new one.
  previous_.swap(current_);
  std::memcpy(current_.data(), row, current_.size());
  while (nextOut_ < outHeight_) {
    double fy = (nextOut_ + 0.5) * sy_ - 0.5;
    if (fy < 0) fy = 0;
    const int y0 = static_cast<int>(fy);
    const int y1 = y0 + 1 < inHeight_ ? y0 + 1 : y0;
    // The output row waits in nextOut_ for a later call. At the last input row y1 cannot exceed r,
    // so all remaining rows are written.
    if (y1 > r) break;
    // Output rows go out as soon as their lower input row arrived, so y1 is
    // this row and y0 this one or the one before.
    const unsigned char* row0 = y0 == r ? current_.data() : previous_.data();
    const unsigned char* row1 = y1 == r ? current_.data() : previous_.data();
    scaleRow(row0, row1, fy - y0, out_ + static_cast<size_t>(nextOut_) * outRow);
    ++nextOut_;
  }
}

RgbPicture scaleToWidth(const RgbPicture& picture, int width) {
  RgbPicture out;
  if (picture.width < 1 || picture.height < 1 || width < 1) return out;
  out.width = width;
  out.height = static_cast<int>(rowsScaledToWidth(picture.width, picture.height, width));
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
  if (out.width == picture.width && out.height == picture.height) {
    out.pixels = picture.pixels;
    return out;
  }
  RowScaler scaler(picture.width, picture.height, out.width, out.height, out.pixels.data());
  const size_t row = 3 * static_cast<size_t>(picture.width);
  for (int y = 0; y < picture.height; ++y) scaler.addRow(picture.pixels.data() + y * row);
  return out;
}
