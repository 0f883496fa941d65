/*
 * Checks thresholding by blocks: a threshold is found for a rectangle of a page picture, a
 * rectangle is cut to black and white, and minicut combines the two over a grid and packs the
 * result. Rectangles are clipped to the picture, and one with nothing left gives -1. A pixel is
 * white when its gray is greater than the threshold. In minicut each block's own threshold is
 * drawn towards that of the whole picture by the balance and then shifted by the bias. The tests
 * read single pixels back from the packed bits.
 */
#include "image/block_threshold.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "image/bitmap_pack.h"
#include "image_test_support.h"

namespace {

using image_test::PackedBit;
using image_test::PagePicture;

// A picture of neutral grays (code 12 keeps them) given row by row.
PagePicture Grays(int w, int h, const std::vector<int>& values) {
  PagePicture p(w, h, 0x33);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.SetGray(x, y, static_cast<uint8_t>(values[static_cast<size_t>(y * w + x)]));
  return p;
}

// The left value covers columns below w / 2, so with an odd width the middle column takes the
// right value.
PagePicture LeftRight(int w, int h, int left, int right) {
  std::vector<int> v(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[static_cast<size_t>(y * w + x)] = x < w / 2 ? left : right;
  return Grays(w, h, v);
}

// A rectangle with a single level gives that level minus 1, so it stays white under the
// greater-than test; level 0 stays at 0 and is black. Offsets may be negative: width 8 from column
// -4 covers columns -4 to 3, of which 0 to 3 remain, all 50, giving 49. From column 4 a 100 x 100
// rectangle shrinks to the right half, all 200, giving 199. In the blue picture 255 x 0.0722 is
// about 18.4, so gray 18 and threshold 17.
TEST(OptimalThreshold, Rectangles) {
  const PagePicture uniform100 = image_test::UniformGray(8, 4, 100);
  const PagePicture uniform0 = image_test::UniformGray(8, 4, 0);
  const PagePicture uniform255 = image_test::UniformGray(8, 4, 255);
  const PagePicture halves = LeftRight(8, 4, 50, 200);
  // Levels 10, 20, 30, 30: spread is least cutting at 20 (c1 = 20), entropy
  // largest at 20 (c2 = 20), moments closest at 22 (D0 148, D1 128; c3 = 22):
  // (20 + 20 + 22) / 3 = 20.
  const PagePicture three = Grays(4, 1, {10, 20, 30, 30});
  PagePicture blue(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) blue.Set(x, y, 255, 0, 0);  // byte 0 takes the blue weight: gray 18
  struct Case {
    const char* what;
    const PagePicture* p;
    int64_t rw, rh;
    int32_t x, y;
    int32_t expected;
  };
  const Case cases[] = {
      {"single level 100", &uniform100, 8, 4, 0, 0, 99},
      {"single level 0", &uniform0, 8, 4, 0, 0, 0},
      {"single level 255", &uniform255, 8, 4, 0, 0, 254},
      {"halves of 50 and 200", &halves, 8, 4, 0, 0, 75},
      {"three levels", &three, 4, 1, 0, 0, 20},
      {"left half only, clipped from a negative offset", &halves, 8, 4, -4, 0, 49},
      {"right half only, clipped at the right edge", &halves, 100, 100, 4, 0, 199},
      {"no column: offset at the width", &halves, 4, 4, 8, 0, -1},
      {"no column: offset beyond the width", &halves, 4, 4, 20, 0, -1},
      {"no row: offset below the picture", &halves, 4, 4, 0, 4, -1},
      {"zero width", &halves, 0, 4, 0, 0, -1},
      {"blue weight from byte 0", &blue, 4, 4, 0, 0, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OptimalThreshold(c.p->data(), 12, c.p->width, c.p->height, c.rw, c.rh, c.x, c.y), c.expected);
  }
}

TEST(CreateWhiteAndBlackData, WritesOnlyTheClippedRectangle) {
  PagePicture p(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) p.SetGray(x, y, static_cast<uint8_t>(40 * x + y));
  // The preset 7 is neither black nor white, so every pixel outside the rectangle can be told from
  // one that was cut.
  std::vector<uint8_t> work(24, 7);
  // Columns 0..2 (clipped from -1), rows 1..2, threshold 80.
  CreateWhiteAndBlackData(p.data(), work.data(), 12, 6, 4, 4, 2, -1, 1, 80);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t got = work[static_cast<size_t>(y * 6 + x)];
      if (x <= 2 && y >= 1 && y <= 2)
        EXPECT_EQ(got, 40 * x + y > 80 ? 255 : 0) << x << "," << y;
      else
        EXPECT_EQ(got, 7) << x << "," << y;
    }
}

// Runs minicut with a correctly sized DataBin and returns the packed rows.
std::vector<uint8_t> Minicut(const PagePicture& p, int64_t ww, int64_t wh, float balance, int64_t bias) {
  int32_t size = WitsStep(p.width) * p.height;
  std::vector<uint8_t> bin(static_cast<size_t>(size), 0);
  image_test::CaptureLog();
  EXPECT_TRUE(minicut(p.data(), 12, p.width, p.height, ww, wh, balance, bias, bin.data(), &size));
  image_test::GetCapturedLog();
  return bin;
}

TEST(Minicut, BlockGrid) {
  // Gray 100 everywhere but 200 at two places along one line. Balance 0:
  // a block holding a 200 cuts between the levels, so its 100s turn black;
  // a block of 100 only cuts at 99 and stays white.
  struct Case {
    const char* what;
    bool vertical;  // the line runs down a 1-pixel-wide picture
    int64_t window;
    std::set<int> black;
  };
  // A window below 8 is raised to 8 and the last block takes what is left. With 8 the blocks are
  // 0-7, 8-15 and 16-19, and the middle one holds no 200, so it stays white. With 9 they are 0-8,
  // 9-17 and 18-19: pixel 8 now shares a block with the 200 at 7 and turns black, while 16 and 17
  // become white.
  const Case cases[] = {
      {"window 5 acts as 8: blocks 8, 8, 4", false, 5, {0, 1, 2, 3, 4, 5, 6, 16, 17, 18}},
      {"window 8: blocks 8, 8, 4", false, 8, {0, 1, 2, 3, 4, 5, 6, 16, 17, 18}},
      {"window 9: blocks 9, 9, 2", false, 9, {0, 1, 2, 3, 4, 5, 6, 8, 18}},
      {"window height 8", true, 8, {0, 1, 2, 3, 4, 5, 6, 16, 17, 18}},
      {"window height 9", true, 9, {0, 1, 2, 3, 4, 5, 6, 8, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> line(20, 100);
    line[7] = 200;
    line[19] = 200;
    // The same line is laid out across or down, so the block height is tested by the same
    // expectations as the block width.
    const PagePicture p = c.vertical ? Grays(1, 20, line) : Grays(20, 1, line);
    const std::vector<uint8_t> bin = c.vertical ? Minicut(p, 8, c.window, 0.0f, 0) : Minicut(p, c.window, 8, 0.0f, 0);
    for (int i = 0; i < 20; ++i) {
      const bool white = c.vertical ? PackedBit(bin, 1, 0, i) : PackedBit(bin, 20, i, 0);
      EXPECT_EQ(white, c.black.count(i) == 0) << "pixel " << i;
    }
  }
}

// The numbers follow own + balance x (whole - own) + bias. At balance 1 both blocks cut at 116,
// which blackens the 100s; a bias of -20 lowers that to 96 and they are white again. Any balance
// above 1 must give the same picture as 1, and a negative one the same as 0.
TEST(Minicut, BalanceIsClampedToZeroToOne) {
  // Left block 100 (own threshold 99), right block 200 (199); the whole
  // picture cuts at 116. Unclamped, -0.5 would cut the right block at 240
  // and 2.0 with bias -20 the left one at 113.
  const PagePicture p = LeftRight(16, 8, 100, 200);
  struct Case {
    float balance;
    int64_t bias;
    bool leftBlack, rightBlack;
  };
  const Case cases[] = {
      {-0.5f, 0, false, false}, {0.0f, 0, false, false},   {1.0f, 0, true, false},    {2.0f, 0, true, false},
      {50.0f, 0, true, false},  {1.0f, -20, false, false}, {2.0f, -20, false, false}, {50.0f, -20, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "balance " << c.balance << " bias " << c.bias);
    const std::vector<uint8_t> bin = Minicut(p, 8, 8, c.balance, c.bias);
    EXPECT_EQ(!PackedBit(bin, 16, 0, 0), c.leftBlack);
    EXPECT_EQ(!PackedBit(bin, 16, 15, 7), c.rightBlack);
  }
}

TEST(Minicut, UniformBlocksWithoutBalanceOrBias) {
  const PagePicture p = LeftRight(16, 8, 0, 1);
  const std::vector<uint8_t> bin = Minicut(p, 8, 8, 0.0f, 0);
  EXPECT_FALSE(PackedBit(bin, 16, 3, 3));  // gray 0: threshold 0, black
  EXPECT_TRUE(PackedBit(bin, 16, 12, 3));  // gray 1: threshold 0, white
}

// A bias of 300 must blacken even gray 255, so the threshold reaches 255; with -300 gray 0 is
// still black, so it stops at 0 and does not go below.
TEST(Minicut, BiasDrivesThresholdsToTheEnds) {
  PagePicture p(16, 16);
  const int levels[4] = {0, 1, 128, 255};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) p.SetGray(x, y, static_cast<uint8_t>(levels[(x + y) % 4]));
  struct Case {
    int64_t bias;
    bool (*white)(int gray);
  };
  const Case cases[] = {
      {300, [](int) { return false; }},
      {-300, [](int g) { return g >= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bias);
    const std::vector<uint8_t> bin = Minicut(p, 8, 8, 0.5f, c.bias);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) EXPECT_EQ(PackedBit(bin, 16, x, y), c.white(levels[(x + y) % 4])) << x << "," << y;
  }
}

// An 8 x 4 picture needs 4 x 4 = 16 bytes. A wrong size is kept, as CreatDataBin leaves it, but a
// missing picture or a failed allocation sets it to 0. The 2^20 x 2^20 case passes the small
// picture's pointer, so the refusal has to come before its pixels are read by those dimensions.
TEST(Minicut, Refusals) {
  const PagePicture p = image_test::UniformGray(8, 4, 90);
  std::vector<uint8_t> bin(64);
  {
    SCOPED_TRACE("size including blank rows: refused, size kept");
    int32_t size = 4 * 5;
    image_test::CaptureLog();
    EXPECT_FALSE(minicut(p.data(), 12, 8, 4, 8, 8, 0.5f, 20, bin.data(), &size));
    image_test::GetCapturedLog();
    EXPECT_EQ(size, 20);
  }
  struct Case {
    const char* what;
    const uint8_t* picture;
    int32_t width, height;
  };
  for (const Case c : {Case{"missing picture", nullptr, 8, 4},
                       Case{"work picture beyond what can be allocated", p.data(), 1 << 20, 1 << 20}}) {
    SCOPED_TRACE(c.what);
    int32_t size = 16;
    EXPECT_FALSE(minicut(c.picture, 12, c.width, c.height, 8, 8, 0.5f, 20, bin.data(), &size));
    EXPECT_EQ(size, 0);
  }
}

TEST(Minicut, TracesThePackingResult) {
  const PagePicture p = image_test::UniformGray(8, 4, 90);
  std::vector<uint8_t> bin(16);
  // Has to exist before the first call, because the text compared at the end covers both calls in
  // order. CaptureLog takes the packer's own debug line, which is not part of this trace.
  image_test::TraceCapture trace;
  int32_t size = 16;
  image_test::CaptureLog();
  EXPECT_TRUE(minicut(p.data(), 12, 8, 4, 8, 8, 0.5f, 20, bin.data(), &size));
  // One byte short of 16, so packing refuses and the failure line follows the success line.
  size = 15;
  EXPECT_FALSE(minicut(p.data(), 12, 8, 4, 8, 8, 0.5f, 20, bin.data(), &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(trace.Text(), "minicut:CreatDataBin sucess DataBinSize==16\r\nminicut:CreatDataBin failed \r\n");
}

}  // namespace
