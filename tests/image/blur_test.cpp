/*
 * Checks two blurs that work in place on 3-byte pixels. The box blur takes the plain mean of a 3 x
 * 3 window clipped at the edges, so its divisor is 9, 6 or 4. The fast one runs a horizontal and
 * then a vertical pass with weights 1, 4, 1 over 6 and wraps around at the edges. Divisions cut
 * off the fraction, and the expected values are worked out that way. Single bright pixels show the
 * weights, and noise is compared with a simple reference.
 */
#include "image/blur.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image_test_support.h"

namespace {

using image_test::PagePicture;

using Filter = bool (*)(int32_t, int32_t, uint8_t*);

PagePicture Black(int w, int h) { return image_test::UniformGray(w, h, 0); }

// Checks every pixel byte against `want(x, y)`.
template <typename F>
void ExpectPixels(const PagePicture& p, F want) {
  // An ASSERT in this void helper ends the check at the first wrong byte, but the calling test
  // goes on.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(p.Pixel(x, y)[c], want(x, y)) << "pixel " << x << "," << y << " byte " << c;
}

// The divisor always equals the sum of the weights, at the edges too, so a flat picture loses
// nothing to the cut-off fraction.
TEST(Blur, UniformPicturesStayUnchanged) {
  const struct {
    const char* name;
    Filter filter;
  } filters[] = {{"GaussianBlur", GaussianBlur}, {"GaussianBlurFast", GaussianBlurFast}};
  for (const auto& f : filters) {
    for (int v : {0, 1, 7, 128, 254, 255}) {
      SCOPED_TRACE(testing::Message() << f.name << " gray " << v);
      // 5 pixels wide: rows stay 16 bytes apart, 1 padding byte each.
      PagePicture p = image_test::UniformGray(5, 4, static_cast<uint8_t>(v));
      EXPECT_TRUE(f.filter(p.width, p.height, p.bytes.data()));
      ExpectPixels(p, [v](int, int) { return v; });
    }
  }
}

TEST(Blur, MissingPictureIsRefused) {
  EXPECT_FALSE(GaussianBlur(4, 4, nullptr));
  EXPECT_FALSE(GaussianBlurFast(4, 4, nullptr));
}

// The diagonal neighbour of a corner has a full window, so it gets 255 / 9 = 28, while the corner
// itself divides by 4 and gets 63. Neighbours along the edge divide by 6 and get 42.
TEST(Blur, BoxBlurSpreadsAWhitePixelOverItsWindow) {
  {
    SCOPED_TRACE("away from the edges: 255 / 9 over the 3 x 3 block");
    PagePicture p = Black(8, 7);
    p.SetGray(3, 3, 255);
    ASSERT_TRUE(GaussianBlur(p.width, p.height, p.bytes.data()));
    ExpectPixels(p, [](int x, int y) { return std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? 28 : 0; });
  }
  // In a corner the window holds 4 pixels (255 / 4), at the edge 6 (255 / 6).
  for (auto [px, py] : {std::pair{0, 0}, std::pair{7, 6}}) {
    SCOPED_TRACE(testing::Message() << "white in corner " << px << "," << py);
    PagePicture p = Black(8, 7);
    p.SetGray(px, py, 255);
    ASSERT_TRUE(GaussianBlur(p.width, p.height, p.bytes.data()));
    const int nx = px == 0 ? 1 : 6, ny = py == 0 ? 1 : 5;  // the diagonal neighbour
    EXPECT_EQ(p.Pixel(px, py)[0], 63);
    EXPECT_EQ(p.Pixel(nx, ny)[0], 28);
    EXPECT_EQ(p.Pixel(nx, py)[0], 42);
    EXPECT_EQ(p.Pixel(px, ny)[0], 42);
  }
}

// Straightforward mean over the clipped 3 x 3 window, per byte.
PagePicture ReferenceBoxBlur(const PagePicture& in) {
  PagePicture out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < 3; ++c) {
        // Sum and count grow together under the one condition, so the divisor follows the
        // clipping. Reading from the untouched input keeps blurred pixels out of later windows,
        // which the in-place filter must also achieve.
        int sum = 0, n = 0;
        for (int yy = y - 1; yy <= y + 1; ++yy)
          for (int xx = x - 1; xx <= x + 1; ++xx)
            if (xx >= 0 && yy >= 0 && xx < in.width && yy < in.height) sum += in.Pixel(xx, yy)[c], ++n;
        out.bytes[static_cast<size_t>(y * in.stride + 3 * x + c)] = static_cast<uint8_t>(sum / n);
      }
  return out;
}

TEST(Blur, BoxBlurMatchesAPlainWindowMeanOnNoise) {
  std::mt19937 rng(7);
  PagePicture p(11, 6);
  for (auto& b : p.bytes) b = static_cast<uint8_t>(rng());
  const PagePicture want = ReferenceBoxBlur(p);
  ASSERT_TRUE(GaussianBlur(p.width, p.height, p.bytes.data()));
  // The noise also fills the padding, 3 bytes after the 33 pixel bytes of a row; the comparison
  // covers the pixel bytes only.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < 3 * p.width; ++x)
      ASSERT_EQ(p.bytes[y * p.stride + x], want.bytes[y * want.stride + x]) << "byte " << x << " row " << y;
}

TEST(Blur, WindowAverageWritesOnlyItsPixel) {
  PagePicture src = Black(4, 4);
  src.Set(1, 1, 90, 180, 9);
  PagePicture dst = image_test::UniformGray(4, 4, 200);
  // The window at (0, 0) keeps 4 pixels, one of them coloured, so each byte is a quarter of the
  // source. Source and target are separate pictures, and the target's neighbours must keep their
  // 200.
  windowAverage(0, 0, 4, 4, src.data(), dst.bytes.data());
  EXPECT_EQ(dst.Pixel(0, 0)[0], 22);  // 90 / 4
  EXPECT_EQ(dst.Pixel(0, 0)[1], 45);  // 180 / 4
  EXPECT_EQ(dst.Pixel(0, 0)[2], 2);   // 9 / 4
  EXPECT_EQ(dst.Pixel(1, 0)[0], 200);
  EXPECT_EQ(dst.Pixel(0, 1)[0], 200);
}

TEST(Blur, FastBlurWeighsOneFourOneInBothPasses) {
  PagePicture p = Black(8, 8);
  p.SetGray(3, 3, 255);
  ASSERT_TRUE(GaussianBlurFast(p.width, p.height, p.bytes.data()));
  // Horizontal: 4 x 255 / 6 = 170 at the centre, 255 / 6 = 42 beside it;
  // vertical: 4 x 170 / 6 = 113, 170 / 6 = 28, 4 x 42 / 6 = 28, 42 / 6 = 7.
  ExpectPixels(p, [](int x, int y) {
    const int dx = std::abs(x - 3), dy = std::abs(y - 3);
    if (dx == 0 && dy == 0) return 113;
    if (dx + dy == 1) return 28;
    if (dx == 1 && dy == 1) return 7;
    return 0;
  });
}

// Column 0 and the last column are neighbours here, as are the first and last rows, where the box
// blur would clip. A white pixel at (0, 2) gives 42 in column 5 after the horizontal pass, and 4 x
// 42 / 6 = 28 after the vertical one. Across the rows, 170 / 6 = 28 arrives straight above and 42
// / 6 = 7 beside it.
TEST(Blur, FastBlurWrapsAroundTheEdges) {
  {
    SCOPED_TRACE("white in column 0 lightens the last column");
    PagePicture p = Black(6, 5);
    p.SetGray(0, 2, 255);
    ASSERT_TRUE(GaussianBlurFast(p.width, p.height, p.bytes.data()));
    EXPECT_EQ(p.Pixel(5, 2)[0], 28);
    EXPECT_EQ(p.Pixel(1, 2)[0], 28);
    EXPECT_EQ(p.Pixel(0, 2)[0], 113);
  }
  {
    SCOPED_TRACE("white in row 0 lightens the last row");
    PagePicture p = Black(6, 5);
    p.SetGray(2, 0, 255);
    ASSERT_TRUE(GaussianBlurFast(p.width, p.height, p.bytes.data()));
    EXPECT_EQ(p.Pixel(2, 4)[0], 28);
    EXPECT_EQ(p.Pixel(1, 4)[0], 7);
    EXPECT_EQ(p.Pixel(2, 1)[0], 28);
  }
}

TEST(Blur, FastBlurChannelsStaySeparate) {
  PagePicture p = Black(6, 6);
  p.Set(2, 2, 255, 0, 60);
  ASSERT_TRUE(GaussianBlurFast(p.width, p.height, p.bytes.data()));
  EXPECT_EQ(p.Pixel(2, 2)[0], 113);
  EXPECT_EQ(p.Pixel(2, 2)[1], 0);
  // 4 x 60 / 6 = 40, then 4 x 40 / 6 = 26.
  EXPECT_EQ(p.Pixel(2, 2)[2], 26);
}

// With a zero dimension a valid pointer is enough for success, and the one byte behind it must not
// be touched.
TEST(Blur, EmptyPicturesAreAccepted) {
  uint8_t byte = 42;
  EXPECT_TRUE(GaussianBlur(0, 0, &byte));
  EXPECT_TRUE(GaussianBlurFast(0, 3, &byte));
  EXPECT_TRUE(GaussianBlurFast(3, 0, &byte));
  EXPECT_EQ(byte, 42);
}

}  // namespace
