/*
 * Checks two separate scalers for pictures of 3-byte pixels. The first tests drive f_Zoom, which
 * scales by factors and returns a buffer with rows padded to 4 bytes, and they capture the log
 * around each call; the functions that compute factors follow. The later tests feed RowScaler one
 * input row at a time and compare its output with a whole-picture reference, then check the height
 * and orientation scaleToWidth produces. The two scalers place and round their samples
 * differently, so expected values cannot be carried from one to the other.
 */
#include "image/scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image_test_support.h"

namespace {

using image_test::PagePicture;

// Owns what f_Zoom returns.
struct Zoomed {
  unsigned char* data = nullptr;
  // These start at -1 so that the zeros expected after a refusal show that f_Zoom wrote them.
  int w = -1, h = -1, rowBytes = -1;
  ~Zoomed() { std::free(data); }
  const unsigned char* Pixel(int x, int y) const {
    // Rounds the row up to a multiple of 4: 5 pixels take 15 bytes and a stride of 16. The
    // rowBytes value cannot be used to step between rows, because it leaves out the fill.
    const int stride = (w * 3 + 3) / 4 * 4;
    return data + y * stride + 3 * x;
  }
};

void Zoom(const PagePicture& src, float fx, float fy, int bilinear, Zoomed* out) {
  image_test::CaptureLog();
  // The fourth argument, where f_Rotate takes the stride, gets an arbitrary number here and 0 in
  // other tests. The pixels must come out right all the same, so f_Zoom has to derive the source
  // row length from the width.
  out->data = f_Zoom(src.data(), src.width, src.height, 12345, &out->w, &out->h, fx, fy, &out->rowBytes, bilinear);
  image_test::GetCapturedLog();
}

// Every pixel gets its own bytes, different per channel.
PagePicture Numbered(int w, int h) {
  // Pixel (4, 2) gets 24, 124 and 176. Values are unique per channel only while w is at most 10,
  // and the second channel fits a byte only while 10 * y + x is at most 155.
  PagePicture p(w, h, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.Set(x, y, static_cast<uint8_t>(10 * y + x), static_cast<uint8_t>(100 + 10 * y + x),
            static_cast<uint8_t>(200 - 10 * y - x));
  return p;
}

// Reads through both pointers unchecked, so callers first assert that f_Zoom returned a buffer.
void ExpectPixel(const unsigned char* got, const uint8_t* want) {
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_EQ(got[2], want[2]);
}

TEST(Scale, FactorOneNearestCopiesPixelsAndZeroesRowFill) {
  const PagePicture src = Numbered(5, 3);  // 15 pixel bytes, 1 fill byte per row
  Zoomed z;
  Zoom(src, 1.0f, 1.0f, 0, &z);
  ASSERT_NE(z.data, nullptr);
  EXPECT_EQ(z.w, 5);
  EXPECT_EQ(z.h, 3);
  EXPECT_EQ(z.rowBytes, 15);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) ExpectPixel(z.Pixel(x, y), src.Pixel(x, y));
    // Fill bytes must be written too, otherwise the output would carry whatever the allocation
    // held.
    EXPECT_EQ(z.data[y * 16 + 15], 0) << "fill byte of row " << y;
  }
}

// New column j takes source column j * W / w in integer division, where w is the truncated new
// width. Halving 4 columns gives w = 2 and columns 0 and 2.
TEST(Scale, NearestNeighbourColumnMaps) {
  struct Case {
    float fx;
    int W;
    std::vector<int> columns;  // source column of each new column
    int rowBytes;
    // The logged width counts the fill bytes that rowBytes leaves out: 6 columns are 18 bytes in
    // rowBytes and 20 in the log.
    const char* actualWidthLine;
  };
  const Case cases[] = {
      {2.0f, 3, {0, 0, 1, 1, 2, 2}, 18, "actualWidth=20."},
      {0.5f, 4, {0, 2}, 6, "actualWidth=8."},
      // 1.5 x 5 = 7.5 truncates to 7 columns; (j x 5) / 7.
      {1.5f, 5, {0, 0, 1, 2, 2, 3, 4}, 21, "actualWidth=24."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fx " << c.fx << " W " << c.W);
    const PagePicture src = Numbered(c.W, 2);
    image_test::CaptureLog();
    int w = 0, h = 0, rowBytes = 0;
    unsigned char* data = f_Zoom(src.data(), c.W, 2, 0, &w, &h, c.fx, 1.0f, &rowBytes, 0);
    const std::string err = image_test::GetCapturedLog();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, static_cast<int>(c.columns.size()));
    EXPECT_EQ(h, 2);
    EXPECT_EQ(rowBytes, c.rowBytes);
    EXPECT_NE(err.find(c.actualWidthLine), std::string::npos) << err;
    const int stride = (w * 3 + 3) / 4 * 4;
    for (int y = 0; y < 2; ++y)
      for (int j = 0; j < w; ++j) ExpectPixel(data + y * stride + 3 * j, src.Pixel(c.columns[j], y));
    std::free(data);
  }
}

TEST(Scale, DebugLinesReportSizesAndBothRowLengths) {
  const PagePicture src = Numbered(5, 4);
  image_test::CaptureLog();
  int w = 0, h = 0, rowBytes = 0;
  unsigned char* data = f_Zoom(src.data(), 5, 4, 0, &w, &h, 1.5f, 0.5f, &rowBytes, 1);
  const std::string err = image_test::GetCapturedLog();
  std::free(data);
  // The whole text is compared, so wording and order count. actualWidth is the padded new row, 7 *
  // 3 = 21 raised to 24; rasterWidth is the padded source row, 5 * 3 = 15 raised to 16, although 0
  // was passed for it.
  EXPECT_EQ(err,
            "DEBUG: f_Zoom -- w = 7,h = 2.\n"
            "DEBUG: f_Zoom -- actualWidth=24.\n"
            "DEBUG: f_Zoom -- rasterWidth=16.\n");
}

TEST(Scale, BilinearInterpolatesBetweenNeighbours) {
  PagePicture src = Numbered(4, 4);
  // Each channel of these two neighbours has an odd sum, so the midpoint ends in .5 and truncating
  // gives a different byte from rounding up.
  src.Set(1, 1, 10, 101, 255);
  src.Set(2, 1, 21, 0, 254);
  Zoomed z;
  Zoom(src, 2.0f, 2.0f, 1, &z);
  ASSERT_NE(z.data, nullptr);
  ASSERT_EQ(z.w, 8);
  ASSERT_EQ(z.h, 8);
  // New (3, 2) samples source (1.5, 1.0): half of (1, 1) and half of (2, 1),
  // truncated: 15.5 -> 15, 50.5 -> 50, 254.5 -> 254.
  const uint8_t want[3] = {15, 50, 254};
  ExpectPixel(z.Pixel(3, 2), want);
}

// Source positions are held between 1 and side - 2, here 1 to 2 in both directions. Even at factor
// 1 the bilinear method is therefore no plain copy: column 0 shows column 1, and column 3 shows
// column 2.
TEST(Scale, BilinearClampsPositionsAwayFromTheEdges) {
  const PagePicture src = Numbered(4, 4);
  Zoomed z;
  Zoom(src, 1.0f, 1.0f, 1, &z);
  ASSERT_NE(z.data, nullptr);
  ExpectPixel(z.Pixel(0, 0), src.Pixel(1, 1));
  ExpectPixel(z.Pixel(1, 1), src.Pixel(1, 1));
  ExpectPixel(z.Pixel(3, 3), src.Pixel(2, 2));
  ExpectPixel(z.Pixel(2, 1), src.Pixel(2, 1));
}

// Source buffers sized exactly, so a read past the last column or row is
// caught by the address sanitizer build.
TEST(Scale, BilinearOnOnePixelWideOrHighSourceStaysInside) {
  struct Case {
    int W, H;
  };
  // With a side of 1 or 2 the lower limit of 1 lies above side - 2, so the clamping seen on the 4
  // x 4 picture has no valid range and these sizes need their own check.
  for (const Case c : {Case{1, 3}, Case{3, 1}, Case{1, 1}, Case{2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    // The buffer includes the row fill f_Zoom counts on: a 1 x 3 source needs 3 rows of 4 bytes,
    // not 9 bytes.
    const int stride = (c.W * 3 + 3) / 4 * 4;
    std::vector<unsigned char> src(static_cast<size_t>(stride * c.H), 77);
    int w = 0, h = 0, rowBytes = 0;
    image_test::CaptureLog();
    unsigned char* data = f_Zoom(src.data(), c.W, c.H, 0, &w, &h, 3.0f, 3.0f, &rowBytes, 1);
    image_test::GetCapturedLog();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 3 * c.W);
    EXPECT_EQ(h, 3 * c.H);
    const int newStride = (w * 3 + 3) / 4 * 4;
    // Here x counts bytes, not pixels, and stops before the row fill.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) EXPECT_EQ(data[y * newStride + x], 77) << x << "," << y;
    std::free(data);
  }
}

TEST(Scale, ZeroAndInvalidSizes) {
  const PagePicture src = Numbered(4, 4);
  {
    SCOPED_TRACE("zero factors: an empty picture");
    Zoomed z;
    Zoom(src, 0.0f, 0.0f, 1, &z);
    // An empty picture still has a buffer, which is how a caller tells it from a refusal, as the
    // sizes are 0 in both cases.
    EXPECT_NE(z.data, nullptr);
    EXPECT_EQ(z.w, 0);
    EXPECT_EQ(z.h, 0);
    EXPECT_EQ(z.rowBytes, 0);
  }
  struct Case {
    const char* what;
    float fx, fy;
  };
  // The first two would give sizes of -4 and -8. In the last, 4 * 3.0e8 = 1.2e9 columns still fit
  // an int, but their 3.6e9 bytes per row do not.
  const Case refused[] = {
      {"negative factor", -1.0f, 1.0f},
      {"negative vertical factor", 1.0f, -2.0f},
      {"width beyond 32-bit row lengths", 3.0e8f, 1.0f},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Zoomed z;
    Zoom(src, c.fx, c.fy, 0, &z);
    EXPECT_EQ(z.data, nullptr);
    EXPECT_EQ(z.w, 0);
    EXPECT_EQ(z.h, 0);
    EXPECT_EQ(z.rowBytes, 0);
  }
}

bool HugeAllocationsFail() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;  // the sanitizers' allocators report instead of failing
#else
  std::ifstream in("/proc/sys/vm/overcommit_memory");
  // Stays -1 if the file cannot be opened, which makes the function answer false and the test
  // skip.
  int mode = -1;
  in >> mode;
  // On Linux, mode 0 refuses obvious excess and mode 2 keeps strict account, while mode 1 grants
  // any request.
  return mode == 0 || mode == 2;
#endif
}

// A row of 2^21 * 3 = 6291456 bytes fits 32 bits, so the request is not refused for its row length
// and gets as far as the allocation.
TEST(Scale, FailedAllocationReturnsNoPictureAndNoSizes) {
  if (!HugeAllocationsFail()) GTEST_SKIP() << "huge allocations may succeed here";
  const PagePicture src = Numbered(2, 2);
  Zoomed z;
  // 2^21 x 2^21 pixels: about 13 TB.
  Zoom(src, 1048576.0f, 1048576.0f, 0, &z);
  EXPECT_EQ(z.data, nullptr);
  EXPECT_EQ(z.w, 0);
  EXPECT_EQ(z.h, 0);
  EXPECT_EQ(z.rowBytes, 0);
}

// The factor is target / source. Rounding down keeps the result within the target: 576 * 0.66 is
// 380, where 0.67 would give 385 and exceed 384.
TEST(ScaleFactors, RoundDownToHundredths) {
  EXPECT_EQ(XzoomFactor(576, 384), 0.66f);
  EXPECT_EQ(YzoomFactor(576, 384), 0.66f);
  EXPECT_EQ(XzoomFactor(384, 576), 1.5f);
  EXPECT_EQ(XzoomFactor(3, 1), 0.33f);
}

// One factor for both directions keeps the proportions. A factor of 0 is passed on as it is, and
// f_Zoom turns it into an empty picture.
TEST(ScaleFactors, ZoomFactorStoresTheSmallerInBoth) {
  struct Case {
    int width, height;
    float expected;
  };
  const Case cases[] = {
      {576, 1000, 0.82f},  // fx 2.88, fy 0.82
      {1661, 176, 0.0f},   // fx 1.0, fy 0.0
      {3322, 1000, 0.5f},  // fx 0.5, fy 0.82
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // Starting values no case expects, so that a pointer left unwritten shows.
    float fx = -1.0f, fy = -1.0f;
    EXPECT_EQ(zoomFactor(c.width, c.height, &fx, &fy), 0);
    EXPECT_EQ(fx, c.expected);
    EXPECT_EQ(fy, c.expected);
  }
}

// --- The printer application's scaler: to a size, pixel centres onto pixel centres

// The whole-picture bilinear scaling the application used before it
// scaled row by row: the reference the scaler must match byte for byte.
RgbPicture referenceScale(const RgbPicture& picture, int width, int height) {
  RgbPicture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height * 3);
  // An equal size is copied without any interpolation.
  if (width == picture.width && height == picture.height) {
    out.pixels = picture.pixels;
    return out;
  }
  const double sx = static_cast<double>(picture.width) / out.width;
  const double sy = static_cast<double>(picture.height) / out.height;
  const size_t inRow = 3 * static_cast<size_t>(picture.width);
  for (int y = 0; y < out.height; ++y) {
    // Maps the centre of the output pixel to source coordinates. Doubling makes sy 0.5, so row 0
    // falls at -0.25 and row 1 at 0.25, which is three quarters of source row 0 and one quarter of
    // row 1.
    double fy = (y + 0.5) * sy - 0.5;
    // A negative position would give a negative weight and extrapolate beyond the picture, so the
    // first row is used unblended.
    if (fy < 0) fy = 0;
    const int y0 = static_cast<int>(fy);
    // At the last row both neighbours are the same row, which also makes a picture of one row
    // work.
    const int y1 = y0 + 1 < picture.height ? y0 + 1 : y0;
    const double wy = fy - y0;
    unsigned char* o = out.pixels.data() + static_cast<size_t>(y) * out.width * 3;
    for (int x = 0; x < out.width; ++x) {
      double fx = (x + 0.5) * sx - 0.5;
      if (fx < 0) fx = 0;
      const int x0 = static_cast<int>(fx);
      const int x1 = x0 + 1 < picture.width ? x0 + 1 : x0;
      const double wx = fx - x0;
      for (int c = 0; c < 3; ++c) {
        const double a = picture.pixels[y0 * inRow + 3 * x0 + c], b = picture.pixels[y0 * inRow + 3 * x1 + c];
        const double d = picture.pixels[y1 * inRow + 3 * x0 + c], e = picture.pixels[y1 * inRow + 3 * x1 + c];
        const double v = (a * (1 - wx) + b * wx) * (1 - wy) + (d * (1 - wx) + e * wx) * wy;
        // Adding 0.5 rounds to nearest, unlike the truncation in f_Zoom. The weights lie between 0
        // and 1, so v is at most 255 and the sum still converts to 255.
        o[3 * x + c] = static_cast<unsigned char>(v + 0.5);
      }
    }
  }
  return out;
}

// The fixed seed gives the same noise on every run. Unsigned arithmetic makes the overflow wrap by
// definition, and bits 16 to 23 are taken because the lowest bits of such a generator repeat after
// short cycles.
RgbPicture noisePicture(int width, int height) {
  RgbPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height * 3);
  unsigned state = 12345;
  for (unsigned char& v : p.pixels) {
    state = state * 1103515245u + 12345u;
    v = static_cast<unsigned char>(state >> 16);
  }
  return p;
}

TEST(RowScaler, MatchesWholePictureScalingByteForByte) {
  struct Case {
    int inW, inH, outW, outH;
  } cases[] = {
      {40, 20, 80, 40},                             // up
      {406, 203, 576, 288}, {1000, 777, 576, 448},  // down, rows skipped
      {7, 3, 576, 247},     {5, 1, 576, 115},       // a single input row
      {576, 1, 576, 1},                             // the same size: copied
      {3, 9000, 384, 9},                            // tall, many rows dropped
      {50, 2, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inW) + "x" + std::to_string(c.inH) + " -> " + std::to_string(c.outW) + "x" +
                 std::to_string(c.outH));
    const RgbPicture in = noisePicture(c.inW, c.inH);
    std::vector<unsigned char> out(static_cast<size_t>(c.outW) * c.outH * 3, 0xEE);
    // The scaler writes into out while rows arrive, so the buffer must already have its full size
    // and outlive the scaler.
    RowScaler scaler(c.inW, c.inH, c.outW, c.outH, out.data());
    // Rows go in from top to bottom, including those the scaling skips. The picture must be
    // complete after the last one, as no finishing call follows.
    for (int y = 0; y < c.inH; ++y) scaler.addRow(in.pixels.data() + static_cast<size_t>(y) * c.inW * 3);
    EXPECT_EQ(out, referenceScale(in, c.outW, c.outH).pixels);
  }
}

// The height is h * width / w rounded to nearest, but at least 1: 10 * 384 / 1000 = 3.84 gives 4,
// and 576 / 3000 = 0.19 is raised to 1.
TEST(ScaleToWidth, KeepsProportionsAndNeverTurns) {
  struct Case {
    int w, h, width, outH;
  } cases[] = {
      {406, 203, 576, 288},   // landscape logo: upright, across the paper
      {203, 406, 576, 1152},  // portrait
      {1000, 10, 384, 4},    {10, 1, 576, 58}, {576, 100, 576, 100}, {3000, 1, 576, 1},  // never less than one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    RgbPicture in;
    in.width = c.w;
    in.height = c.h;
    in.pixels.assign(static_cast<size_t>(c.w) * c.h * 3, 128);
    const RgbPicture out = scaleToWidth(in, c.width);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.outH);
    ASSERT_EQ(out.pixels.size(), static_cast<size_t>(out.width) * out.height * 3);
    for (unsigned char v : out.pixels) ASSERT_EQ(v, 128);  // a flat picture stays flat
  }
}

TEST(ScaleToWidth, ALandmarkStaysInItsCorner) {
  RgbPicture in;
  in.width = 40;
  in.height = 20;
  in.pixels.assign(40 * 20 * 3, 255);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) std::memset(in.pixels.data() + (y * 40 + x) * 3, 0, 3);  // top-left block
  const RgbPicture out = scaleToWidth(in, 80);
  // The pixel offsets below rely on this height, so a wrong one ends the test here.
  ASSERT_EQ(out.height, 40);
  // Doubled, the block covers about 10 x 10 pixels. Output (2, 2) samples source 0.75, between two
  // black pixels, so it is exactly 0.
  EXPECT_EQ(out.pixels[(2 * 80 + 2) * 3], 0);      // inside the block
  EXPECT_EQ(out.pixels[(30 * 80 + 70) * 3], 255);  // far corner
  EXPECT_EQ(out.pixels[(2 * 80 + 70) * 3], 255);   // top right: not turned
}

}  // namespace
