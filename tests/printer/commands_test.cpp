#include "printer/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "printer/output_buffer.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

Bytes appended(const std::function<void()>& build) {
  curPagePos = 0;
  build();
  return Bytes(RawData, RawData + curPagePos);
}

Bytes feedSeries(int units) {
  Bytes b;
  if (units < 256) return {0x1B, 0x4A, static_cast<unsigned char>(units & 0xFF)};
  for (int i = 0; i < units / 255; ++i) b.insert(b.end(), {0x1B, 0x4A, 0xFF});
  b.insert(b.end(), {0x1B, 0x4A, static_cast<unsigned char>(units % 255)});
  return b;
}

TEST(CommandBuilders, AppendTheirExactBytes) {
  struct Case {
    const char* name;
    std::function<void()> build;
    Bytes expected;
  } cases[] = {
      {"jobSetup", jobSetup, {0x1B, 0x40}},
      {"Do1b40", Do1b40, {0x1B, 0x40}},
      {"EndPage", EndPage, {0x1B, 0x40}},
      {"pageSetup", pageSetup, {0x1B, 0x40}},
      {"printerInitialize", printerInitialize, {0x1B, 0x40}},
      {"ShutDown", ShutDown, {0x1B, 0x40}},
      {"setDensity 4", [] { setDensity(4); }, {0x1D, 0x83, 0x04}},
      {"setDensity 260", [] { setDensity(260); }, {0x1D, 0x83, 0x04}},
      {"setDensity -1", [] { setDensity(-1); }, {0x1D, 0x83, 0xFF}},
      {"setAlign 0", [] { setAlign(0); }, {0x1B, 0x61, 0x00}},
      {"setAlign 1", [] { setAlign(1); }, {0x1B, 0x61, 0x01}},
      {"setAlign 2", [] { setAlign(2); }, {0x1B, 0x61, 0x02}},
      {"setAlign 3", [] { setAlign(3); }, {0x1B, 0x61, 0x01}},
      {"setAlign -1", [] { setAlign(-1); }, {0x1B, 0x61, 0x01}},
      {"setPaperMode 3", [] { setPaperMode(3); }, {0x1B, 0x01, 0x02}},
      {"setPaperMode 4", [] { setPaperMode(4); }, {0x1B, 0x01, 0x01}},
      {"setPaperMode 2", [] { setPaperMode(2); }, {0x1B, 0x01, 0x00}},
      {"setPaperMode -1", [] { setPaperMode(-1); }, {0x1B, 0x01, 0x00}},
      {"standby 3", [] { setPrinterStandbyTimeCommand(3); }, {0x1B, 0x05, 0x03}},
      {"standby 0", [] { setPrinterStandbyTimeCommand(0); }, {0x1B, 0x05, 0x00}},
      {"standby 4", [] { setPrinterStandbyTimeCommand(4); }, {0x1B, 0x05, 0x00}},
      {"standby -1", [] { setPrinterStandbyTimeCommand(-1); }, {0x1B, 0x05, 0x00}},
      {"queryPrinterStatus", queryPrinterStatus, {0x10, 0x04, 0x04}},
      {"triggerPrinterSelfTest", triggerPrinterSelfTest, {0x1B, 0x03, 0x01}},
      {"triggerButtonPrint", triggerButtonPrint, {0x1B, 0x06, 0x01}},
      {"skiplines 5", [] { skiplines(5); }, {0x1B, 0x4A, 0x05}},
      {"skiplines 300", [] { skiplines(300); }, {0x1B, 0x4A, 0x2C}},
      {"rasterheader 72x1120", [] { rasterheader(72, 1120); },
       {0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x60, 0x04}},
      {"rasterheader 72x1000", [] { rasterheader(72, 1000); },
       {0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0xE8, 0x03}},
      {"setStartFeed 0", [] { setStartFeed(0); }, {0x1B, 0x4A, 0x00}},
      {"setStartFeed 8", [] { setStartFeed(8); }, {0x1B, 0x4A, 0x40}},
      {"setStartFeed 31", [] { setStartFeed(31); }, {0x1B, 0x4A, 0xF8}},
      {"setStartFeed 32", [] { setStartFeed(32); }, {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x01}},
      {"setStartFeed 40", [] { setStartFeed(40); }, {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x41}},
      {"setStartFeed -1", [] { setStartFeed(-1); }, {0x1B, 0x4A, 0xF8}},
      {"setStartFeed 100", [] { setStartFeed(100); }, feedSeries(800)},
      {"cut 1/1/any form 0", [] { CutPaper(1, 1, 7, 0); }, {0x1B, 0x6D}},
      {"cut 1/1 form 1", [] { CutPaper(1, 1, 0, 1); }, {0x1D, 0x56, 0x42, 0x00}},
      {"cut 1/2 form 0", [] { CutPaper(1, 2, 0, 0); }, {0x1B, 0x69}},
      {"cut 1/2 form 1", [] { CutPaper(1, 2, 0, 1); }, {0x1D, 0x56, 0x41, 0x00}},
      {"cut 1/-1 form 1", [] { CutPaper(1, -1, 0, 1); }, {0x1D, 0x56, 0x41, 0x00}},
      {"cut 2/0/1 form 0", [] { CutPaper(2, 0, 1, 0); }, {0x1B, 0x6D}},
      {"cut 2/0/1 form 1", [] { CutPaper(2, 0, 1, 1); }, {0x1D, 0x56, 0x42, 0x00}},
      {"cut 2/0/3 form 0", [] { CutPaper(2, 0, 3, 0); }, {0x1B, 0x69}},
      {"cut 2/0/3 form 2", [] { CutPaper(2, 0, 3, 2); }, {0x1D, 0x56, 0x41, 0x00}},
      {"cut 1/0", [] { CutPaper(1, 0, 1, 0); }, {}},
      {"cut 2/1/1", [] { CutPaper(2, 1, 1, 0); }, {}},
      {"cut 2/0/0", [] { CutPaper(2, 0, 0, 0); }, {}},
      {"cut 3", [] { CutPaper(3, 1, 1, 0); }, {}},
      {"cut 0", [] { CutPaper(0, 1, 1, 0); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes got = appended(c.build);
    EXPECT_EQ(hex(got), hex(c.expected));
  }
  curPagePos = 0;
}

TEST(CommandBuilders, CancelJobPadsThenResetsTwice) {
  Bytes got = appended(cancelJob);
  ASSERT_EQ(got.size(), 604u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 600), Bytes(600, 0x00));
  EXPECT_EQ(hex(Bytes(got.begin() + 600, got.end())), "1B 40 1B 40 ");
  curPagePos = 0;
}

TEST(CommandBuilders, BuildersObeyTheBufferBound) {
  curPagePos = kRawDataSize - 2;
  rasterheader(72, 1120);
  EXPECT_EQ(curPagePos, kRawDataSize);
  EXPECT_EQ(RawData[kRawDataSize - 2], 0x1D);
  EXPECT_EQ(RawData[kRawDataSize - 1], 0x76);
  curPagePos = 0;
}

TEST(CommandBuilders, FeedSeriesMatchesTheStartFeedForManySteps) {
  for (int steps = -40; steps <= 400; ++steps) {
    SCOPED_TRACE(steps);
    Bytes viaTemplate;
    forEachFeedByte(steps, [&](int b) { viaTemplate.push_back(static_cast<unsigned char>(b)); });
    EXPECT_EQ(viaTemplate, feedSeries(8 * steps));
    EXPECT_EQ(appended([steps] { setStartFeed(steps); }), viaTemplate);
  }
  curPagePos = 0;
}

struct StdoutRun {
  std::string out, err;
};

StdoutRun capture(const std::function<void()>& f) {
  curPagePos = 0;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  f();
  std::fflush(stdout);
  StdoutRun r;
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

TEST(DirectBuilders, BatteryQueryGoesToStdoutNotTheBuffer) {
  StdoutRun r = capture(queryPrinterQuantityOfElectricity);
  EXPECT_EQ(r.out, std::string("\x10\x04\x05", 3));
  EXPECT_EQ(curPagePos, 0);
}

TEST(DirectBuilders, EndFeedSingleCommandWithItsDebugLines) {
  StdoutRun first = capture([] { setEndFeed(8); });
  EXPECT_EQ(first.out, std::string("\x1B\x4A\x40", 3));
  EXPECT_EQ(curPagePos, 0);
  EXPECT_EQ(first.err,
            "DEBUG: EndFeed -- 8.\n"
            "DEBUG: EndFeed -- 3 length8. -- 345\n"
            "DEBUG: EndFeed -- 3 length0. -- 346\n"
            "DEBUG: EndFeed -- 3 length64. -- 347\n"
            "DEBUG: EndFeed -- 3 length64. -- 347\n"
            "DEBUG: EndFeed -- 3 length64. -- 347\n");
  StdoutRun negative = capture([] { setEndFeed(-1); });
  EXPECT_EQ(negative.out, std::string("\x1B\x4A\xF8", 3));
  EXPECT_NE(negative.err.find("DEBUG: EndFeed -- 3 length-8. -- 347\n"), std::string::npos);
  EXPECT_NE(negative.err.find("DEBUG: EndFeed -- 3 length248. -- 347\n"), std::string::npos);
}

TEST(DirectBuilders, EndFeedSplitSeriesWithItsDebugLines) {
  StdoutRun r = capture([] { setEndFeed(70); });  // 560 units: 255, 255, 50
  EXPECT_EQ(r.out, std::string("\x1B\x4A\xFF\x1B\x4A\xFF\x1B\x4A\x32", 9));
  EXPECT_EQ(r.err,
            "DEBUG: EndFeed -- 70.\n"
            "DEBUG: EndFeed -- 1 length255. -- 331\n"
            "DEBUG: EndFeed -- 1 length255. -- 331\n"
            "DEBUG: EndFeed -- 2 length50. -- 338\n");
}

TEST(BitSwat, ReversesBitOrder) {
  struct Case {
    unsigned char in, out;
  } cases[] = {{0x01, 0x80}, {0x12, 0x48}, {0xF0, 0x0F}, {0x00, 0x00}, {0xFF, 0xFF}, {0xA5, 0xA5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.in));
    EXPECT_EQ(BitSwat(c.in), c.out);
  }
  for (int b = 0; b < 256; ++b) {
    unsigned char expected = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (b & (1 << bit)) expected |= static_cast<unsigned char>(0x80 >> bit);
    EXPECT_EQ(BitSwat(static_cast<unsigned char>(b)), expected) << b;
  }
}

}  // namespace
