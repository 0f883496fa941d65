// 1-bit pages: the exact bytes the printer receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter/mono_page.h"
#include "filter_run_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What one 1-bit page puts on standard output, built by hand from the
// command set: the page-start ESC @, then paper mode, start feed, density,
// alignment 1, the raster picture header and the rows padded to
// `rowBytes` with zeros.
Bytes expectedPage(unsigned char paperModeByte, const Bytes& feed, unsigned char density, const TestPage& page,
                   size_t rowBytes) {
  // Built byte by byte: GCC 12 warns (-Warray-bounds, falsely) on inserting
  // into a vector made from a short initializer list at -O3.
  Bytes out;
  for (unsigned char b : {static_cast<unsigned char>(0x1B), static_cast<unsigned char>(0x40),
                          static_cast<unsigned char>(0x1B), static_cast<unsigned char>(0x01), paperModeByte})
    out.push_back(b);
  for (unsigned char b : feed) out.push_back(b);
  const size_t rows = page.header.cupsHeight;
  const Bytes framing = {0x1D,
                         0x83,
                         density,
                         0x1B,
                         0x61,
                         0x01,
                         0x1D,
                         0x76,
                         0x30,
                         0x00,
                         static_cast<unsigned char>(rowBytes & 0xFF),
                         static_cast<unsigned char>(rowBytes >> 8),
                         static_cast<unsigned char>(rows & 0xFF),
                         static_cast<unsigned char>(rows >> 8)};
  out.insert(out.end(), framing.begin(), framing.end());
  const size_t stored = page.header.cupsBytesPerLine;
  for (size_t y = 0; y < rows; ++y) {
    out.insert(out.end(), page.data.begin() + static_cast<long>(y * stored),
               page.data.begin() + static_cast<long>((y + 1) * stored));
    out.insert(out.end(), rowBytes - stored, 0x00);
  }
  return out;
}

struct MonoCase {
  const char* name;
  unsigned width, height;
  PpdDefaults options;
  unsigned char paperModeByte;
  Bytes feed;
  unsigned char density;
  size_t rowBytes;
};

using MonoPageTest = FilterRunTest;

TEST_F(MonoPageTest, BytesSentForOnePage) {
  const MonoCase cases[] = {
      {"576 wide, feed 2, density 3", 576, 100, {}, 0x00, {0x1B, 0x4A, 0x10}, 0x03, 72},
      {"100 wide: 13 bytes stored, 16 sent", 100, 5, {}, 0x00, {0x1B, 0x4A, 0x10}, 0x03, 16},
      {"paper mode 3", 64, 2, {{"MediaType", 3}}, 0x02, {0x1B, 0x4A, 0x10}, 0x03, 8},
      {"paper mode 4", 64, 2, {{"MediaType", 4}}, 0x01, {0x1B, 0x4A, 0x10}, 0x03, 8},
      {"feed 40 is 255 + 65 units", 64, 2, {{"Openingfeed", 40}}, 0x00, {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x41}, 0x03, 8},
      {"density and feed absent", 64, 2, {{"Density", -1}, {"Openingfeed", -1}}, 0x00, {0x1B, 0x4A, 0xF8}, 0xFF, 8},
  };
  for (const MonoCase& c : cases) {
    SCOPED_TRACE(c.name);
    usePpdOptions(c.options);
    const TestPage page = makePatternPage(makePageHeader(c.width, c.height, 1, CUPS_CSPACE_K));
    const FilterResult r = runFilter(runOf({page}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(unfinishedCommand(r.out), "");
    EXPECT_EQ(bytesWithout(r.out, "status query"), expectedPage(c.paperModeByte, c.feed, c.density, page, c.rowBytes));
  }
}

TEST_F(MonoPageTest, JobOptionsOverrideThePpd) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.options = "Density=5 MediaType=3";
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(printingCommands(r.out),
            (std::vector<std::string>{"init", "paper mode 2", "feed 16", "density 5", "align 1", "raster 8x2"}));
}

TEST_F(MonoPageTest, CopiesAreAnnouncedButThePageIsSentOnce) {
  const FilterResult r = runFilter(runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K, 3))}));
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_GE(lineIndex(r.err, "PAGE: 1 3"), 0);
  EXPECT_EQ(countLines(r.err, "INFO:  开始发送数据Gray."), 1);
  int rasters = 0;
  for (const std::string& c : r.out.commands) rasters += c.rfind("raster ", 0) == 0;
  EXPECT_EQ(rasters, 1);
}

// 576 x 45000 at 1 bit is 3,240,000 bytes of rows: more than the 3 MiB
// command buffer. The page must still arrive whole: the framing once, then
// bands of 3640 rows (256 KiB), each a raster image announcing its rows.
TEST_F(MonoPageTest, LongPageArrivesWholeInBands) {
  const TestPage page = makePatternPage(makePageHeader(576, 45000, 1, CUPS_CSPACE_K));
  const FilterResult r = runFilter(runOf({page}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(unfinishedCommand(r.out), "");
  Bytes expected;
  for (int b : {0x1B, 0x40, 0x1B, 0x01, 0x00, 0x1B, 0x4A, 0x10, 0x1D, 0x83, 0x03, 0x1B, 0x61, 0x01})
    expected.push_back(static_cast<unsigned char>(b));
  for (size_t first = 0; first < 45000; first += 3640) {
    const size_t rows = std::min<size_t>(3640, 45000 - first);
    for (size_t b :
         {size_t{0x1D}, size_t{0x76}, size_t{0x30}, size_t{0x00}, size_t{72}, size_t{0}, rows & 0xFF, rows >> 8})
      expected.push_back(static_cast<unsigned char>(b));
    for (size_t i = first * 72; i < (first + rows) * 72; ++i) expected.push_back(page.data[i]);
  }
  EXPECT_EQ(bytesWithout(r.out, "status query"), expected);
}

TEST(MonoPageLimits, RasterCommandBounds) {
  EXPECT_TRUE(monoPageFitsRasterCommand(65535, 65535));
  EXPECT_FALSE(monoPageFitsRasterCommand(65536, 1));
  EXPECT_FALSE(monoPageFitsRasterCommand(8, 65536));
}

}  // namespace
