/*
 * Checks f_Rotate, which turns a picture of 3-byte pixels by an angle in degrees, with nearest or
 * bilinear sampling, and returns a buffer to be released with std::free. Most tests give the
 * source recognisable pixel values, turn it through the Rotate wrapper into a Rotated owner and
 * compare chosen pixels with the source. Places that no source pixel covers are expected to hold
 * the bytes 0, 0, 255. The remaining tests cover an absent source and functions with fixed
 * answers.
 */
#include "image/rotate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "image_test_support.h"
#include "printer/settings.h"

namespace {

using image_test::PagePicture;

// Frees the buffer even when an ASSERT leaves the test early. Use a new one for each call, because
// Rotate overwrites data without freeing it. The sizes start at -1 so that an expected 0 proves
// f_Rotate wrote it.
struct Rotated {
  unsigned char* data = nullptr;
  int w = -1, h = -1, rowBytes = -1;
  ~Rotated() { std::free(data); }
  // Rows of the result follow each other without fill bytes, so w alone gives the offset: pixel
  // (1, 2) of a picture 5 wide starts at (2 * 5 + 1) * 3 = 33.
  const unsigned char* Pixel(int x, int y) const { return data + (y * w + x) * 3; }
};

void Rotate(const PagePicture& src, int angle, int bilinear, Rotated* out) {
  out->data = f_Rotate(src.data(), src.width, src.height, static_cast<int>(src.stride), angle, &out->w, &out->h,
                       &out->rowBytes, bilinear);
}

// The first two values are x and y themselves, so a wrong pixel tells which source position it
// came from. This holds while both sides are at most 256.
PagePicture Numbered(int w, int h) {
  PagePicture p(w, h, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.Set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(7 * x + 3 * y));
  return p;
}

MATCHER_P3(BytesAre, b0, b1, b2, "") { return arg[0] == b0 && arg[1] == b1 && arg[2] == b2; }

MATCHER_P(SamePixelAs, want, "") { return arg[0] == want[0] && arg[1] == want[1] && arg[2] == want[2]; }

TEST(Rotate, AngleZeroKeepsSizeAndPixelsWithEitherMethod) {
  const PagePicture src = Numbered(5, 3);
  for (int bilinear : {0, 1}) {
    SCOPED_TRACE(bilinear ? "bilinear" : "nearest");
    Rotated r;
    Rotate(src, 0, bilinear, &r);
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.w, 5);
    EXPECT_EQ(r.h, 3);
    EXPECT_EQ(r.rowBytes, 15);  // rows without fill bytes
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_THAT(r.Pixel(x, y), SamePixelAs(src.Pixel(x, y))) << x << "," << y;
  }
}

TEST(Rotate, NinetyDegreesOnTenByTwenty) {
  const PagePicture src = Numbered(10, 20);
  {
    SCOPED_TRACE("nearest");
    Rotated r;
    Rotate(src, 90, 0, &r);
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.w, 20);
    EXPECT_EQ(r.h, 10);
    EXPECT_EQ(r.rowBytes, 60);
    // The turn is clockwise: new (x, 0) comes from source (0, 19 - x), so the left column read
    // from the bottom up becomes the top row.
    EXPECT_THAT(r.Pixel(0, 0), SamePixelAs(src.Pixel(0, 19)));
    EXPECT_THAT(r.Pixel(1, 0), SamePixelAs(src.Pixel(0, 18)));
    EXPECT_THAT(r.Pixel(19, 0), SamePixelAs(src.Pixel(0, 0)));
  }
  {
    SCOPED_TRACE("bilinear");
    Rotated r;
    Rotate(src, 90, 1, &r);
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.w, 20);
    EXPECT_EQ(r.h, 10);
    // The cosine of 90 degrees with pi as 3.14159 is slightly above 0, so
    // the source column of new pixel (0, 0) lies a little left of 0.
    EXPECT_THAT(r.Pixel(0, 0), BytesAre(0, 0, 255));
  }
}

TEST(Rotate, FortyFiveDegreesLeavesTheCornersOutside) {
  const PagePicture src = image_test::UniformGray(100, 100, 9);
  for (int bilinear : {0, 1}) {
    SCOPED_TRACE(bilinear ? "bilinear" : "nearest");
    Rotated r;
    Rotate(src, 45, bilinear, &r);
    ASSERT_NE(r.data, nullptr);
    // 100 cos 45 + 100 sin 45 = 141.4, truncated to 141.
    EXPECT_EQ(r.w, 141);
    EXPECT_EQ(r.h, 141);
    // A corner pixel lies about 99 from the centre, but the side of the turned square is only 50
    // away in that direction.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{140, 0}, std::pair{0, 140}, std::pair{140, 140}})
      EXPECT_THAT(r.Pixel(x, y), BytesAre(0, 0, 255)) << x << "," << y;
    EXPECT_THAT(r.Pixel(70, 70), BytesAre(9, 9, 9));
  }
}

TEST(Rotate, SizesBeyondNinetyDegrees) {
  struct Case {
    const char* what;
    int w, h, angle;
    bool picture;  // an empty picture is still a picture; a negative size gives none
  };
  const Case cases[] = {
      {"135 degrees on a square: sizes 0", 100, 100, 135, true},
      // nW = trunc(10 cos + 20 sin) = 7, nH = trunc(20 cos + 10 sin) = -7.
      {"135 degrees on 10 x 20: a negative height", 10, 20, 135, false},
      {"-90 degrees on 10 x 20: negative sizes", 10, 20, -90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both outcomes report sizes of 0, so only the pointer tells an empty picture from a refused
    // one.
    for (int bilinear : {0, 1}) {
      Rotated r;
      Rotate(Numbered(c.w, c.h), c.angle, bilinear, &r);
      EXPECT_EQ(r.data != nullptr, c.picture);
      EXPECT_EQ(r.w, 0);
      EXPECT_EQ(r.h, 0);
      EXPECT_EQ(r.rowBytes, 0);
    }
  }
}

// The source rows hold no fill bytes here and the buffer is sized exactly,
// so reading a neighbour past the last column or row would leave it.
TEST(Rotate, BilinearInTheLastColumnAndRowStaysInside) {
  const int W = 4, H = 3;
  std::vector<unsigned char> src(W * 3 * H);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 5);
  // The angles lie at and next to the quarter turns. Only angle 0 has its values compared; the
  // others serve to exercise the reads at the borders.
  for (int angle : {0, 1, 89, 90}) {
    SCOPED_TRACE(angle);
    int w = 0, h = 0, rowBytes = 0;
    unsigned char* data = f_Rotate(src.data(), W, H, W * 3, angle, &w, &h, &rowBytes, 1);
    ASSERT_NE(data, nullptr);
    if (angle == 0) {
      // Fractions are 0 at angle 0, so every pixel is its source pixel.
      ASSERT_EQ(w * h * 3, static_cast<int>(src.size()));
      for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(data[i], src[i]) << i;
    }
    std::free(data);
  }
}

TEST(Rotate, MissingSourceGivesNoPicture) {
  int w = 1, h = 1, rowBytes = 1;
  EXPECT_EQ(f_Rotate(nullptr, 4, 4, 12, 0, &w, &h, &rowBytes, 0), nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(rowBytes, 0);
}

// DoBlankEmpty hands back its third argument, negative or not. DoRotate gives no result, so the
// test only shows that it returns.
TEST(Rotate, Placeholders) {
  EXPECT_EQ(getRotationMode(), 0);
  EXPECT_EQ(getblankSpace(), 0);
  DoRotate();
  EXPECT_EQ(DoBlankEmpty(1, 2, 37), 37);
  EXPECT_EQ(DoBlankEmpty(0, 0, -5), -5);
}

}  // namespace
