/*
 * Checks how bytes reach a CommandBuffer through outputarray, outputCommand and mputchar, and what
 * happens once it holds kRawDataSize bytes. Each fixture test starts with an empty buffer and
 * points the global path at its own folder, so a dropped byte shows up as text in Print.log. Tests
 * that expect trace lines switch tracing on themselves; TearDown switches it off again. The lo and
 * hi checks need no fixture.
 */
#include "printer/output_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diag/trace_log.h"

namespace {

namespace fs = std::filesystem;

// Routes trace output into a private folder so the dropped-byte lines can be
// counted without touching the shared /tmp log.
class OutputBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rv-buffer-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::snprintf(path, sizeof path, "%s", dir_.c_str());
  }
  void TearDown() override {
    // Tracing stops and path is emptied before the folder goes, so nothing later writes there. The
    // next test reuses the same folder name and must find no old log.
    SetSaveLogDataFalg(0);
    path[0] = 0;
    fs::remove_all(dir_);
  }
  // A missing log reads as an empty string, just like an empty one.
  std::string traceText() const {
    std::ifstream in(dir_ / "Print.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Fills the buffer with zeros up to `count` bytes.
  void fillTo(int32_t count) {
    // count must not be below the current size: a negative difference would turn into a huge
    // size_t.
    const std::vector<unsigned char> zeros(static_cast<size_t>(count - buf_.size()), 0);
    buf_.append(zeros.data(), static_cast<int32_t>(zeros.size()));
    ASSERT_EQ(buf_.size(), count);
  }
  static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  fs::path dir_;
  CommandBuffer buf_;
};

const std::string kDropLine = " MaxRawDataSize=3145728 Is  too small \r\n";

TEST_F(OutputBufferTest, AppendsStoreInOrderAndCount) {
  const unsigned char a[] = {1, 2, 3};
  outputarray(buf_, a, 3);
  const unsigned char b[] = {4, 5};
  outputCommand(buf_, 2, b);
  mputchar(buf_, 0x1FF);  // only the low 8 bits
  ASSERT_EQ(buf_.size(), 6);
  const unsigned char expected[] = {1, 2, 3, 4, 5, 0xFF};
  EXPECT_EQ(0, std::memcmp(buf_.data(), expected, 6));
}

TEST_F(OutputBufferTest, NonPositiveCountsAppendNothing) {
  SetSaveLogDataFalg(1);
  const unsigned char a[] = {9};
  for (int32_t count : {0, -1, -1000}) {
    SCOPED_TRACE(count);
    outputarray(buf_, a, count);
    outputCommand(buf_, count, a);
    EXPECT_EQ(buf_.size(), 0);
  }
  EXPECT_EQ(traceText(), "");
}

TEST_F(OutputBufferTest, LastPlaceIsFilledThenBytesAreDroppedWithOneTraceLineEach) {
  SetSaveLogDataFalg(1);
  fillTo(kRawDataSize - 1);  // 3,145,727
  mputchar(buf_, 0xAB);
  EXPECT_EQ(buf_.size(), kRawDataSize);
  EXPECT_EQ(buf_.data()[kRawDataSize - 1], 0xAB);
  EXPECT_EQ(traceText(), "");
  mputchar(buf_, 0xCD);
  EXPECT_EQ(buf_.size(), kRawDataSize);
  EXPECT_EQ(buf_.data()[kRawDataSize - 1], 0xAB);
  EXPECT_EQ(traceText(), kDropLine);
}

TEST_F(OutputBufferTest, PartialAppendKeepsItsFirstBytes) {
  SetSaveLogDataFalg(1);
  fillTo(kRawDataSize - 5);
  const unsigned char ten[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  // Five places are free, so 10 to 14 are stored and 15 to 19 are dropped, one trace line each.
  outputarray(buf_, ten, 10);
  EXPECT_EQ(buf_.size(), kRawDataSize);
  EXPECT_EQ(0, std::memcmp(buf_.data() + kRawDataSize - 5, ten, 5));
  EXPECT_EQ(traceText(), repeat(kDropLine, 5));
}

TEST_F(OutputBufferTest, DroppedBytesAreSilentWhileTracingIsOff) {
  fillTo(kRawDataSize);
  mputchar(buf_, 1);
  EXPECT_EQ(buf_.size(), kRawDataSize);
  EXPECT_FALSE(fs::exists(dir_ / "Print.log"));
}

// 300 is 1 * 256 + 44, hence lo 44 and hi 1. Bits above the low 16 are ignored: 0x12345 gives 0x45
// and 0x23.
TEST(ByteSplit, LoAndHi) {
  struct Case {
    int32_t value;
    unsigned lo, hi;
  } cases[] = {{300, 44, 1}, {0, 0, 0}, {0xFFFF, 0xFF, 0xFF}, {0x12345, 0x45, 0x23}, {-1, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(lo(c.value), c.lo);
    EXPECT_EQ(hi(c.value), c.hi);
  }
}

}  // namespace
