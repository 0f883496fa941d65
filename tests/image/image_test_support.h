// Helpers shared by the binarizer tests: page pictures in the padded
// 3-byte layout, a plain reference of the BT.709 gray code and of the
// packing, and scoped control of the manual threshold and the trace log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "diag/log.h"
#include "diag/trace_log.h"
#include "printer/image_settings.h"
#include "printer/settings.h"

namespace image_test {

// A page picture already in blue, green, red byte order.
struct PagePicture {
  int32_t width;
  int32_t height;
  int64_t stride;
  std::vector<uint8_t> bytes;

  PagePicture(int32_t w, int32_t h, uint8_t fill = 0)
      : width(w), height(h), stride((w * 3 + 3) / 4 * 4), bytes(static_cast<size_t>(stride * h), fill) {}

  void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = &bytes[static_cast<size_t>(y * stride + 3 * x)];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  void SetGray(int32_t x, int32_t y, uint8_t v) { Set(x, y, v, v, v); }
  const uint8_t* Pixel(int32_t x, int32_t y) const { return &bytes[static_cast<size_t>(y * stride + 3 * x)]; }
  const uint8_t* data() const { return bytes.data(); }
};

// Uniform gray picture; padding bytes get a value that would change the
// result if anything read them as pixels.
inline PagePicture UniformGray(int32_t w, int32_t h, uint8_t v) {
  PagePicture p(w, h, 0x5A);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.SetGray(x, y, v);
  return p;
}

// Varied content: a colour gradient band, seeded noise, and dark "text"
// strokes on a white band.
inline PagePicture VariedPicture(int32_t w, int32_t h, uint32_t seed) {
  PagePicture p(w, h, 0xC3);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (y < h / 3) {
        p.Set(x, y, static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>((x * 7 + y * 13) & 0xFF),
              static_cast<uint8_t>(255 - x * 255 / (w - 1)));
      } else if (y < 2 * h / 3) {
        const uint32_t n = rng();
        p.Set(x, y, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16));
      } else {
        const bool stroke = (x % 6 == 1) || (y % 4 == 0 && x % 6 < 4);
        const uint8_t v = stroke ? static_cast<uint8_t>(20 + (x + y) % 30) : 250;
        p.Set(x, y, v, v, static_cast<uint8_t>(v > 200 ? 255 : v));
      }
    }
  }
  return p;
}

// BT.709 luma as the gray code 12 defines it: single precision, rounded.
inline uint8_t RefGray12(uint8_t b, uint8_t g, uint8_t r) {
  float red = 0.2126f * static_cast<float>(r);
  float green = 0.7152f * static_cast<float>(g);
  float blue = 0.0722f * static_cast<float>(b);
  float s = red + green;
  s = s + blue;
  s = s + 0.5f;
  return static_cast<uint8_t>(static_cast<int>(s));
}

// Packs a two-level picture bit by bit: bit set for white (255) and for
// padding, cleared for black (0).
inline std::vector<uint8_t> RefPack(const std::vector<uint8_t>& gray, int32_t width, int32_t rows) {
  const int32_t step = (width + 31) / 32 * 4;
  std::vector<uint8_t> out(static_cast<size_t>(step * rows), 0);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t bit = 0; bit < step * 8; ++bit) {
      const bool white = bit >= width || gray[static_cast<size_t>(y * width + bit)] != 0;
      if (white) out[static_cast<size_t>(y * step + bit / 8)] |= static_cast<uint8_t>(1 << (7 - bit % 8));
    }
  }
  return out;
}

// --- Reference binarization methods, written from their descriptions -----

// Histogram of the code-12 gray values of a page picture.
inline std::vector<int> RefHistogram(const PagePicture& p) {
  std::vector<int> hist(256, 0);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t* px = p.Pixel(x, y);
      ++hist[RefGray12(px[0], px[1], px[2])];
    }
  return hist;
}

// Otsu search of the filter's method 0: single precision, 128 when no level
// 1..254 occurs, ties keep the lowest level.
inline int RefSingleSearch(const std::vector<int>& hist, int pixels) {
  bool mid = false;
  for (int k = 1; k <= 254; ++k)
    if (hist[k] > 0) mid = true;
  if (!mid) return 128;
  float p[256];
  for (int k = 0; k < 256; ++k) p[k] = static_cast<float>(hist[k]) / static_cast<float>(pixels);
  float best = 0.0f;
  int chosen = 0;
  for (int t = 0; t < 256; ++t) {
    float w0 = 0, u0 = 0, w1 = 0, u1 = 0;
    for (int k = 0; k <= t; ++k) {
      w0 += p[k];
      u0 += static_cast<float>(k) * p[k];
    }
    for (int k = t + 1; k < 256; ++k) {
      w1 += p[k];
      u1 += static_cast<float>(k) * p[k];
    }
    const float mu = u0 + u1;
    const float d0 = u0 / w0 - mu;
    const float d1 = u1 / w1 - mu;
    const float a = w0 * d0;
    const float b = w1 * d1;
    const float sigma = a * d0 + b * d1;
    if (sigma > best) {
      best = sigma;
      chosen = t;
    }
  }
  return chosen;
}

// Otsu search in double precision, no fallback: one level gives 0.
inline int RefDoubleSearch(const std::vector<int>& hist, int pixels) {
  double total = 0;
  for (int k = 0; k < 256; ++k) total += static_cast<double>(k) * hist[k];
  double best = 0;
  int chosen = 0;
  for (int t = 0; t < 256; ++t) {
    int wB = 0;
    double sB = 0;
    for (int k = 0; k <= t; ++k) {
      wB += hist[k];
      sB += static_cast<double>(k) * hist[k];
    }
    const int wF = pixels - wB;
    if (wB == 0 || wF == 0) continue;
    const double mB = sB / wB, mF = (total - sB) / wF;
    const double score = ((static_cast<double>(wB) * wF) * (mB - mF)) * (mB - mF);
    if (score > best) {
      best = score;
      chosen = t;
    }
  }
  return chosen;
}

// The standard Bayer index matrix of size n by the block recursion
// [[4M, 4M + 2], [4M + 3, 4M + 1]].
inline std::vector<std::vector<int>> BayerIndex(int n) {
  std::vector<std::vector<int>> m = {{0}};
  for (int size = 1; size < n; size *= 2) {
    std::vector<std::vector<int>> next(2 * size, std::vector<int>(2 * size));
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        next[r][c] = 4 * m[r][c];
        next[r][c + size] = 4 * m[r][c] + 2;
        next[r + size][c] = 4 * m[r][c] + 3;
        next[r + size][c + size] = 4 * m[r][c] + 1;
      }
    m = next;
  }
  return m;
}

// Threshold that the page pixel (x, y) meets under the 8 x 8 and 16 x 16
// ordered dithering (white when gray >= threshold).
inline int RefThreshold8(int x, int y) {
  static const std::vector<std::vector<int>> b = BayerIndex(8);
  return 4 * b[x % 8][y % 8];
}
inline int RefThreshold16(int x, int y) {
  static const std::vector<std::vector<int>> b = BayerIndex(16);
  const int v = b[y % 16][x % 16];
  return v >= 128 ? v - 1 : v;
}

// Error-diffusion kernels: taps (dx right, dy down, weight) and divisor.
struct RefTap {
  int dx, dy, w;
};

struct RefKernel {
  std::vector<RefTap> taps;
  int divisor;
};

inline const RefKernel kRefFloydSteinberg{{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}, 16};
inline const RefKernel kRefBurkes{{{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}, 32};
inline const RefKernel kRefSierra{
    {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}},
    32};
inline const RefKernel kRefStucki{{{1, 0, 8},
                                   {2, 0, 4},
                                   {-2, 1, 2},
                                   {-1, 1, 4},
                                   {0, 1, 8},
                                   {1, 1, 4},
                                   {2, 1, 2},
                                   {-2, 2, 1},
                                   {-1, 2, 2},
                                   {0, 2, 4},
                                   {1, 2, 2},
                                   {2, 2, 1}},
                                  42};

// Raster-order error diffusion of the gray values `gray` (w x h, row-major)
// at `threshold` (white when greater), a pixel passing its error on only
// when its whole kernel lies inside the picture. Returns the two-level
// picture with `height0` white rows after it (w x (h + height0) bytes).
inline std::vector<uint8_t> RefDiffuse(const std::vector<uint8_t>& gray, int w, int h, const RefKernel& kernel,
                                       int threshold, int height0) {
  std::vector<std::vector<float>> v(h, std::vector<float>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[y][x] = gray[static_cast<size_t>(y * w + x)];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float value = v[y][x];
      const float level = value > static_cast<float>(threshold) ? 255.0f : 0.0f;
      v[y][x] = level;
      bool fits = true;
      for (const RefTap& t : kernel.taps) fits = fits && x + t.dx >= 0 && x + t.dx < w && y + t.dy < h;
      if (!fits) continue;
      const float e = value - level;
      for (const RefTap& t : kernel.taps) {
        double share;
        if (kernel.divisor == 42)
          share = static_cast<double>(e) * t.w / 42.0;
        else
          share = static_cast<double>(e) * t.w * (1.0 / kernel.divisor);
        share = share * 1.0;  // dither-action factor
        v[y + t.dy][x + t.dx] = static_cast<float>(v[y + t.dy][x + t.dx] + share);
      }
    }
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h + height0), 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(static_cast<int>(v[y][x]));
  return out;
}

inline bool PackedBit(const std::vector<uint8_t>& packed, int32_t width, int32_t x, int32_t y) {
  const int32_t step = (width + 31) / 32 * 4;
  return (packed[static_cast<size_t>(y * step + x / 8)] >> (7 - x % 8)) & 1;
}

// Sets the manual threshold for the scope of a test.
class ManualThreshold {
 public:
  explicit ManualThreshold(int32_t value) : saved_(settingsThermalSensitivity.threshholdByManual) {
    settingsThermalSensitivity.threshholdByManual = value;
  }
  ~ManualThreshold() { settingsThermalSensitivity.threshholdByManual = saved_; }

 private:
  int32_t saved_;
};

// The library's log lines (diag/log.h), collected between CaptureLog and
// GetCapturedLog; nothing is collected outside that span.
inline std::string& CapturedLogText() {
  static std::string text;
  return text;
}
inline void CaptureLog() {
  CapturedLogText().clear();
  setLogHook([](void*, const char* line) { CapturedLogText() += line; }, nullptr);
}
inline std::string GetCapturedLog() {
  setLogHook(nullptr, nullptr);
  std::string text;
  text.swap(CapturedLogText());
  return text;
}

// Turns the trace log on into a private directory for the scope of a test.
class TraceCapture {
 public:
  TraceCapture() {
    char dir[] = "/tmp/rv_image_trace_XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::strcpy(savedPath_, path);
    std::snprintf(path, sizeof path, "%s", dir_.c_str());
    savedSwitch_ = nSaveLogData;
    nSaveLogData = 1;
  }
  ~TraceCapture() {
    nSaveLogData = savedSwitch_;
    std::strcpy(path, savedPath_);
    std::remove((dir_ + "/Print.log").c_str());
    std::remove(dir_.c_str());
  }
  std::string Text() const {
    std::ifstream in(dir_ + "/Print.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string dir_;
  char savedPath_[256];
  int savedSwitch_;
};

}  // namespace image_test
