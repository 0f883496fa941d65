#include "image/threshold.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image_test_support.h"

namespace {

using image_test::ManualThreshold;
using image_test::PackedBit;
using image_test::PagePicture;
using image_test::RefGray12;
using image_test::RefPack;
using image_test::TraceCapture;
using Bytes = std::vector<uint8_t>;

// Runs Threshold on a one-row picture of the given pixels (blue, green, red
// bytes) with no blank rows and returns the packed row.
Bytes CutRow(const std::vector<std::array<uint8_t, 3>>& pixels, int32_t code) {
  PagePicture p(static_cast<int32_t>(pixels.size()), 1, 0xEE);
  for (size_t x = 0; x < pixels.size(); ++x)
    p.Set(static_cast<int32_t>(x), 0, pixels[x][0], pixels[x][1], pixels[x][2]);
  Bytes out(4);
  int32_t size = 4;
  image_test::CaptureLog();
  EXPECT_TRUE(Threshold(p.width, 1, 0, p.data(), code, out.data(), &size));
  image_test::GetCapturedLog();
  return out;
}

TEST(Threshold, BoundaryGrays) {
  const struct {
    int32_t manual;
    uint8_t gray;
    bool white;
  } cases[] = {
      {128, 128, false}, {128, 129, true},  {128, 127, false}, {0, 0, false},  {0, 1, true},
      {255, 255, false}, {255, 254, false}, {256, 0, false},   {256, 1, true},  // 256 acts as 0
      {-1, 255, false},                                                         // -1 acts as 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "manual " << c.manual << " gray " << int{c.gray});
    ManualThreshold manual(c.manual);
    const Bytes row = CutRow({{c.gray, c.gray, c.gray}}, 12);
    EXPECT_EQ(PackedBit(row, 1, 0, 0), c.white);
    EXPECT_EQ(row[0] & 0x7F, 0x7F);  // padding stays white
  }
}

TEST(Threshold, RedTakesTheBlueWeight) {
  ManualThreshold manual(30);
  // After the swap byte 2 is red; here it reaches the blue weight: 18 <= 30.
  // Pure blue reaches the red weight: 54 > 30.
  const Bytes row = CutRow({{0, 0, 255}, {255, 0, 0}}, 12);
  EXPECT_FALSE(PackedBit(row, 2, 0, 0));
  EXPECT_TRUE(PackedBit(row, 2, 1, 0));
}

TEST(Threshold, UnknownCodeActsAsCodeZero) {
  ManualThreshold manual(127);
  // Gray 128 is 127 under code 0 (black) and 128 under code 12 (white).
  EXPECT_FALSE(PackedBit(CutRow({{128, 128, 128}}, 99), 1, 0, 0));
  EXPECT_FALSE(PackedBit(CutRow({{128, 128, 128}}, -3), 1, 0, 0));
  EXPECT_TRUE(PackedBit(CutRow({{128, 128, 128}}, 12), 1, 0, 0));
}

TEST(Threshold, GoldenVariedPicture) {
  const PagePicture p = image_test::VariedPicture(37, 15, 11);
  const int32_t height0 = 3, rows = 18;
  for (int32_t manual : {140, 60}) {
    SCOPED_TRACE(manual);
    ManualThreshold setting(manual);
    Bytes gray(37 * rows, 255);
    for (int32_t y = 0; y < 15; ++y)
      for (int32_t x = 0; x < 37; ++x) {
        const uint8_t* px = p.Pixel(x, y);
        gray[static_cast<size_t>(y * 37 + x)] = RefGray12(px[2], px[1], px[0]) > manual ? 255 : 0;
      }
    Bytes out(8 * rows);
    int32_t size = 8 * rows;
    image_test::CaptureLog();
    ASSERT_TRUE(Threshold(37, 15, height0, p.data(), 12, out.data(), &size));
    const std::string err = image_test::GetCapturedLog();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "DEBUG: ghold==" + std::to_string(manual) + "\r\n");
    EXPECT_EQ(size, 8 * rows);
    EXPECT_EQ(out, RefPack(gray, 37, rows));
  }
}

TEST(Threshold, BlankRowsStayWhiteAtThreshold255) {
  ManualThreshold manual(255);
  const PagePicture white = image_test::UniformGray(40, 2, 255);
  Bytes out(8 * 5, 0);
  int32_t size = 8 * 5;
  image_test::CaptureLog();
  ASSERT_TRUE(Threshold(40, 2, 3, white.data(), 12, out.data(), &size));
  image_test::GetCapturedLog();
  const Bytes blackRow = {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  // Filled in place: GCC 12 warns (-Wstringop-overflow, falsely) on growing
  // an empty vector by range inserts at -O3.
  Bytes expected(8 * 5, 0xFF);
  for (size_t i = 0; i < 2 * blackRow.size(); ++i) expected[i] = blackRow[i % blackRow.size()];
  EXPECT_EQ(out, expected);
}

TEST(Threshold, Failures) {
  ManualThreshold manual(128);
  const PagePicture p = image_test::UniformGray(3, 2, 9);
  Bytes out(12, 0x66);
  TraceCapture trace;

  int32_t size = 12;
  image_test::CaptureLog();
  EXPECT_FALSE(Threshold(3, 2, 1, nullptr, 12, out.data(), &size));
  EXPECT_EQ(image_test::GetCapturedLog(), "");
  EXPECT_EQ(size, 12);
  EXPECT_EQ(trace.Text(), "");

  // A size computed without the blank rows.
  size = 8;
  image_test::CaptureLog();
  EXPECT_FALSE(Threshold(3, 2, 1, p.data(), 12, out.data(), &size));
  const std::string err = image_test::GetCapturedLog();
  EXPECT_NE(err.find("DEBUG: CreatDataBin witsStep*nHeightAcual!= * DataBinSize witsStep=4,nHeightAcual=3 "
                     "*DataBinSize=8\r\n"),
            std::string::npos);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(out, Bytes(12, 0x66));
  EXPECT_EQ(trace.Text(), "Threshold:CreatDataBin failed \r\n");

  // Rows that overflow a 32-bit count are refused before allocating.
  size = 12;
  EXPECT_FALSE(Threshold(3, INT32_MAX, 10, p.data(), 12, out.data(), &size));
  EXPECT_EQ(size, 12);
  EXPECT_EQ(trace.Text(), "Threshold:CreatDataBin failed \r\nThreshold GrayData==NULL\r\n");
}

}  // namespace
