// Standard output has one writer at a time, and a vanished backend ends the
// job cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/printer_io.h"
#include "filter_run_support.h"

namespace {

using PrinterOutputTest = FilterRunTest;

// A 3.2 MB picture goes out while the monitor polls every millisecond and a
// slow printer keeps the write going for a while. Any query written inside
// the picture would shift its bytes and break the parse.
TEST_F(PrinterOutputTest, StatusQueriesNeverLandInsideAPicture) {
  const TestPage page = makePatternPage(makePageHeader(576, 45000, 1, CUPS_CSPACE_K));
  FilterRun run = runOf({page, page});
  run.env.push_back("RASTERTOVANTREL_POLL_MS=1");
  run.readPauseMs = 1;
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(unfinishedCommand(r.out), "");
  const std::vector<std::string> onePage = {"init", "paper mode 0", "feed 16", "density 3", "align 1",
                                            "raster 72x45000"};
  std::vector<std::string> expected = onePage;
  expected.insert(expected.end(), onePage.begin(), onePage.end());
  EXPECT_EQ(printingCommands(r.out), expected);
  // Both pictures arrived intact, row for row.
  ASSERT_EQ(r.out.rows.size(), 2 * (16 + 45000u));
  for (size_t p = 0; p < 2; ++p)
    for (size_t y = 0; y < 45000; y += 997)
      ASSERT_EQ(r.out.rows[p * 45016 + 16 + y],
                std::vector<unsigned char>(page.data.begin() + static_cast<long>(y * 72),
                                           page.data.begin() + static_cast<long>((y + 1) * 72)));
  // The monitor was polling between the pages too.
  size_t firstRaster = 0;
  while (r.out.commands[firstRaster] != "raster 72x45000") ++firstRaster;
  size_t queriesAfter = 0;
  for (size_t i = firstRaster; i < r.out.commands.size(); ++i) queriesAfter += r.out.commands[i] == "status query";
  EXPECT_GE(queriesAfter, 1u);
}

TEST_F(PrinterOutputTest, BrokenOutputWhileSendingAPageEndsTheJob) {
  FilterRun run = runOf({makePatternPage(makePageHeader(576, 45000, 1, CUPS_CSPACE_K))});
  run.closeOutputAfterBytes = 100000;
  const FilterResult r = runFilter(run);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(), "ERROR: Unable to send data to the printer: Broken pipe") << r.err;
}

TEST_F(PrinterOutputTest, BrokenOutputWhileWaitingForTheDataEndsTheJob) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.printer = steadyPrinter(PrinterCondition::kOutOfPaper);  // the page never goes out
  run.closeOutputAfterBytes = 1;
  run.timeoutMs = 10000;
  const FilterResult r = runFilter(run);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(), "ERROR: Unable to send data to the printer: Broken pipe") << r.err;
}

}  // namespace
