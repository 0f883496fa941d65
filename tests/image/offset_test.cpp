/*
 * Checks the in-place page shift f_XYOfffset against a slow model that looks every target pixel up
 * in an untouched copy. Seeded pages without pure white go through both, and whole buffers are
 * compared, so padding counts too. The later tests do without the model: they pin the direction of
 * each axis, the white fill and the calls that must change nothing.
 */
#include "image/offset.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "image/bitmap_pack.h"

namespace {

struct Picture {
  int32_t width, height;
  size_t stride;
  std::vector<unsigned char> bytes;

  const unsigned char* pixel(int32_t x, int32_t y) const { return &bytes[y * stride + 3 * x]; }
};

// Distinct-looking pixels from a fixed seed; padding bytes 0xA5.
Picture makePicture(int32_t width, int32_t height) {
  Picture p{width, height, static_cast<size_t>(PagePictureStride(width)), {}};
  // The marker value reveals a shift that writes past the last pixel of a row into its padding.
  p.bytes.assign(p.stride * height, 0xA5);
  std::mt19937 random(12345);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * 3; ++x)
      p.bytes[y * p.stride + x] = static_cast<unsigned char>(random() % 255);  // never 255
  return p;
}

// Straightforward model: a full copy, then every pixel looked up in it.
Picture referenceShift(const Picture& in, int64_t dx, int64_t dy) {
  // Starting from a copy keeps the padding of the input, which the shift has to leave alone.
  Picture out = in;
  for (int32_t y = 0; y < in.height; ++y)
    for (int32_t x = 0; x < in.width; ++x) {
      // 64-bit math keeps the extreme cases defined: with dx = INT_MIN, x - dx at x = 0 is
      // 2147483648, one more than int32_t holds. With dx = 2 and dy = 1, target (2, 0) reads
      // source (0, 1), while target (0, 0) would read column -2 and turns white.
      const int64_t sx = x - dx, sy = y + dy;
      for (int c = 0; c < 3; ++c)
        out.bytes[y * in.stride + 3 * x + c] =
            (sx >= 0 && sx < in.width && sy >= 0 && sy < in.height) ? in.pixel(sx, sy)[c] : 255;
    }
  return out;
}

struct OffsetCase {
  int32_t width, height, dx, dy;
};

// The 7 x 4 page probes the edge: a shift of (6, 3) keeps a single pixel, while 7 columns or 4
// rows keep none.
const OffsetCase kOffsetCases[] = {
    {100, 30, 24, 0},   {100, 30, -24, 0},  {100, 30, 0, 24},   {100, 30, 0, -24}, {5, 3, 2, 1},
    {5, 3, -2, -1},     {7, 4, 3, -2},      {7, 4, -3, 2},      {7, 4, 6, 3},      {7, 4, 7, 0},
    {7, 4, -7, 0},      {7, 4, 0, 4},       {7, 4, 0, -4},      {7, 40, 0, -2400}, {3, 5, INT_MIN, 1},
    {3, 5, INT_MAX, 0}, {3, 5, 1, INT_MIN}, {3, 5, 0, INT_MAX}, {1, 1, 1, 0},      {2, 2, -1, -1},
};

TEST(PositionOffset, MatchesCopyModel) {
  for (const OffsetCase& c : kOffsetCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " dx=" << c.dx << " dy=" << c.dy);
    Picture picture = makePicture(c.width, c.height);
    const Picture expected = referenceShift(picture, c.dx, c.dy);
    // The fourth argument is the unpadded row length, 21 for width 7, though the rows lie 24 bytes
    // apart; the result must still follow the padded layout.
    EXPECT_EQ(0, f_XYOfffset(picture.bytes.data(), c.width, c.height, c.width * 3, c.dx, c.dy));
    EXPECT_EQ(expected.bytes, picture.bytes);
  }
}

bool isWhite(const unsigned char* pixel) { return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255; }

bool samePixel(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

TEST(PositionOffset, PositiveDxMovesRightAndWhitensTheLeftColumns) {
  const Picture before = makePicture(100, 3);
  Picture after = before;
  f_XYOfffset(after.bytes.data(), 100, 3, 300, 24, 0);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 24; ++x) EXPECT_TRUE(isWhite(after.pixel(x, y))) << x;
    EXPECT_TRUE(samePixel(before.pixel(0, y), after.pixel(24, y)));
    // Old column 99 - 24 = 75 is the last one kept; columns 76 to 99 fall off the right edge.
    EXPECT_TRUE(samePixel(before.pixel(75, y), after.pixel(99, y)));
  }
}

TEST(PositionOffset, NegativeDxMovesLeftAndWhitensTheRightColumns) {
  const Picture before = makePicture(100, 2);
  Picture after = before;
  f_XYOfffset(after.bytes.data(), 100, 2, 300, -24, 0);
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_TRUE(samePixel(before.pixel(24, y), after.pixel(0, y)));
    for (int32_t x = 76; x < 100; ++x) EXPECT_TRUE(isWhite(after.pixel(x, y))) << x;
  }
}

TEST(PositionOffset, PositiveDyMovesTowardRowZeroAndWhitensTheLastRows) {
  const Picture before = makePicture(4, 30);
  Picture after = before;
  f_XYOfffset(after.bytes.data(), 4, 30, 12, 0, 24);
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_TRUE(samePixel(before.pixel(x, 24), after.pixel(x, 0)));
    for (int32_t y = 6; y < 30; ++y) EXPECT_TRUE(isWhite(after.pixel(x, y))) << y;
  }
}

TEST(PositionOffset, LargeNegativeDyWhitensThePictureButNotThePadding) {
  Picture picture = makePicture(7, 40);  // stride 24: 21 pixel bytes, 3 padding
  f_XYOfffset(picture.bytes.data(), 7, 40, 21, 0, -2400);
  for (size_t i = 0; i < picture.bytes.size(); ++i)
    EXPECT_EQ(i % picture.stride < 21 ? 255 : 0xA5, picture.bytes[i]) << i;
}

TEST(PositionOffset, NoShiftOrEmptyPictureIsUntouched) {
  const Picture original = makePicture(5, 3);
  // The buffer stays 5 x 3 throughout; only the dimensions told to the function become zero or
  // negative, and the call must still return 0.
  const OffsetCase cases[] = {{5, 3, 0, 0}, {0, 3, 4, 4}, {5, 0, 4, 4}, {-5, 3, 1, 0}};
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Picture picture = original;
    EXPECT_EQ(0, f_XYOfffset(picture.bytes.data(), c.width, c.height, 0, c.dx, c.dy));
    EXPECT_EQ(original.bytes, picture.bytes);
  }
}

}  // namespace
