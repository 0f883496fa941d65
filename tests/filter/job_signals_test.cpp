// Canceling a job with SIGTERM leaves the printer clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/page_encoder.h"
#include "filter/job_signals.h"
#include "filter_run_support.h"

namespace {

using CancelTest = FilterRunTest;

// The last commands a canceled job sends: 600 zero bytes and two ESC @.
const std::vector<std::string> kCancelTail = {"zeros 600", "init", "init"};

std::vector<std::string> tail(const std::vector<std::string>& commands, size_t n) {
  if (commands.size() < n) return commands;
  return std::vector<std::string>(commands.end() - static_cast<long>(n), commands.end());
}

// SIGTERM while a long 1-bit page goes out: the band under way is finished
// (no picture is left open), the rest of the page and the next page are not
// sent, and the reset follows. At most one band of 256 KiB, about 2 s at a
// receipt printer's pace, goes out after the signal.
TEST_F(CancelTest, SigtermInsideALongPageStopsAfterTheBandUnderWay) {
  const TestPage page = makePatternPage(makePageHeader(576, 45000, 1, CUPS_CSPACE_K));
  FilterRun run = runOf({page, page});
  run.readPauseMs = 2;             // a slow printer: the page is still going out at the signal
  run.sigtermAfterBytes = 300000;  // inside the second band of 3640 rows
  const FilterResult r = runFilter(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(unfinishedCommand(r.out), "");
  const std::vector<std::string> commands = printingCommands(r.out);
  const long bands = std::count(commands.begin(), commands.end(), "raster 72x3640");
  EXPECT_GE(bands, 2);  // the band under way at the signal is finished
  EXPECT_LE(bands, 3) << commandSummary(r.out);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "raster 72x1320"), 0);  // the page's last band
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "paper mode 0"), 1);    // page 2 never starts
  EXPECT_EQ(r.out.rows.size(), 16 + static_cast<size_t>(bands) * 3640);
  EXPECT_LE(r.out.bytes.size(), 300000 + 2 * (kMonoBandBytes + 64) + 1000);
  EXPECT_EQ(tail(commands, 3), kCancelTail) << commandSummary(r.out);
  EXPECT_EQ(tail(r.out.commands, 3), kCancelTail);  // no query after the reset
  EXPECT_EQ(splitLines(r.err).back(), "INFO: Job canceled.");
  EXPECT_EQ(countLines(r.err, "INFO: Ready to print."), 0);
}

TEST_F(CancelTest, SigtermWhileWaitingForAFaultedPrinter) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.printer = steadyPrinter(PrinterCondition::kCoverOpen);
  run.sigtermAfterBytes = 8;  // the page's ESC @ and a query or two
  run.timeoutMs = 10000;
  const FilterResult r = runFilter(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(unfinishedCommand(r.out), "");
  const std::vector<std::string> commands = printingCommands(r.out);
  EXPECT_EQ(
      std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("raster", 0) == 0; }),
      0);
  EXPECT_EQ(tail(r.out.commands, 3), kCancelTail);
  EXPECT_EQ(splitLines(r.err).back(), "INFO: Job canceled.");
}

TEST(SleepUnlessCanceled, StopFlagEndsTheSleepEarly) {
  std::atomic<bool> stop{true};
  EXPECT_FALSE(sleepUnlessCanceled(60000, &stop));
  stop.store(false);
  EXPECT_TRUE(sleepUnlessCanceled(1, &stop));
}

}  // namespace
