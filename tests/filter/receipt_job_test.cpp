// The receipt options through the whole filter: where cuts and drawer
// pulses fall, which rows are left out, the head width, the quick status
// check, and faults after a copy or between pages that hold the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter_run_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The commands reduced to R (raster), f (feed of 1 or more), P/F (partial
// or full cut), D1/D2 (drawer pulses), joined by blanks.
std::string tokens(const PrinterStream& out) {
  std::string t;
  for (const std::string& c : out.commands) {
    std::string w;
    if (c.rfind("raster ", 0) == 0) w = "R";
    if (c.rfind("feed ", 0) == 0 && c != "feed 0") w = "f";
    if (c.rfind("cut partial", 0) == 0) w = "P";
    if (c.rfind("cut full", 0) == 0) w = "F";
    if (c.rfind("drawer ", 0) == 0) w = "D" + c.substr(7, 1);
    if (!w.empty()) t += (t.empty() ? "" : " ") + w;
  }
  return t;
}

// A gray (K) page of `width` x `height`, white but for black rows
// [firstBlack, lastBlack].
TestPage bandPage(unsigned width, unsigned height, unsigned firstBlack, unsigned lastBlack, unsigned copies = 1) {
  TestPage page;
  page.header = makePageHeader(width, height, 8, CUPS_CSPACE_K, copies);
  page.data.assign(static_cast<size_t>(width) * height, 0);
  for (unsigned y = firstBlack; y <= lastBlack && y < height; ++y)
    for (unsigned x = 0; x < width; ++x) page.data[y * width + x] = 255;
  return page;
}

// The same as a 1-bit page.
TestPage bandMonoPage(unsigned width, unsigned height, unsigned firstBlack, unsigned lastBlack) {
  TestPage page;
  page.header = makePageHeader(width, height, 1, CUPS_CSPACE_K);
  const unsigned bytes = page.header.cupsBytesPerLine;
  page.data.assign(static_cast<size_t>(bytes) * height, 0);
  for (unsigned y = firstBlack; y <= lastBlack && y < height; ++y)
    for (unsigned x = 0; x < bytes; ++x) page.data[y * bytes + x] = 0xFF;
  return page;
}

// Index of the n-th (0-based) command starting with `prefix`, or -1.
int nthCommand(const PrinterStream& out, const std::string& prefix, int n) {
  for (size_t i = 0; i < out.commands.size(); ++i)
    if (out.commands[i].rfind(prefix, 0) == 0 && n-- == 0) return static_cast<int>(i);
  return -1;
}

int queriesBetween(const PrinterStream& out, int from, int to) {
  int n = 0;
  for (int i = from + 1; i < to; ++i) n += out.commands[static_cast<size_t>(i)] == "status query";
  return n;
}

using ReceiptJobTest = FilterRunTest;

// The test PPD feeds 16 units after each 8-bit copy (AfterFeed 0,
// Openingfeed 2) and before each 1-bit page.
TEST_F(ReceiptJobTest, CutsAndDrawerPulsesFallWhereTheOptionsPutThem) {
  const TestPage gray = bandPage(64, 20, 5, 9, 2);
  const TestPage mono = bandMonoPage(64, 20, 5, 9);
  const struct {
    const char* name;
    PpdDefaults options;
    std::vector<TestPage> pages;
    std::string want;
  } kCases[] = {
      {"no cut", {{"PaperCutMode", 0}}, {gray}, "R f R f"},
      {"partial cut after the job", {{"PaperCutMode", 1}}, {gray, mono}, "R f R f f R P"},
      {"full cut after the job", {{"PaperCutMode", 2}}, {gray}, "R f R f F"},
      {"partial cut after every copy", {{"PaperCutMode", 3}}, {gray}, "R f P R f P"},
      {"full cut after every page", {{"PaperCutMode", 4}}, {mono, gray}, "f R F R f F R f F"},
      {"drawer 1 at the start", {{"PaperCutMode", 1}, {"CashDrawer", 1}}, {gray, mono}, "D1 R f R f f R P"},
      {"drawer 1 at the end", {{"CashDrawer", 2}}, {mono}, "f R D1"},
      {"drawer 2 at the start", {{"CashDrawer", 3}}, {mono, mono}, "D2 f R f R"},
      {"drawer 2 at the end, after the cut", {{"PaperCutMode", 2}, {"CashDrawer", 4}}, {gray}, "R f R f F D2"},
      {"no drawer", {{"CashDrawer", 0}}, {gray}, "R f R f"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    usePpdOptions(c.options);
    const FilterResult r = runFilter(runOf(c.pages));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(tokens(r.out), c.want);
    EXPECT_EQ(unfinishedCommand(r.out), "");
  }
}

TEST_F(ReceiptJobTest, CutAndPulseBytes) {
  usePpdOptions({{"PaperCutMode", 3}, {"CashDrawer", 3}, {"AfterFeed", -1}});
  const FilterResult r = runFilter(runOf({bandPage(64, 20, 5, 9)}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const Bytes stream = bytesWithout(r.out, "status query");
  const Bytes pulse = {0x1B, 0x70, 0x01, 0x19, 0xFA};  // drawer 2, 50 ms on, 500 ms off
  const Bytes cut = {0x1D, 0x56, 0x42, 0x00};          // feed to the cutter, partial cut
  EXPECT_NE(std::search(stream.begin(), stream.end(), pulse.begin(), pulse.end()), stream.end());
  ASSERT_GE(stream.size(), cut.size());
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), stream.end() - 4)) << commandSummary(r.out);
}

TEST_F(ReceiptJobTest, NoPulseForAJobCanceledBeforeItPrinted) {
  usePpdOptions({{"CashDrawer", 1}, {"PaperCutMode", 2}});
  FilterRun run = runOf({bandPage(64, 20, 5, 9)});
  run.printer = steadyPrinter(PrinterCondition::kOutOfPaper);
  run.sigtermAfterBytes = 12;  // the page's ESC @ and a few queries: the job waits for paper
  const FilterResult r = runFilter(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(tokens(r.out), "");
  EXPECT_NE(r.err.find("INFO: Job canceled."), std::string::npos) << r.err;
}

// MediaType 0 puts 120 blank rows after the picture of an 8-bit page;
// Imagealgorithm 0 with Threshold 128 prints the black rows only.
TEST_F(ReceiptJobTest, BlankRowsAreLeftOutAsTrimBlankSays) {
  const struct {
    const char* name;
    int trim;
    TestPage page;
    std::vector<std::string> want;
  } kCases[] = {
      {"8-bit, as today", 0, bandPage(64, 40, 10, 19), {"raster 8x160", "feed 16"}},
      {"8-bit, after the print", 1, bandPage(64, 40, 10, 19), {"raster 8x140", "feed 16"}},
      {"8-bit, before and after", 2, bandPage(64, 40, 10, 19), {"raster 8x130", "feed 16"}},
      {"8-bit, one row at the very bottom", 2, bandPage(64, 40, 39, 39), {"raster 8x121", "feed 16"}},
      {"8-bit, nothing to print: the blank rows are fed", 2, bandPage(64, 40, 99, 99), {"feed 16", "feed 120"}},
      {"1-bit, as today", 0, bandMonoPage(64, 20, 5, 9), {"feed 16", "raster 8x20"}},
      {"1-bit, after the print", 1, bandMonoPage(64, 20, 5, 9), {"feed 16", "raster 8x10"}},
      {"1-bit, before and after", 2, bandMonoPage(64, 20, 5, 9), {"feed 16", "raster 8x5"}},
      {"1-bit, nothing to print: nothing sent", 2, bandMonoPage(64, 20, 99, 99), {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    usePpdOptions({{"TrimBlank", c.trim}});
    const FilterResult r = runFilter(runOf({c.page}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> got;
    for (const std::string& cmd : r.out.commands)
      if (cmd.rfind("raster", 0) == 0 || (cmd.rfind("feed", 0) == 0 && cmd != "feed 0")) got.push_back(cmd);
    EXPECT_EQ(got, c.want);
    // What prints starts with the first black row: every row of the picture
    // up to the blank tail has its dots.
    if (c.trim == 2 && !r.out.rows.empty() && !c.want.empty() && c.want[0].rfind("raster", 0) == 0 &&
        c.page.header.cupsBitsPerColor == 8) {
      EXPECT_EQ(r.out.rows.front(), Bytes(8, 0xFF));
    }
  }
}

// Pages wider than the PPD's printable width are cut to it, on both paths,
// with a WARNING; without the attribute they go out as they are.
TEST_F(ReceiptJobTest, PagesWiderThanTheHeadAreCutToIt) {
  const struct {
    const char* name;
    std::string attribute;
    TestPage page;
    std::string raster;
    bool warned;
  } kCases[] = {
      {"8-bit, 96 dots on a 64-dot head", "*VantrelPrintableWidth: \"64\"\n", bandPage(96, 10, 0, 9), "raster 8x130",
       true},
      {"1-bit, 96 dots on a 64-dot head", "*VantrelPrintableWidth: \"64\"\n", bandMonoPage(96, 10, 0, 9), "raster 8x10",
       true},
      {"8-bit, as wide as the head", "*VantrelPrintableWidth: \"96\"\n", bandPage(96, 10, 0, 9), "raster 12x130",
       false},
      {"no printable width in the PPD", "", bandMonoPage(96, 10, 0, 9), "raster 12x10", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    usePpdOptions({}, c.attribute);
    const FilterResult r = runFilter(runOf({c.page}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const int raster = nthCommand(r.out, "raster", 0);
    ASSERT_GE(raster, 0);
    EXPECT_EQ(r.out.commands[static_cast<size_t>(raster)], c.raster);
    EXPECT_EQ(r.err.find("WARNING: The page is 96 dots wide") != std::string::npos, c.warned) << r.err;
  }
}

// With a poll interval of 10 s, only the quick check lets a job print in
// time: its queries follow each answer, at least 50 ms apart, and the page
// starts when the printer is ready.
TEST_F(ReceiptJobTest, QuickStatusCheckDoesNotWaitForThePollInterval) {
  usePpdOptions({{"StatusCheck", 1}});
  FilterRun run = runOf({bandPage(64, 20, 5, 9, 2), bandMonoPage(64, 20, 5, 9), bandMonoPage(64, 20, 5, 9)});
  run.env.push_back("RASTERTOVANTREL_POLL_MS=10000");
  run.timeoutMs = 15000;
  const FilterResult r = runFilter(run);
  ASSERT_FALSE(r.timedOut) << r.err;
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(tokens(r.out), "R f R f f R f R");
  ASSERT_GE(r.queryTimes.size(), 3u);
  for (size_t i = 1; i < 3; ++i) EXPECT_GE(r.queryTimes[i] - r.queryTimes[i - 1], 0.040) << i;
  EXPECT_EQ(nthCommand(r.out, "status query", 3), nthCommand(r.out, "raster", 0) + 2)  // after raster, feed
      << commandSummary(r.out);
}

// The printer answers normal three times, then out of paper twice: the
// fault comes right after the first picture. Whatever the options, the
// next copy or page (or the end of the job) waits for three normal answers,
// and the scheduler hears of the fault.
TEST_F(ReceiptJobTest, AFaultAfterACopyOrPageHoldsTheJob) {
  const struct {
    const char* name;
    PpdDefaults options;
    std::vector<TestPage> pages;
  } kCases[] = {
      {"between copies", {}, {bandPage(64, 20, 5, 9, 2)}},
      {"between 1-bit pages", {}, {bandMonoPage(64, 20, 5, 9), bandMonoPage(64, 20, 5, 9)}},
      {"between copies, quick check", {{"StatusCheck", 1}}, {bandPage(64, 20, 5, 9, 2)}},
      {"between 1-bit pages, quick check",
       {{"StatusCheck", 1}},
       {bandMonoPage(64, 20, 5, 9), bandMonoPage(64, 20, 5, 9)}},
      {"after the last page, before the cut", {{"PaperCutMode", 1}}, {bandMonoPage(64, 20, 5, 9)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    usePpdOptions(c.options);
    FilterRun run = runOf(c.pages);
    PrinterStatusModel printer;
    printer.phases = {{statusByteFor(PrinterCondition::kNormal), 3},
                      {statusByteFor(PrinterCondition::kOutOfPaper), 2},
                      {statusByteFor(PrinterCondition::kNormal), 1}};
    run.printer = printer;
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const int first = nthCommand(r.out, "raster", 0);
    int next = nthCommand(r.out, "raster", 1);
    if (next < 0) next = nthCommand(r.out, "cut", 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(next, 0) << commandSummary(r.out);
    // Two answers of the fault and three normal ones before the next step.
    EXPECT_GE(queriesBetween(r.out, first, next), 5) << commandSummary(r.out);
    EXPECT_NE(r.err.find("INFO: Status Process Error -- Out of paper."), std::string::npos);
    EXPECT_NE(r.err.find("media-empty-error"), std::string::npos);
  }
}

}  // namespace
