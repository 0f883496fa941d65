/*
 * Tests a binarizer that turns a pixel white when its gray reaches 90 percent of the mean gray in
 * a window around it, and black otherwise. Small pictures with hand-worked bounds pin down single
 * decisions, while larger varied ones are compared with a slow model that sums every window
 * directly. Both routes end in packed rows, where a set bit, as PackedBit reads it, means white.
 * The last test covers calls that must fail.
 */
#include "image/adaptive_threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/bitmap_pack.h"
#include "image_test_support.h"

namespace {

using image_test::PackedBit;
using image_test::PagePicture;

// Runs the binarizer with a correctly sized DataBin; returns the packed rows.
std::vector<uint8_t> Binarize(const PagePicture& p, int32_t code = 12) {
  // Goes in as the size of the output buffer and comes back as the bytes used; it must match
  // exactly, as a larger value is refused too.
  int32_t size = WitsStep(p.width) * p.height;
  // The 0xAB fill makes bytes that the binarizer fails to write show up in comparisons, which a
  // zero fill could hide.
  std::vector<uint8_t> bin(static_cast<size_t>(std::max(size, 1)), 0xAB);
  image_test::CaptureLog();
  const bool ok = InterlImageAdaptiveThreshold(p.width, p.height, p.data(), code, bin.data(), &size);
  image_test::GetCapturedLog();
  EXPECT_TRUE(ok);
  EXPECT_EQ(size, WitsStep(p.width) * p.height);
  return bin;
}

// Independent model: the window sum taken pixel by pixel (columns x1 + 1..x2,
// rows y1 + 1..y2, half = width / 2, 10 percent), gray code 12 with byte 2
// in the blue-weight position. Returns 255 for white.
std::vector<uint8_t> Reference(const PagePicture& p) {
  // Half the width also sets the window's reach up and down: a 40 x 6 picture has half 20, so its
  // windows are clamped at the top and bottom rows.
  const int w = p.width, h = p.height, half = w / 2;
  auto gray = [&](int x, int y) {
    const uint8_t* q = p.Pixel(x, y);
    return static_cast<int64_t>(image_test::RefGray12(q[2], q[1], q[0]));
  };
  std::vector<uint8_t> out(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // x1 and y1 lie just outside the window, so after clamping to 0, column 0 and row 0 are
      // never summed. With width 8 and x = 4, half is 4 and the columns are 1 to 7.
      const int x1 = std::max(x - half, 0), x2 = std::min(x + half, w - 1);
      const int y1 = std::max(y - half, 0), y2 = std::min(y + half, h - 1);
      int64_t sum = 0, count = 0;
      for (int yy = y1 + 1; yy <= y2; ++yy)
        for (int xx = x1 + 1; xx <= x2; ++xx) sum += gray(xx, yy), ++count;
      // Subtracting the remainder rounds the bound down to a whole number before comparing. For
      // sum 255 and count 1, 22950 becomes 22900, so gray 229 is white although 90 percent of 255
      // is 229.5. An empty window compares 0 with 0 and gives white.
      out[static_cast<size_t>(y * w + x)] = gray(x, y) * count * 100 >= sum * 90 - (sum * 90) % 100 ? 255 : 0;
    }
  return out;
}

void ExpectAllWhite(const PagePicture& p) {
  const std::vector<uint8_t> bin = Binarize(p);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) EXPECT_TRUE(PackedBit(bin, p.width, x, y)) << x << "," << y;
}

TEST(AdaptiveThreshold, EmptyWindowsLeaveEveryPixelWhite) {
  struct Case {
    int w, h;
  };
  // One column or one row: every window is empty (count 0, sum 0).
  for (const Case c : {Case{1, 6}, Case{6, 1}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    PagePicture p(c.w, c.h);
    // Alternating 0 and 200 puts black pixels in the picture, which would stay black if a window
    // wrongly took in a brighter neighbour.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) p.SetGray(x, y, static_cast<uint8_t>((x + y) % 2 ? 0 : 200));
    ExpectAllWhite(p);
  }
}

// Each pixel equals its window's mean, so it clears the 90 percent bound; for black, 0 against 0
// still counts as white.
TEST(AdaptiveThreshold, UniformPicturesComeOutWhite) {
  for (int v : {0, 1, 100, 255}) {
    SCOPED_TRACE(v);
    ExpectAllWhite(image_test::UniformGray(9, 7, static_cast<uint8_t>(v)));
  }
}

TEST(AdaptiveThreshold, LonePixels) {
  {
    SCOPED_TRACE("black in white");
    // The window of (4, 4) is columns and rows 1 to 7, 49 pixels of which 48 are white, so its own
    // 0 falls far below the bound. The white pixels checked stay above it, as one black pixel only
    // lowers their mean.
    PagePicture p = image_test::UniformGray(8, 8, 255);
    p.SetGray(4, 4, 0);
    const std::vector<uint8_t> bin = Binarize(p);
    EXPECT_FALSE(PackedBit(bin, 8, 4, 4));
    EXPECT_TRUE(PackedBit(bin, 8, 3, 4));
    EXPECT_TRUE(PackedBit(bin, 8, 0, 0));
  }
  {
    SCOPED_TRACE("white in black");
    PagePicture p = image_test::UniformGray(8, 8, 0);
    p.SetGray(4, 4, 255);
    EXPECT_TRUE(PackedBit(Binarize(p), 8, 4, 4));
  }
}

TEST(AdaptiveThreshold, EqualityWithTheBoundIsWhite) {
  // 2 x 2, half 1: the window of pixel (0, 0) holds only pixel (1, 1), so
  // count 1 and bound = 100 x 90 / 100 = 90.
  struct Case {
    int g00;
    bool white;
  };
  for (const Case c : {Case{90, true}, Case{89, false}, Case{91, true}}) {
    SCOPED_TRACE(c.g00);
    PagePicture p = image_test::UniformGray(2, 2, 255);
    // This pixel lies outside its own window, so changing it moves the gray under test and leaves
    // the bound at 90.
    p.SetGray(0, 0, static_cast<uint8_t>(c.g00));
    p.SetGray(1, 1, 100);
    EXPECT_EQ(PackedBit(Binarize(p), 2, 0, 0), c.white);
  }
}

TEST(AdaptiveThreshold, BlueWeightGoesToByteTwo) {
  // Byte 2 takes the blue weight: bytes (0, 0, 255) grade 18 and
  // (255, 0, 0) grade 54 under code 12; swapped positions would give the
  // opposite. Pixel (0, 0)'s window is pixel (1, 1) alone: bound 45.
  struct Case {
    uint8_t b0, b2;
    bool white;
  };
  for (const Case c : {Case{0, 255, false}, Case{255, 0, true}}) {
    SCOPED_TRACE(testing::Message() << int{c.b0} << "," << int{c.b2});
    PagePicture p = image_test::UniformGray(2, 2, 255);
    p.Set(0, 0, c.b0, 0, c.b2);
    p.SetGray(1, 1, 50);
    EXPECT_EQ(PackedBit(Binarize(p), 2, 0, 0), c.white);
  }
}

TEST(AdaptiveThreshold, MatchesTheDirectWindowSumOnVariedPictures) {
  struct Case {
    int w, h;
    uint32_t seed;
  };
  // The sizes give an odd width, a window reaching past the full height, and a tall picture whose
  // window (half 2) slides down four rows at a time.
  for (const Case c : {Case{13, 9, 1}, Case{40, 6, 2}, Case{5, 30, 3}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const PagePicture p = image_test::VariedPicture(c.w, c.h, c.seed);
    const std::vector<uint8_t> bin = Binarize(p);
    const std::vector<uint8_t> want = image_test::RefPack(Reference(p), c.w, c.h);
    // Compares whole buffers, so the padding bits after each row's last pixel must match as well.
    EXPECT_EQ(bin, want);
  }
}

TEST(AdaptiveThreshold, Refusals) {
  PagePicture p = image_test::UniformGray(8, 4, 128);
  std::vector<uint8_t> bin(64, 0);
  struct Case {
    const char* what;
    const uint8_t* picture;
    uint8_t* out;
    int32_t width, height, size;
  };
  const Case cases[] = {
      {"size with blank rows", p.data(), bin.data(), 8, 4, 4 * 6},
      {"missing picture", nullptr, bin.data(), 8, 4, 16},
      {"missing output", p.data(), nullptr, 8, 4, 16},
      {"work buffers beyond what can be allocated", p.data(), bin.data(), 1 << 20, 1 << 20, 16},
      {"negative height", p.data(), bin.data(), 8, -4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case, because the call overwrites it: a refusal must set it to 0.
    int32_t size = c.size;
    image_test::CaptureLog();
    EXPECT_FALSE(InterlImageAdaptiveThreshold(c.width, c.height, c.picture, 12, c.out, &size));
    image_test::GetCapturedLog();
    EXPECT_EQ(size, 0);
  }
}

}  // namespace
