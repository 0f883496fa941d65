/*
 * Turns a page picture into packed black and white data, with a threshold for each block of
 * pixels. minicut first finds one threshold for the whole picture, then walks the blocks:
 * OptimalThreshold works from a block's gray histogram, its result is blended with the
 * whole-picture value, and CreateWhiteAndBlackData writes the block's bytes into a work picture.
 * Packing comes last because it reads the finished work picture. Both block functions clip with
 * clipRect, so they cover the same pixels.
 */
#include "image/block_threshold.h"

#include <algorithm>
#include <cmath>

#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/gray.h"

namespace {

// The rectangle clipped to the picture: columns x0..x1 - 1, rows y0..y1 - 1.
struct Clip {
  int64_t x0, x1, y0, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Adds in 64 bits, so x + rectWidth does not overflow int32_t. With x = -3 and rectWidth = 10 the
// columns kept are 0..6.
Clip clipRect(int32_t width, int32_t height, int64_t rectWidth, int64_t rectHeight, int32_t x, int32_t y) {
  Clip c;
  c.x0 = std::max<int64_t>(0, x);
  c.x1 = std::min<int64_t>(static_cast<int64_t>(x) + rectWidth, width);
  c.y0 = std::max<int64_t>(0, y);
  c.y1 = std::min<int64_t>(static_cast<int64_t>(y) + rectHeight, height);
  return c;
}

uint8_t grayAt(const uint8_t* picture, int64_t stride, int64_t x, int64_t y, int32_t code) {
  const uint8_t* p = picture + y * stride + 3 * x;
  uint8_t g = 0;
  RGB2Gray(&g, p[0], p[1], p[2], code);
  return g;
}

// Sum of ln(h / w) x h / w over the populated levels levels[from..to - 1],
// ascending.
double classEntropy(const double* h, const int* levels, int from, int to, double w) {
  double s = 0.0;
  for (int i = from; i < to; ++i) s += std::log(h[levels[i]] / w) * h[levels[i]] / w;
  return s;
}

}  // namespace

int32_t OptimalThreshold(const uint8_t* picture, int32_t code, int32_t width, int32_t height, int64_t rectWidth,
                         int64_t rectHeight, int32_t x, int32_t y) {
  const Clip c = clipRect(width, height, rectWidth, rectHeight, x, y);
  if (picture == nullptr || c.empty()) return -1;

  double h[256] = {};
  const int64_t stride = PagePictureStride(width);
  for (int64_t yy = c.y0; yy < c.y1; ++yy)
    for (int64_t xx = c.x0; xx < c.x1; ++xx) h[grayAt(picture, stride, xx, yy, code)] += 1.0;

  // The starting values cover the one level each scan leaves out: if only 255 occurs lo stays 255,
  // and if only 0 occurs hi stays 0.
  int lo = 255;
  for (int b = 0; b <= 254; ++b)
    if (h[b] > 0.0) {
      lo = b;
      break;
    }
  int hi = 0;
  for (int b = 255; b >= 1; --b)
    if (h[b] > 0.0) {
      hi = b;
      break;
    }
  if (lo > hi) return -1;
  // Pixels turn white only when strictly above the threshold, so lo - 1 makes a flat area white:
  // 200 gives 199. Level 0 keeps 0 and turns black, which leaves -1 to mean an empty rectangle.
  if (lo == hi) return lo == 0 ? 0 : lo - 1;

  // Only populated levels enter the sums: an empty level adds exactly 0.0,
  // so walking the populated levels alone gives the same values.
  int levels[256];
  int populated = 0;
  for (int b = lo; b <= hi; ++b)
    if (h[b] > 0.0) levels[populated++] = b;

  double N = 0.0, S1 = 0.0, S2 = 0.0;
  for (int i = 0; i < populated; ++i) {
    const int b = levels[i];
    N += h[b];
    S1 += h[b] * b;
    S2 += h[b] * b * b;
  }

  int c1 = lo, c2 = lo, c3 = lo;
  double bestV = 0.0, bestE = 0.0, bestQ = 0.0;
  double w0 = 0.0, A1 = 0.0, A2 = 0.0;
  int lower = 0;  // populated levels <= k
  // k stops before hi, so both classes hold pixels and neither w0 nor w1 can be 0 in the
  // divisions.
  for (int k = lo; k < hi; ++k) {
    if (h[k] > 0.0) {
      ++lower;
      w0 += h[k];
      A1 += h[k] * k;
      A2 += h[k] * k * k;
      const double w1 = N - w0;
      const double B1 = S1 - A1;
      const double B2 = S2 - A2;
      // The two classes change only at a populated level; elsewhere V and E
      // repeat the previous candidate's values and cannot be strictly better.
      const double V = (A2 / w0 - (A1 * A1) / w0 / w0) * w0 + (B2 / w1 - (B1 * B1) / w1 / w1) * w1;
      const double E = -classEntropy(h, levels, 0, lower, w0) - classEntropy(h, levels, lower, populated, w1);
      if (k == lo || V < bestV) bestV = V, c1 = k;
      if (k == lo || E > bestE) bestE = E, c2 = k;
    }
    // Q has to be tried at empty levels too, because its distances are measured from k itself.
    // With one pixel each at 10 and 20, V and E are tried only at 10, while Q falls from 1 at k =
    // 10 to 0 at k = 15 (25 against 25), so c3 = 15.
    double D0 = 0.0, D1 = 0.0;
    for (int i = 0; i < lower; ++i) D0 += h[levels[i]] * static_cast<double>((k - levels[i]) * (k - levels[i]));
    for (int i = lower; i < populated; ++i) D1 += h[levels[i]] * static_cast<double>((levels[i] - k) * (levels[i] - k));
    const double Q = D0 + D1 == 0.0 ? 0.0 : std::fabs(D0 - D1) / (D0 + D1);
    if (k == lo || Q < bestQ) bestQ = Q, c3 = k;
  }

  int32_t T = (c1 + c2 + c3) / 3;
  // In that example T = (10 + 10 + 15) / 3 = 11, which lies inside the range and stands. With
  // levels 10 and 11 alone all three cuts are 10, and the middle, also 10, still parts the two
  // levels.
  if (T <= lo || T >= hi) T = (lo + hi) / 2;
  return T;
}

void CreateWhiteAndBlackData(const uint8_t* picture, uint8_t* work, int32_t code, int32_t width, int32_t height,
                             int64_t rectWidth, int64_t rectHeight, int32_t x, int32_t y, int32_t threshold) {
  const Clip c = clipRect(width, height, rectWidth, rectHeight, x, y);
  if (picture == nullptr || work == nullptr) return;
  // The picture's rows are stride bytes apart, but those of work are width bytes apart, without
  // padding.
  const int64_t stride = PagePictureStride(width);
  for (int64_t yy = c.y0; yy < c.y1; ++yy)
    for (int64_t xx = c.x0; xx < c.x1; ++xx)
      work[yy * width + xx] = grayAt(picture, stride, xx, yy, code) > threshold ? 255 : 0;
}

bool minicut(const uint8_t* picture, int32_t code, int32_t width, int32_t height, int64_t windowWidth,
             int64_t windowHeight, float balance, int64_t bias, uint8_t* DataBin, int32_t* size) {
  if (size == nullptr) return false;
  uint8_t* work = picture != nullptr ? NewWorkPicture(width, height) : nullptr;
  if (work == nullptr) {
    *size = 0;
    return false;
  }

  const int64_t bw = windowWidth < 9 ? 8 : windowWidth;
  const int64_t bh = windowHeight < 9 ? 8 : windowHeight;
  // Rounds up so that a partial block covers the rest: width 100 with bw = 8 gives 13 columns, the
  // last starting at 96 and 4 pixels wide.
  const int64_t blockColumns = (static_cast<int64_t>(width) + bw - 1) / bw;
  const int64_t blockRows = (static_cast<int64_t>(height) + bh - 1) / bh;

  const int32_t global = OptimalThreshold(picture, code, width, height, width, height, 0, 0);
  if (!(balance >= 0.0f)) balance = 0.0f;  // not a number counts as 0 too
  if (balance > 1.0f) balance = 1.0f;
  const float localShare = 1.0f - balance;
  const float globalPart = static_cast<float>(global) * balance;
  const float fbias = static_cast<float>(bias);

  for (int64_t i = 0; i < blockRows; ++i) {
    const int64_t y = i * bh;
    const int64_t blockHeight = std::min<int64_t>(bh, height - y);
    for (int64_t j = 0; j < blockColumns; ++j) {
      const int64_t x = j * bw;
      const int64_t blockWidth = std::min<int64_t>(bw, width - x);
      int32_t own = OptimalThreshold(picture, code, width, height, blockWidth, blockHeight, static_cast<int32_t>(x),
                                     static_cast<int32_t>(y));
      if (own == -1) own = 128;
      const float local = static_cast<float>(static_cast<uint8_t>(own));
      // For local 100, global 160, balance 0.25 and bias 5 this is 75 + 40 + 5 = 120.
      float t = (local * localShare + globalPart) + fbias;
      // A large bias can push t far out of range, so it is limited before the cast to int32_t,
      // which is undefined for values that do not fit.
      t = std::min(std::max(t, 0.0f), 255.0f);
      CreateWhiteAndBlackData(picture, work, code, width, height, blockWidth, blockHeight, static_cast<int32_t>(x),
                              static_cast<int32_t>(y), static_cast<int32_t>(t));
    }
  }

  const bool packed = CreatDataBin(work, width, height, DataBin, size);
  if (packed)
    TraceLog("minicut:CreatDataBin sucess DataBinSize==%d\r\n", *size);
  else
    TraceLog("minicut:CreatDataBin failed \r\n");
  FreeWorkPicture(work);
  return packed;
}
