// Pictures scaled to the head's width without turning them.
#include "printer_app/picture_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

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
  ASSERT_EQ(out.height, 40);
  EXPECT_EQ(out.pixels[(2 * 80 + 2) * 3], 0);      // inside the block
  EXPECT_EQ(out.pixels[(30 * 80 + 70) * 3], 255);  // far corner
  EXPECT_EQ(out.pixels[(2 * 80 + 70) * 3], 255);   // top right: not turned
}

}  // namespace
