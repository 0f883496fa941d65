/*
 * Runs the 8 x 8 and 16 x 16 ordered dithers through the same checks by way of the kMethods table.
 * The pattern tables are first compared with thresholds built by the Bayer recursion; packed
 * output is then checked by counting white dots per tile, by locating the tile origin and against
 * a fully computed reference page. The last test fixes what happens to the size, the output buffer
 * and the trace log when a call fails.
 */
#include "image/ordered_dither.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_test_support.h"

namespace {

using image_test::PackedBit;
using image_test::PagePicture;
using image_test::RefGray12;
using image_test::RefPack;
using image_test::RefThreshold16;
using image_test::RefThreshold8;
using image_test::TraceCapture;
using Bytes = std::vector<uint8_t>;
using Dither = bool (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);

// Ties a dither function to its tile side n and to the reference threshold for a page pixel, so
// one loop can test both methods.
struct Method {
  const char* name;
  Dither dither;
  int n;
  int (*threshold)(int, int);
};
const Method kMethods[] = {
    {"makeDitherBayer8", makeDitherBayer8, 8, RefThreshold8},
    {"makeDitherBayer16", makeDitherBayer16, 16, RefThreshold16},
};

TEST(BayerPatterns, FollowTheirRules) {
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y) {
      if (x < 8 && y < 8) {
        ASSERT_EQ(BAYER_PATTERN_8X8[x][y], RefThreshold8(x, y)) << x << "," << y;
      }
      // The table is indexed column first. Index values from 128 up are lowered by one, so 128
      // becomes 127 and the largest threshold is 254; the first row below shows this as 127, 159,
      // 135 and so on.
      ASSERT_EQ(BAYER_PATTERN_16X16[x][y], RefThreshold16(x, y)) << x << "," << y;
    }
  // Seen on the page, the first row of the 16 x 16 pattern.
  const int firstRow[16] = {0, 127, 32, 159, 8, 135, 40, 167, 2, 129, 34, 161, 10, 137, 42, 169};
  for (int x = 0; x < 16; ++x) EXPECT_EQ(BAYER_PATTERN_16X16[x][0], firstRow[x]);
}

// Dithers a uniform gray page and returns the packed picture.
Bytes DitherUniform(const Method& m, int32_t width, int32_t height, uint8_t gray) {
  const PagePicture p = image_test::UniformGray(width, height, gray);
  const int32_t step = (width + 31) / 32 * 4;
  Bytes out(static_cast<size_t>(step * height));
  int32_t size = step * height;
  image_test::CaptureLog();
  // The size goes in as the room in the output and comes back as the packed byte count. Log lines
  // are captured only to keep them out of the test output.
  EXPECT_TRUE(m.dither(width, height, 0, p.data(), 12, out.data(), &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(size, step * height);
  return out;
}

// A dot is white when gray >= threshold, so the count is the number of thresholds at or below the
// gray value. In the 8 x 8 tile these are 0, 4, ... 252: gray 127 meets 0 to 124, which is 32
// dots, and 252 meets all 64. In the 16 x 16 tile 127 occurs twice, so gray 127 gives 129 dots.
TEST(OrderedDither, WhitePixelsPerTile) {
  const struct {
    int n;
    uint8_t gray;
    int white;
  } cases[] = {
      {8, 0, 1},  {8, 127, 32},   {8, 128, 33},   {8, 251, 63},   {8, 252, 64},   {8, 254, 64},   {8, 255, 64},
      {16, 0, 1}, {16, 127, 129}, {16, 128, 130}, {16, 253, 255}, {16, 254, 256}, {16, 255, 256},
  };
  for (const auto& c : cases) {
    const Method& m = c.n == 8 ? kMethods[0] : kMethods[1];
    SCOPED_TRACE(::testing::Message() << m.name << " gray " << int{c.gray});
    // Two tiles each way plus a partial tile to the right.
    const int32_t width = 2 * c.n + 3, height = 2 * c.n;
    const Bytes out = DitherUniform(m, width, height, c.gray);
    for (int tx = 0; tx < 2; ++tx)
      for (int ty = 0; ty < 2; ++ty) {
        int white = 0;
        for (int x = 0; x < c.n; ++x)
          for (int y = 0; y < c.n; ++y) white += PackedBit(out, width, tx * c.n + x, ty * c.n + y);
        EXPECT_EQ(white, c.white) << "tile " << tx << "," << ty;
      }
  }
}

// Gray 0 meets only the threshold 0 in the tile's corner, so the single white dot per tile marks
// where each tile starts, partial tiles included.
TEST(OrderedDither, PatternIsAnchoredAtTheTopLeft) {
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    const int32_t width = 3 * m.n + 5, height = 2 * m.n + 3;
    const Bytes out = DitherUniform(m, width, height, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(PackedBit(out, width, x, y), x % m.n == 0 && y % m.n == 0) << x << "," << y;
  }
}

TEST(OrderedDither, GoldenVariedPictureWithBlankRows) {
  for (const Method& m : kMethods) {
    for (int32_t width : {37, 5}) {
      SCOPED_TRACE(::testing::Message() << m.name << " width " << width);
      const PagePicture p = image_test::VariedPicture(width, 21, 42);
      const int32_t height0 = 5, rows = 26;
      // Filled with white first, so the five blank rows after the picture need no further work.
      Bytes gray(static_cast<size_t>(width * rows), 255);
      for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* px = p.Pixel(x, y);
          gray[static_cast<size_t>(y * width + x)] = RefGray12(px[0], px[1], px[2]) >= m.threshold(x, y) ? 255 : 0;
        }
      const int32_t step = (width + 31) / 32 * 4;
      Bytes out(static_cast<size_t>(step * rows));
      int32_t size = step * rows;
      // A new capture for each run starts with an empty trace file, so the exact comparison below
      // sees this call alone.
      TraceCapture trace;
      image_test::CaptureLog();
      ASSERT_TRUE(m.dither(width, 21, height0, p.data(), 12, out.data(), &size));
      image_test::GetCapturedLog();
      EXPECT_EQ(size, step * rows);
      EXPECT_EQ(out, RefPack(gray, width, rows));
      EXPECT_EQ(trace.Text(),
                std::string(m.name) + ":CreatDataBin sucess DataBinSize==" + std::to_string(step * rows) + "\r\n");
    }
  }
}

TEST(OrderedDither, Failures) {
  const PagePicture p = image_test::UniformGray(3, 2, 9);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    TraceCapture trace;
    // Three rows of 4 packed bytes, the blank row included; the fill value shows whether a refused
    // call wrote anything.
    Bytes out(12, 0x21);
    int32_t size = 12;
    EXPECT_FALSE(m.dither(3, 2, 1, nullptr, 12, out.data(), &size));
    EXPECT_EQ(size, 0);
    size = 12;
    EXPECT_FALSE(m.dither(3, 2, 1, p.data(), 12, nullptr, &size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(trace.Text(), "");

    // A size without the blank rows: packing refuses, the size becomes 0.
    size = 8;
    image_test::CaptureLog();
    EXPECT_FALSE(m.dither(3, 2, 1, p.data(), 12, out.data(), &size));
    image_test::GetCapturedLog();
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out, Bytes(12, 0x21));
    EXPECT_EQ(trace.Text(), std::string(m.name) + ":CreatDataBin failed \r\n");

    // An impossible work picture.
    size = 12;
    // 65536 * 65536 is 2^32, which a 32-bit size cannot hold.
    EXPECT_FALSE(m.dither(65536, 65536, 0, p.data(), 12, out.data(), &size));
    EXPECT_EQ(size, 0);
    // The capture spans the whole loop body, so the line from the refused packing is still in
    // front.
    EXPECT_EQ(trace.Text(), std::string(m.name) + ":CreatDataBin failed \r\n" + m.name + " GrayData==NULL\r\n");
  }
}

}  // namespace
