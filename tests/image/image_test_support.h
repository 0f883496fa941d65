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

#include "diag/trace_log.h"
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
