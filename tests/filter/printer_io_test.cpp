// Standard output has one writer at a time, and a vanished backend ends the
// job cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/printer_io.h"
#include "filter_run_support.h"
#include "printer/output_buffer.h"

namespace {

using PrinterOutputTest = FilterRunTest;

TEST(SendDataToBackEnd, WritesEveryByteAndLeavesTheBuffer) {
  CommandBuffer buffer;
  const unsigned char data[] = {0x00, 0x1B, 0x40, 0xFF, 0x0A};
  outputarray(buffer, data, 5);
  ::testing::internal::CaptureStdout();
  SendDataToBackEnd(buffer.data(), static_cast<size_t>(buffer.size()));
  SendDataToBackEnd(buffer.data(), 0);
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(data), 5));
  EXPECT_EQ(buffer.size(), 5);
}

// The filter's sink writes the pieces of a block in order, each whole.
TEST(StandardOutputSink, WritesThePiecesOfABlockInOrder) {
  const std::vector<unsigned char> a = {0x1D, 0x76, 0x30, 0x00}, b(70000, 0x5A), c = {};
  ::testing::internal::CaptureStdout();
  const bool sent = standardOutputSink().send({ByteSpan(a), ByteSpan(b), ByteSpan(c), ByteSpan(a)});
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(sent);
  std::string expected(a.begin(), a.end());
  expected.append(b.begin(), b.end());
  expected.append(a.begin(), a.end());
  EXPECT_EQ(out, expected);
}

// A 3.2 MB page goes out (in bands) while the monitor polls every millisecond and a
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
  // 45000 rows go out in bands of 3640 rows (kMonoBandBytes).
  std::vector<std::string> onePage = {"init", "paper mode 0", "feed 16", "density 3", "align 1"};
  onePage.insert(onePage.end(), 12, "raster 72x3640");
  onePage.push_back("raster 72x1320");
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
  while (r.out.commands[firstRaster] != "raster 72x3640") ++firstRaster;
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
