#include "image/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "image/bitmap_pack.h"

namespace {

// One row of 86 pixels holds every byte value 0..255 once at its own index
// (the last two bytes repeat 0 and 1); the row stride is 260, so bytes
// 258..259 are padding.
constexpr int32_t kRampWidth = 86;

std::vector<unsigned char> rampPicture() {
  std::vector<unsigned char> picture(PagePictureStride(kRampWidth), 0xA5);
  for (int32_t i = 0; i < kRampWidth * 3; ++i) picture[i] = static_cast<unsigned char>(i % 256);
  return picture;
}

struct ToneCase {
  int32_t brightness;
  int32_t contrast;
  int input;
  int expected;
};

// Hand-worked values of the curve (single precision; results truncated).
const ToneCase kToneCases[] = {
    // Brightness only.
    {50, 0, 0, 50},
    {50, 0, 205, 255},
    {50, 0, 255, 255},
    {-100, 0, 100, 0},
    {-100, 0, 101, 1},
    {-100, 0, 255, 155},
    {100, 0, 0, 100},
    {100, 0, 155, 255},
    // Contrast 100: a hard cut after brightness.
    {0, 100, 127, 0},
    {0, 100, 128, 255},
    {-100, 100, 227, 0},
    {-100, 100, 228, 255},
    {100, 100, 27, 0},
    {100, 100, 28, 255},
    // Contrast -100 flattens everything to 127 + B.
    {0, -100, 0, 127},
    {0, -100, 255, 127},
    {100, -100, 0, 227},
    {-100, -100, 255, 27},
    // Contrast 50: slope 2 around 127.5.
    {0, 50, 0, 0},
    {0, 50, 100, 72},
    {0, 50, 127, 126},
    {0, 50, 128, 128},
    {0, 50, 191, 254},
    {0, 50, 192, 255},
    {100, 50, 0, 72},
    {100, 50, 92, 255},  // brightness before contrast
    {-100, 50, 100, 0},
    {-100, 50, 227, 126},
    // Contrast -50: slope 1/2 before brightness.
    {0, -50, 0, 63},
    {0, -50, 127, 127},
    {0, -50, 128, 127},
    {0, -50, 255, 191},
    {20, -50, 0, 83},
    {20, -50, 255, 211},
    {100, -50, 255, 255},
    {-100, -50, 0, 0},
    {-100, -50, 255, 91},
    // Contrast 99: slope 1 / (1 - 0.99f), about 100.
    {0, 99, 126, 0},
    {0, 99, 127, 77},
    {0, 99, 128, 177},
    {0, 99, 129, 255},
    // Contrast -1: slope 0.99.
    {0, -1, 0, 1},
    {0, -1, 255, 253},
};

TEST(BrightContrast, TableValues) {
  for (const ToneCase& c : kToneCases) {
    SCOPED_TRACE(testing::Message() << "B=" << c.brightness << " C=" << c.contrast << " in=" << c.input);
    std::vector<unsigned char> picture = rampPicture();
    EXPECT_EQ(0, f_BrightContrastPS(picture.data(), kRampWidth, 1, kRampWidth * 3, c.brightness, c.contrast));
    EXPECT_EQ(c.expected, picture[c.input]);
  }
}

TEST(BrightContrast, AllChannelsOfEveryRowUseTheSameCurveAndPaddingStays) {
  // Width 3: 9 pixel bytes and 3 padding bytes per row, 2 rows.
  const int32_t width = 3, height = 2;
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  ASSERT_EQ(12u, stride);
  std::vector<unsigned char> picture(stride * height);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<unsigned char>(i * 7);
  const std::vector<unsigned char> before = picture;
  f_BrightContrastPS(picture.data(), width, height, width * 3, 50, 0);
  for (size_t i = 0; i < picture.size(); ++i) {
    SCOPED_TRACE(i);
    const bool padding = i % stride >= 9;
    const int expected = padding ? before[i] : std::min(before[i] + 50, 255);
    EXPECT_EQ(expected, picture[i]);
  }
}

TEST(BrightContrast, NeutralSettingsAndEmptyPicturesLeaveBytesAlone) {
  const std::vector<unsigned char> original = rampPicture();
  struct {
    int32_t width, height, brightness, contrast;
  } cases[] = {{kRampWidth, 1, 0, 0}, {0, 1, 50, 50}, {kRampWidth, 0, 50, 50}, {-5, 1, 50, 0}, {kRampWidth, -1, 0, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<unsigned char> picture = original;
    EXPECT_EQ(0, f_BrightContrastPS(picture.data(), c.width, c.height, 0, c.brightness, c.contrast));
    EXPECT_EQ(original, picture);
  }
}

// The curve written out per byte, apart from the library: brightness and
// contrast as single-precision steps, truncated toward zero, clamped.
int curveOf(int brightness, int contrast, int byte) {
  const auto clampInt = [](long v) { return static_cast<int>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  const auto truncClamp = [](float v) { return v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v)); };
  const float c = static_cast<float>(contrast) / 100.0f;
  if (contrast > 0) {
    const int h = clampInt(static_cast<long>(byte) + brightness);
    if (contrast >= 100) return h > 127 ? 255 : 0;
    const float slope = 1.0f / (1.0f - c);
    const float shifted = static_cast<float>(h) - 127.5f;
    const float scaled = shifted * slope;
    return truncClamp(scaled + 127.5f);
  }
  const float gain = 1.0f + c;
  const float shifted = static_cast<float>(byte) - 127.5f;
  const float scaled = shifted * gain;
  return clampInt(static_cast<long>(truncClamp(scaled + 127.5f)) + brightness);
}

// Every contrast from -100 to 100 with a spread of brightness values (and
// values beyond the options' range, which the clamps must absorb): each of
// the 256 byte values, placed at every offset of a 32-byte step and in the
// tail of a row, becomes the curve's value; the table says the same.
TEST(BrightContrast, EveryByteOfEverySettingFollowsTheCurve) {
  // 5 rows of 171 pixels (513 bytes, stride 516): every value at every
  // position modulo 32 in some row, rows with padding.
  const int32_t width = 171, height = 5;
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  std::vector<unsigned char> original(stride * height, 0x5C);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t i = 0; i < width * 3; ++i)
      original[y * stride + i] = static_cast<unsigned char>((i * 7 + y * 13) % 256);
  const int brightnesses[] = {-1000, -255, -100, -37, -1, 0, 1, 20, 64, 100, 255, 1000};
  int checked = 0;
  for (int contrast = -100; contrast <= 100; ++contrast)
    for (const int brightness : brightnesses) {
      if (brightness == 0 && contrast == 0) continue;
      unsigned char table[256];
      BuildBrightContrastTable(brightness, contrast, table);
      std::vector<unsigned char> picture = original;
      f_BrightContrastPS(picture.data(), width, height, width * 3, brightness, contrast);
      for (size_t i = 0; i < picture.size(); ++i) {
        const bool padding = i % stride >= static_cast<size_t>(width) * 3;
        const int expected = padding ? original[i] : curveOf(brightness, contrast, original[i]);
        if (picture[i] != expected || (!padding && table[original[i]] != expected)) {
          ADD_FAILURE() << "B=" << brightness << " C=" << contrast << " byte " << i << " (" << int(original[i])
                        << "): picture " << int(picture[i]) << ", table " << int(table[original[i]]) << ", expected "
                        << expected;
          return;
        }
        ++checked;
      }
    }
  EXPECT_EQ(200 * 12 + 11, checked / static_cast<int>(original.size()));
}

// Both ways of mapping bytes through a table (32 at a time where the
// processor allows, one by one) give table[byte] for every byte, at every
// start offset and length around the 32-byte steps, and touch nothing
// outside the run.
TEST(BrightContrast, ByteMappingInStepsAndOneByOneAgree) {
  std::mt19937 random(2312);
  unsigned char table[256];
  for (unsigned char& t : table) t = static_cast<unsigned char>(random());
  std::vector<unsigned char> source(400);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i < 256 ? 255 - i : random());
  for (const bool wide : {true, false})
    for (size_t offset = 0; offset < 33; offset += 1)
      for (const size_t count : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{63}, size_t{64},
                                 size_t{65}, size_t{256}, size_t{300}}) {
        SCOPED_TRACE(testing::Message() << (wide ? "wide" : "one by one") << " offset " << offset << " count "
                                        << count);
        std::vector<unsigned char> bytes = source;
        MapBytesThroughTableWith(wide, bytes.data() + offset, count, table);
        std::vector<unsigned char> expected = source;
        for (size_t i = offset; i < offset + count; ++i) expected[i] = table[source[i]];
        ASSERT_EQ(expected, bytes);
      }
}

}  // namespace
