#include "image/gray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct GrayCase {
  int32_t code;
  int32_t first, second, third;  // blue, green, red weights
  int expected;
};

uint8_t Gray(int32_t first, int32_t second, int32_t third, int32_t code) {
  uint8_t out = 0xA5;
  RGB2Gray(&out, first, second, third, code);
  return out;
}

TEST(RGB2Gray, FormulasGiveTheDocumentedBytes) {
  const GrayCase cases[] = {
      // Typical (BT.601 in double): neutral grays may lose one.
      {0, 128, 128, 128, 127},
      {0, 1, 1, 1, 0},
      {0, 255, 255, 255, 255},
      {0, 254, 254, 254, 253},
      {0, 0, 0, 0, 0},
      // Average with integer division.
      {1, 255, 255, 254, 254},
      {1, 1, 1, 0, 0},
      {1, 255, 255, 255, 255},
      // Weighted average divided by three.
      {2, 255, 255, 255, 85},
      {2, 0, 0, 0, 0},
      // Gamma 2.2 with Adobe weights: neutral grays map to themselves.
      {3, 255, 255, 255, 255},
      {3, 0, 0, 0, 0},
      {3, 100, 100, 100, 100},
      // Gamma-corrected, normalised by k: white gives 254.
      {4, 255, 255, 255, 254},
      {4, 0, 0, 0, 0},
      {4, 128, 128, 128, 127},
      // (min + max) / 2.
      {5, 0, 0, 255, 127},
      {5, 10, 200, 30, 105},
      // BT.709 in 10-bit fixed point.
      {6, 0, 0, 255, 54},
      {6, 0, 255, 0, 182},
      {6, 255, 0, 0, 18},
      {6, 77, 77, 77, 77},
      // Single channels.
      {7, 11, 22, 33, 11},
      {8, 11, 22, 33, 33},
      {9, 11, 22, 33, 22},
      // Max and min.
      {10, 11, 99, 33, 99},
      {11, 11, 99, 33, 11},
      // BT.709 in single precision, rounded.
      {12, 0, 0, 255, 54},
      {12, 0, 255, 0, 182},
      {12, 255, 0, 0, 18},
      {12, 128, 128, 128, 128},
      {12, 255, 255, 255, 255},
      // Black stays black, anything else is white.
      {13, 0, 0, 0, 0},
      {13, 0, 0, 1, 255},
      {13, 1, 0, 0, 255},
      // Unknown codes act as code 0.
      {14, 128, 128, 128, 127},
      {128, 128, 128, 128, 127},
      {-1, 128, 128, 128, 127},
      {-1, 255, 0, 0, 29},
      // Only the low 8 bits of a channel count.
      {12, 256, 256, 256, 0},
      {8, 0, 0, 300, 44},
      {7, 256, 0, 0, 0},
  };
  for (const GrayCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " (" << c.first << "," << c.second << "," << c.third
                                      << ")");
    EXPECT_EQ(Gray(c.first, c.second, c.third, c.code), c.expected);
  }
}

TEST(RGB2Gray, NeutralGraysPerCode) {
  for (int v = 0; v <= 255; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Gray(v, v, v, 6), v);
    EXPECT_EQ(Gray(v, v, v, 12), v);
    EXPECT_EQ(Gray(v, v, v, 4), v == 0 ? 0 : v - 1);
  }
}

TEST(RGB2Gray, UnknownCodesFollowCodeZeroEverywhere) {
  for (int b = 0; b < 256; b += 15) {
    for (int g = 0; g < 256; g += 17) {
      for (int r = 0; r < 256; r += 13) {
        const uint8_t typical = Gray(b, g, r, 0);
        ASSERT_EQ(Gray(b, g, r, 14), typical);
        ASSERT_EQ(Gray(b, g, r, -7), typical);
        ASSERT_EQ(Gray(b, g, r, INT32_MIN), typical);
      }
    }
  }
}

TEST(RGB2Gray, CodeOneMatchesTheMultiplyShiftForm) {
  for (int sum = 0; sum <= 765; ++sum) {
    const int b = sum / 3, g = (sum - b) / 2, r = sum - b - g;
    ASSERT_EQ(Gray(b, g, r, 1), (sum * 43691) >> 17) << sum;
  }
}

TEST(RGB2Gray, StandAloneFormulasMatchTheirCodes) {
  using Formula = void (*)(uint8_t*, uint8_t, uint8_t, uint8_t);
  const struct {
    Formula f;
    int32_t code;
  } formulas[] = {
      {RGB2GrayTypical, 0},         {RGB2GrayAverage, 1},     {RGB2GrayWeightedAverage, 2}, {RGB2GrayInPhotoShop, 3},
      {rgb2GrayGammaCorrection, 4}, {rgb2GrayLuminance, 5},   {rgb2GrayHQLuminance, 6},     {rgb2GrayChanelBlue, 7},
      {rgb2GrayChanelRed, 8},       {rgb2GrayChanelGreen, 9},
  };
  for (const auto& entry : formulas) {
    SCOPED_TRACE(entry.code);
    for (int b = 0; b < 256; b += 51) {
      for (int g = 0; g < 256; g += 37) {
        for (int r = 0; r < 256; r += 29) {
          uint8_t direct = 0xA5;
          entry.f(&direct, static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r));
          ASSERT_EQ(direct, Gray(b, g, r, entry.code)) << b << "," << g << "," << r;
        }
      }
    }
  }
}

TEST(Lightness, WhiteBlackAndMidGray) {
  EXPECT_EQ(lightness(255, 255, 255), 0.99999994f);
  EXPECT_EQ(lightness(0, 0, 0), 0.0f);
  EXPECT_EQ(lightness(128, 128, 128), 0.50196075f);
  // Only the third argument is cut to 8 bits.
  EXPECT_EQ(lightness(255, 255, 255 + 256), 0.99999994f);
  EXPECT_EQ(lightness(0, 0, 256), 0.0f);
}

TEST(MyPow, UsesThePowerFunction) {
  EXPECT_EQ(MyPow(2.0, 10.0), 1024.0);
  EXPECT_EQ(MyPow(255.0, 2.2), std::pow(255.0, 2.2));
  EXPECT_EQ(MyPow(9.0, 0.5), 3.0);
}

// GrayRow is RGB2Gray over a run of pixels: every code (unknown ones too),
// both byte orders, a run length that is not a multiple of anything.
TEST(GrayRow, MatchesRGB2GrayForEveryCodeAndOrder) {
  std::mt19937 random(12);
  std::vector<uint8_t> pixels(3 * 1031);
  for (uint8_t& b : pixels) b = static_cast<uint8_t>(random());
  for (int i = 0; i < 6; ++i) pixels[static_cast<size_t>(i)] = i < 3 ? 0 : 255;  // black and white dots
  for (int32_t code = -2; code <= 15; ++code)
    for (const GrayChannelOrder order : {GrayChannelOrder::Byte0First, GrayChannelOrder::Byte2First}) {
      SCOPED_TRACE(testing::Message() << "code " << code << " byte" << (order == GrayChannelOrder::Byte0First ? 0 : 2)
                                      << " first");
      std::vector<uint8_t> out(1032, 0xA5);
      GrayRow(pixels.data(), 1031, code, order, out.data());
      const int first = order == GrayChannelOrder::Byte0First ? 0 : 2;
      for (int32_t i = 0; i < 1031; ++i) {
        const uint8_t* p = &pixels[static_cast<size_t>(3 * i)];
        ASSERT_EQ(Gray(p[first], p[1], p[2 - first], code), out[static_cast<size_t>(i)]) << "pixel " << i;
      }
      EXPECT_EQ(0xA5, out[1031]);  // nothing past the run
    }
}

// The filter's code over every colour, in both byte orders.
TEST(GrayRow, Code12MatchesRGB2GrayForEveryColour) {
  std::vector<uint8_t> pixels(3 * 256 * 256);
  std::vector<uint8_t> out(256 * 256);
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int i = 0; i < 256 * 256; ++i) {
      pixels[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(b0);
      pixels[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(i >> 8);
      pixels[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(i);
    }
    for (const GrayChannelOrder order : {GrayChannelOrder::Byte0First, GrayChannelOrder::Byte2First}) {
      GrayRow(pixels.data(), 256 * 256, 12, order, out.data());
      const int first = order == GrayChannelOrder::Byte0First ? 0 : 2;
      for (int i = 0; i < 256 * 256; ++i) {
        const uint8_t* p = &pixels[static_cast<size_t>(3 * i)];
        ASSERT_EQ(Gray(p[first], p[1], p[2 - first], 12), out[static_cast<size_t>(i)])
            << "bytes " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
      }
    }
  }
}

// GrayRow grays a run of one colour once: the same bytes as graying each
// pixel, for every code and both channel orders, also when a single byte
// (first, inside the first block of 64, or the very last) differs.
TEST(GrayRow, RunsOfOneColourGiveThePixelsGrays) {
  const int32_t kCounts[] = {1, 2, 21, 22, 200};
  const uint8_t kFills[] = {0, 128, 255};
  for (int32_t code = 0; code <= 14; ++code)
    for (GrayChannelOrder order : {GrayChannelOrder::Byte0First, GrayChannelOrder::Byte2First})
      for (int32_t count : kCounts)
        for (uint8_t fill : kFills)
          for (int variant = 0; variant < 4; ++variant) {
            std::vector<uint8_t> pixels(3 * static_cast<size_t>(count), fill);
            const size_t odd[] = {0, 0, 40, pixels.size() - 1};
            if (variant > 0 && odd[variant] < pixels.size()) pixels[odd[variant]] = static_cast<uint8_t>(fill ^ 0x41);
            std::vector<uint8_t> got(static_cast<size_t>(count) + 1, 0xA5);
            GrayRow(pixels.data(), count, code, order, got.data());
            const int first = order == GrayChannelOrder::Byte0First ? 0 : 2;
            for (int32_t i = 0; i < count; ++i) {
              const uint8_t* px = &pixels[3 * static_cast<size_t>(i)];
              ASSERT_EQ(got[static_cast<size_t>(i)], Gray(px[first], px[1], px[2 - first], code))
                  << "code " << code << " count " << count << " fill " << int(fill) << " variant " << variant << " dot "
                  << i;
            }
            EXPECT_EQ(got[static_cast<size_t>(count)], 0xA5);  // nothing past the run
          }
}

}  // namespace
