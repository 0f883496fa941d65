// Raster lines into the page picture: which dots of a line print, and how
// gray and RGB lines become picture rows.
#include "printer_app/raster_page.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RasterPage, TheMiddleOfAWideLinePrints) {
  struct Case {
    int lineWidth, dots, left, width;
  } cases[] = {
      {639, 576, 31, 576},                      // an 80 mm roll at 203 dpi on the 72 mm head
      {463, 384, 39, 384},                      // a 58 mm roll on the 48 mm head
      {576, 576, 0, 576},  {300, 576, 0, 300},  // narrower than the head: all of it, from the left
      {577, 576, 0, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lineWidth) + " dots on " + std::to_string(c.dots));
    const LineWindow w = lineWindowFor(c.lineWidth, c.dots);
    EXPECT_EQ(w.left, c.left);
    EXPECT_EQ(w.width, c.width);
  }
}

TEST(RasterPage, LinesBecomeThreeBytesPerDot) {
  const std::vector<unsigned char> gray = {0, 10, 200, 255, 7};
  const std::vector<unsigned char> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::vector<unsigned char> row(9, 0xEE);

  lineToPictureRow(gray.data(), {1, 3}, 1, false, row.data());  // sGray: 255 = white
  EXPECT_EQ(row, (std::vector<unsigned char>{10, 10, 10, 200, 200, 200, 255, 255, 255}));
  lineToPictureRow(gray.data(), {1, 3}, 1, true, row.data());  // K: 255 = black
  EXPECT_EQ(row, (std::vector<unsigned char>{245, 245, 245, 55, 55, 55, 0, 0, 0}));
  lineToPictureRow(rgb.data(), {2, 3}, 3, false, row.data());
  EXPECT_EQ(row, (std::vector<unsigned char>{7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

}  // namespace
