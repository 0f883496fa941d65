// The test page: as wide as the head, with text, and gray ramps that go
// from black to white.
#include "printer_app/test_page.h"

#include <gtest/gtest.h>

namespace {

unsigned char grayAt(const RgbPicture& p, int x, int y) { return p.pixels[(static_cast<size_t>(y) * p.width + x) * 3]; }

TEST(TestPage, HasTextALogoAndRampsAtTheHeadsWidth) {
  for (const PrinterModel& model : printerModels()) {
    SCOPED_TRACE(model.driverName);
    int rampTop = -1;
    const RgbPicture p = drawTestPage(model, "rv80", &rampTop);
    ASSERT_EQ(p.width, model.dots);
    ASSERT_GT(rampTop, 0);
    ASSERT_LE(rampTop + 2 * kRampRows, p.height);
    // Title rows hold black dots; the ramps fall from black to white.
    int black = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < p.width; ++x) black += grayAt(p, x, y) == 0;
    EXPECT_GT(black, 500);
    for (int row : {rampTop + 1, rampTop + kRampRows + 1}) {
      const int left = p.width / 16, right = p.width - p.width / 16 - 1;
      EXPECT_EQ(grayAt(p, left, row), 0);
      EXPECT_EQ(grayAt(p, right, row), 255);
      for (int x = left; x < right; ++x) ASSERT_LE(grayAt(p, x, row), grayAt(p, x + 1, row)) << x;
    }
    int steps = 1;
    for (int x = p.width / 16; x < p.width - p.width / 16 - 1; ++x)
      steps += grayAt(p, x, rampTop + 1) != grayAt(p, x + 1, rampTop + 1);
    EXPECT_EQ(steps, 16);
  }
}

TEST(TestPage, TextDrawsGlyphsAndClipsAtTheEdge) {
  RgbPicture p;
  p.width = 20;
  p.height = 10;
  p.pixels.assign(20 * 10 * 3, 255);
  drawText(p, 0, 0, 1, "-");
  EXPECT_EQ(grayAt(p, 0, 3), 0);
  EXPECT_EQ(grayAt(p, 4, 3), 0);
  EXPECT_EQ(grayAt(p, 0, 2), 255);
  drawText(p, 17, 8, 2, "W@");  // runs off the right and the bottom edge
  EXPECT_EQ(grayAt(p, 17, 8), 0);
}

}  // namespace
