// The raster page header's fields written to the trace log.
#include "filter/page_header_dump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "diag/trace_log.h"

namespace {

// Points the trace log at a private temporary directory with tracing off;
// restores both afterwards, removing the log.
class PageHeaderDump : public testing::Test {
 protected:
  // The trace log's folder and switch are globals, so both are saved before being changed. mkdtemp
  // rewrites the X's in place, which is why the template is a writable array and not a string
  // literal.
  void SetUp() override {
    char dir[] = "/tmp/rv_header_dump_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // The whole array is copied, so savedPath_ must be at least as large as path; growing path
    // means growing savedPath_ too.
    std::memcpy(savedPath_, path, sizeof path);
    std::snprintf(path, sizeof path, "%s", dir_.c_str());
    savedLog_ = nSaveLogData;
    nSaveLogData = 0;
  }
  void TearDown() override {
    nSaveLogData = savedLog_;
    std::memcpy(path, savedPath_, sizeof path);
    // The log has to go first, since rmdir removes only an empty directory. In a test that wrote
    // no log, remove just fails and its result is ignored.
    std::remove(LogName().c_str());
    rmdir(dir_.c_str());
  }

  std::string LogName() const { return dir_ + "/Print.log"; }
  // Asks the file system rather than reading the file, because TraceText returns the same empty
  // string for a missing log and for an empty one.
  bool LogExists() const {
    struct stat st;
    return stat(LogName().c_str(), &st) == 0;
  }
  // Binary mode keeps the "\r\n" line ends exactly as written.
  std::string TraceText() const {
    std::ifstream in(LogName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  char savedPath_[256];
  int savedLog_ = 0;
};

TEST_F(PageHeaderDump, PageHeaderFieldsGoToTheTraceLog) {
  cups_page_header2_t h{};
  h.Duplex = CUPS_TRUE;
  h.HWResolution[0] = 203, h.HWResolution[1] = 204;
  h.ImagingBoundingBox[0] = 1, h.ImagingBoundingBox[1] = 2, h.ImagingBoundingBox[2] = 3, h.ImagingBoundingBox[3] = 4;
  h.Margins[0] = 5, h.Margins[1] = 6;
  h.ManualFeed = CUPS_FALSE;
  h.MediaPosition = 7;
  h.NumCopies = 2;
  h.Orientation = CUPS_ORIENT_90;
  h.PageSize[0] = 204, h.PageSize[1] = 841;
  h.cupsWidth = 576;
  h.cupsHeight = 3000;
  h.cupsMediaType = 0xFFFFFFFFu;  // printed signed
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = 1728;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = CUPS_CSPACE_RGB;
  h.cupsCompression = 0;

  // With the switch at 0 the call must not even create the file. The exact comparison further down
  // would also show anything this call had left behind.
  SaveCupsPageHeader2Info(&h);
  EXPECT_FALSE(LogExists()) << "tracing is off";

  nSaveLogData = 1;
  SaveCupsPageHeader2Info(&h);
  // Comparing the whole text fixes the order of the fields, the spacing and the line ends, and
  // shows enum constants as their numbers: CUPS_ORIENT_90 as 1, CUPS_ORDER_CHUNKED as 0.
  EXPECT_EQ(TraceText(),
            "SaveCupsPageHeader2Info:StartPage\r\n"
            "SaveCupsPageHeader2Info: Duplex = 1\r\n"
            "SaveCupsPageHeader2Info: HWResolution = [ 203 204 ]\r\n"
            "SaveCupsPageHeader2Info: ImagingBoundingBox = [ 1 2 3 4 ]\r\n"
            "SaveCupsPageHeader2Info: Margins = [ 5 6 ]\r\n"
            "SaveCupsPageHeader2Info: ManualFeed = 0\r\n"
            "SaveCupsPageHeader2Info: MediaPosition = 7\r\n"
            "SaveCupsPageHeader2Info: NumCopies = 2\r\n"
            "SaveCupsPageHeader2Info: Orientation = 1\r\n"
            "SaveCupsPageHeader2Info: PageSize = [ 204 841 ]\r\n"
            "SaveCupsPageHeader2Info: cupsWidth = 576\r\n"
            "SaveCupsPageHeader2Info: cupsHeight = 3000\r\n"
            "SaveCupsPageHeader2Info: cupsMediaType = -1\r\n"
            "SaveCupsPageHeader2Info: cupsBitsPerColor = 8\r\n"
            "SaveCupsPageHeader2Info: cupsBitsPerPixel = 24\r\n"
            "SaveCupsPageHeader2Info: cupsBytesPerLine = 1728\r\n"
            "SaveCupsPageHeader2Info: cupsColorOrder = 0\r\n"
            "SaveCupsPageHeader2Info: cupsColorSpace = 1\r\n"
            "SaveCupsPageHeader2Info: cupsCompression = 0\r\n");
}

// Enum-typed fields hold whatever the raster stream carried; they are
// written as numbers, never loaded as their enum.
TEST_F(PageHeaderDump, HeaderFieldsOutsideTheirEnumsAreWrittenAsNumbers) {
  cups_page_header2_t h{};
  // 0xFFFFFFF0 read as a signed 32-bit number is -16, the value expected in the log.
  const uint32_t duplex = 2, orientation = 9, order = 5, space = 0xFFFFFFF0u;
  // memcpy puts the raw bits in place without converting an out-of-range number to the enum type
  // in C++. The fixed size of 4 relies on each of these fields being four bytes wide.
  std::memcpy(&h.Duplex, &duplex, 4);
  std::memcpy(&h.Orientation, &orientation, 4);
  std::memcpy(&h.cupsColorOrder, &order, 4);
  std::memcpy(&h.cupsColorSpace, &space, 4);
  nSaveLogData = 1;
  SaveCupsPageHeader2Info(&h);
  const std::string text = TraceText();
  // Only these four lines are looked for, so this test depends neither on their order nor on the
  // other fields.
  for (const char* line :
       {"Duplex = 2\r\n", "Orientation = 9\r\n", "cupsColorOrder = 5\r\n", "cupsColorSpace = -16\r\n"})
    EXPECT_NE(text.find(std::string("SaveCupsPageHeader2Info: ") + line), std::string::npos) << line << text;
}

}  // namespace
