/*
 * Checks two error-diffusion binarizers pixel by pixel against reference models and hand-worked
 * pictures. Binarize runs a routine into packed rows, and Unpack spreads those to one byte per
 * pixel, 0 or 255, the form the models return, so whole vectors can be compared. One model uses a
 * single Otsu threshold and gathers errors from neighbours; the other draws a fresh threshold for
 * each border pixel, which makes the order of visits part of the result. The last test puts both
 * routines through the same failure table and checks return value and size, and mostly the traced
 * text too.
 */
#include "image/floyd_steinberg_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/bitmap_pack.h"
#include "image/otsu.h"
#include "image_test_support.h"

namespace {

using image_test::PackedBit;
using image_test::PagePicture;

using Routine = bool (*)(int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);

std::vector<uint8_t> Binarize(Routine routine, const PagePicture& p) {
  int32_t size = WitsStep(p.width) * p.height;
  // At least one byte is allocated, so data() still points at storage for a picture without rows.
  // The 0x5A fill means bytes the routine leaves unwritten do not pass for a cleared buffer.
  std::vector<uint8_t> bin(static_cast<size_t>(std::max(size, 1)), 0x5A);
  image_test::CaptureLog();
  // size goes in as the capacity and must come back unchanged on success.
  EXPECT_TRUE(routine(p.width, p.height, p.data(), 12, bin.data(), &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(size, WitsStep(p.width) * p.height);
  return bin;
}

// Channels rising at different rates, any width.
PagePicture Ramps(int w, int h, uint32_t seed) {
  PagePicture p(w, h);
  // The casts keep the low 8 bits, so the ramps wrap around: 37 * 7 = 259 is stored as 3 when x
  // and seed are 0. The unsigned seed makes the third sum wrap modulo 2^32, which leaves its low
  // byte correct even below zero.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.Set(x, y, static_cast<uint8_t>(37 * y + 11 * x + seed), static_cast<uint8_t>(90 + 13 * y + 29 * x),
            static_cast<uint8_t>(200 - 5 * y + 3 * x * seed));
  return p;
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& bin, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y * w + x)] = PackedBit(bin, w, x, y) ? 255 : 0;
  return out;
}

// --- ErrorDiffusionFloydSteinberg ---------------------------------------

// Model that gathers, for each pixel in raster order, the truncated shares
// of the pixels that send to it: 7 from the left, 1, 5, 3 from the row above
// (left, above, right). Row 0 and column 0 receive nothing. Gray code 12
// with byte 0 in the blue-weight position.
std::vector<uint8_t> ReferenceIntegerDiffusion(const PagePicture& p) {
  const int w = p.width, h = p.height;
  const int T = MonochromeConvertOtsu(w, h, p.data(), 12);
  // Holds value minus output for each decided pixel. Raster order ensures the left neighbour and
  // the row above are filled in before they are read.
  std::vector<int> err(static_cast<size_t>(w * h));
  std::vector<uint8_t> out(static_cast<size_t>(w * h));
  auto e = [&](int x, int y) { return err[static_cast<size_t>(y * w + x)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* q = p.Pixel(x, y);
      int v = image_test::RefGray12(q[0], q[1], q[2]);
      // Pixels in row 0 and column 0 skip the gathering but still record their own error below, so
      // they do send to others.
      if (x >= 1 && y >= 1) {
        // Each share is cut toward zero separately, so the shares may not add up to the whole
        // error: -155 in all four senders gives -67 - 9 - 48 - 29 = -153.
        v += static_cast<int>(7 * e(x - 1, y) / 16.0);
        v += static_cast<int>(1 * e(x - 1, y - 1) / 16.0);
        v += static_cast<int>(5 * e(x, y - 1) / 16.0);
        if (x + 1 < w) v += static_cast<int>(3 * e(x + 1, y - 1) / 16.0);
      }
      // The comparison is strict: a value equal to the threshold turns black.
      const int o = v > T ? 255 : 0;
      out[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(o);
      err[static_cast<size_t>(y * w + x)] = v - o;
    }
  return out;
}

TEST(ErrorDiffusionFloydSteinberg, UniformThreeByTwoByHand) {
  // Uniform 100: threshold 0, every error starts at -155. Pixel (1, 1) gets
  // -9 - 48 - 29 - 67 = -153: value -53, black, and passes trunc(7 x -53 / 16)
  // = -23 to (2, 1), whose value 100 - 9 - 48 - 23 = 20 is white.
  const PagePicture p = image_test::UniformGray(3, 2, 100);
  // Row by row, the single 0 is pixel (1, 1). Pixel (0, 1) lies in column 0, receives nothing and
  // stays at 100, above the threshold 0.
  EXPECT_EQ(Unpack(Binarize(ErrorDiffusionFloydSteinberg, p), 3, 2),
            (std::vector<uint8_t>{255, 255, 255, 255, 0, 255}));
}

TEST(ErrorDiffusionFloydSteinberg, OneRowIsThresholdedPixelByPixel) {
  const PagePicture p = image_test::VariedPicture(40, 1, 5);
  const int T = MonochromeConvertOtsu(p.width, 1, p.data(), 12);
  const std::vector<uint8_t> got = Unpack(Binarize(ErrorDiffusionFloydSteinberg, p), 40, 1);
  for (int x = 0; x < 40; ++x) {
    const uint8_t* q = p.Pixel(x, 0);
    EXPECT_EQ(got[x], image_test::RefGray12(q[0], q[1], q[2]) > T ? 255 : 0) << x;
  }
}

TEST(ErrorDiffusionFloydSteinberg, MatchesTheGatheringModel) {
  struct Case {
    int w, h;
    uint32_t seed;
  };
  // Width 2 has no sender above right for its receiving column, and width 1 has no receiving pixel
  // at all.
  for (const Case c : {Case{17, 12, 1}, Case{2, 9, 2}, Case{33, 3, 3}, Case{1, 5, 4}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const PagePicture p = Ramps(c.w, c.h, c.seed);
    EXPECT_EQ(Unpack(Binarize(ErrorDiffusionFloydSteinberg, p), c.w, c.h), ReferenceIntegerDiffusion(p));
  }
}

// --- FloydSteinberg -------------------------------------------------------

// The border passes alone (enough for pictures one or two pixels wide):
// left column, right column, then row 0 carrying the right column's error,
// each pixel against its own draw of the generator. Gray code 12 with byte 2
// in the blue-weight position.
std::vector<uint8_t> ReferenceBorders(const PagePicture& p) {
  const int w = p.width, h = p.height;
  uint32_t s = 0;
  auto draw = [&s] {
    // Unsigned arithmetic lets the state wrap modulo 2^32. From 0 the first state is 12345, which
    // gives 12345 / 4096 = 3 and a threshold of 3 + 63 = 66.
    s = s * 1103515245u + 12345u;
    const int32_t signedState = static_cast<int32_t>(s);
    // Divides by 4096 rounding down, as an arithmetic shift by 12 would: -1 gives -1 and -4097
    // gives -2. Negating in 64 bits keeps the smallest int32_t from overflowing.
    const int32_t shifted =
        signedState >= 0 ? signedState / 4096 : -static_cast<int32_t>((-(int64_t{signedState}) + 4095) / 4096);
    // The remainder keeps the sign of the state, so thresholds run from -65 to 191, and even a
    // value of 0 can come out white.
    return shifted % 129 + 63;
  };
  std::vector<uint8_t> out(static_cast<size_t>(w * h), 0);
  auto gray = [&](int x, int y) {
    const uint8_t* q = p.Pixel(x, y);
    return static_cast<int>(image_test::RefGray12(q[2], q[1], q[0]));
  };
  int e = 0;
  // With w = 1 both passes visit the same column; the second overwrites the first with new draws.
  for (int column : {0, w - 1}) {
    // Each column starts without error, but there is no reset before row 0, which therefore begins
    // with what the bottom of the right column left over.
    e = 0;
    for (int y = 0; y < h; ++y) {
      const int t = draw();
      const int v = e + gray(column, y);
      out[static_cast<size_t>(y * w + column)] = v > t ? 255 : 0;
      e = v - out[static_cast<size_t>(y * w + column)];
    }
  }
  // Decides the top corners again with new draws, replacing what the column passes wrote there.
  for (int x = 0; x < w; ++x) {
    const int t = draw();
    const int v = e + gray(x, 0);
    out[static_cast<size_t>(x)] = v > t ? 255 : 0;
    e = v - out[static_cast<size_t>(x)];
  }
  return out;
}

TEST(FloydSteinberg, NarrowPicturesAreDecidedByTheBorderPasses) {
  struct Case {
    int w, h;
    uint32_t seed;
  };
  // The 1 x 1 picture is decided three times, twice as a column and once as row 0, and the last
  // decision stands.
  for (const Case c : {Case{1, 40, 1}, Case{2, 40, 2}, Case{2, 1, 3}, Case{1, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const PagePicture p = Ramps(c.w, c.h, c.seed);
    EXPECT_EQ(Unpack(Binarize(FloydSteinberg, p), c.w, c.h), ReferenceBorders(p));
  }
}

TEST(FloydSteinberg, SameInputSameBits) {
  const PagePicture p = image_test::VariedPicture(50, 30, 9);
  const std::vector<uint8_t> first = Binarize(FloydSteinberg, p);
  EXPECT_EQ(Binarize(FloydSteinberg, p), first);
  // An equal picture built anew must give the same bits, so the result may not depend on the
  // buffer or on generator state left by earlier calls.
  EXPECT_EQ(Binarize(FloydSteinberg, image_test::VariedPicture(50, 30, 9)), first);
}

TEST(FloydSteinberg, InsideThresholdIs127) {
  // A white border (255 beats every draw) hands each inside pixel the error
  // 255 - 255 + (127 - 255) / 2 = -64 from all four senders: err = -64.
  struct Case {
    int gray;
    bool white;
  };
  // With the error of -64, gray 191 becomes 127, which is not above 127 and stays black, while 192
  // becomes 128 and turns white.
  for (const Case c : {Case{191, false}, Case{192, true}, Case{0, false}}) {
    SCOPED_TRACE(c.gray);
    PagePicture p = image_test::UniformGray(3, 2, 255);
    p.SetGray(1, 1, static_cast<uint8_t>(c.gray));
    const std::vector<uint8_t> bin = Binarize(FloydSteinberg, p);
    EXPECT_EQ(PackedBit(bin, 3, 1, 1), c.white);
    // The -64 above holds only if the border really came out white.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 0}, std::pair{0, 1}, std::pair{2, 1}})
      EXPECT_TRUE(PackedBit(bin, 3, x, y)) << x << "," << y;
  }
}

// --- Shared failure behaviour -----------------------------------------------

TEST(FurtherErrorDiffusion, Failures) {
  const struct {
    const char* name;
    Routine routine;
    const char* allocationLine;
    const char* packingLines;
    const char* successLines;
  } routines[] = {
      {"ErrorDiffusionFloydSteinberg", ErrorDiffusionFloydSteinberg, "ErrorDiffusionFloydSteinberg DibPixcel==NULL\r\n",
       "ErrorDiffusionFloydSteinberg:after CreatDataBin\r\n"
       "ErrorDiffusionFloydSteinberg:CreatDataBin failed \r\n"
       "ErrorDiffusionFloydSteinberg:after GrayData\r\n",
       "ErrorDiffusionFloydSteinberg:after CreatDataBin\r\n"
       "ErrorDiffusionFloydSteinberg:after GrayData\r\n"},
      {"FloydSteinberg", FloydSteinberg, "FloydSteinberg GrayData==NULL\r\n", "FloydSteinberg:CreatDataBin failed \r\n",
       ""},
  };
  const PagePicture p = image_test::UniformGray(8, 4, 128);
  // Eight pixels take a 4-byte row, so four rows need 16 bytes; 32 also covers the 20 claimed in
  // the packing case.
  std::vector<uint8_t> bin(32);
  for (const auto& r : routines) {
    SCOPED_TRACE(r.name);
    {
      SCOPED_TRACE("missing picture: size 0, nothing traced");
      image_test::TraceCapture trace;
      // Starts nonzero so that the 0 expected afterwards must have been written by the routine.
      int32_t size = 16;
      EXPECT_FALSE(r.routine(8, 4, nullptr, 12, bin.data(), &size));
      EXPECT_EQ(size, 0);
      EXPECT_EQ(trace.Text(), "");
    }
    {
      SCOPED_TRACE("work buffers beyond what can be allocated");
      image_test::TraceCapture trace;
      int32_t size = 16;
      // Asks for 2^40 pixels while p holds only 8 x 4, so the test relies on a refusal before
      // anything past those is read.
      EXPECT_FALSE(r.routine(1 << 20, 1 << 20, p.data(), 12, bin.data(), &size));
      EXPECT_EQ(size, 0);
      EXPECT_EQ(trace.Text(), r.allocationLine);
    }
    {
      SCOPED_TRACE("size including blank rows: refused by the packing");
      image_test::TraceCapture trace;
      int32_t size = 4 * 5;
      image_test::CaptureLog();
      EXPECT_FALSE(r.routine(8, 4, p.data(), 12, bin.data(), &size));
      image_test::GetCapturedLog();
      // Unlike the two failures above, a refusal by the packing leaves size as it was passed in.
      EXPECT_EQ(size, 20);
      EXPECT_EQ(trace.Text(), r.packingLines);
    }
    {
      SCOPED_TRACE("success");
      image_test::TraceCapture trace;
      int32_t size = 16;
      image_test::CaptureLog();
      EXPECT_TRUE(r.routine(8, 4, p.data(), 12, bin.data(), &size));
      image_test::GetCapturedLog();
      EXPECT_EQ(size, 16);
      EXPECT_EQ(trace.Text(), r.successLines);
    }
    {
      SCOPED_TRACE("no rows: straight to packing");
      int32_t size = 0;
      image_test::CaptureLog();
      // Success with size 0 differs from the early failures only in the return value.
      EXPECT_TRUE(r.routine(8, 0, p.data(), 12, bin.data(), &size));
      image_test::GetCapturedLog();
      EXPECT_EQ(size, 0);
    }
  }
}

}  // namespace
