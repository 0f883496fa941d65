// The filter on another maker's ESC/POS printer (a PPD naming a generic
// model): status from DLE EOT one-byte answers, raster images within the
// printer's limits, picture data without real-time sequences, and a printer
// that answers nothing remembered from one job to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter_run_support.h"
#include "printer_connection.h"

namespace {

const char kNormal[] = "INFO: Status Process OK -- Normal.";
const char kSending[] = "INFO:  开始发送数据Gray.";

class GenericPrinterTest : public FilterRunTest {
 protected:
  void SetUp() override {
    FilterRunTest::SetUp();
    usePpdOptions({}, "*VantrelModel: \"escpos_80\"\n");
  }
  // A run against a printer of the DLE EOT dialect that garbles images over
  // 255 rows or of a trap height and acts on real-time commands in pictures.
  FilterRun genericRunOf(const std::vector<TestPage>& pages) const {
    FilterRun run = runOf(pages);
    run.dleEotPrinter = true;
    run.dialect.realtimeInPictures = true;
    run.dialect.maxRasterRows = 255;
    run.dialect.garblesTrapHeights = true;
    return run;
  }
};

// A 1-bit page 64 dots wide whose rows carry DLE EOT 1, DLE ENQ 2 and DLE
// DC4 8 sequences (one across two rows).
TestPage pageWithRealtimeSequences(unsigned rows) {
  TestPage page = makePatternPage(makePageHeader(64, rows, 1, CUPS_CSPACE_K));
  const unsigned char pattern[] = {0x10, 0x04, 0x01, 0xFF, 0x10, 0x05, 0x02, 0x10,
                                   0x14, 0x08, 0x3C, 0x10, 0x10, 0x04, 0x02, 0x10};
  for (size_t i = 0; i < page.data.size(); ++i) page.data[i] = pattern[i % sizeof pattern];
  return page;
}

TEST_F(GenericPrinterTest, AskedByDleEotAndPrintedInShortImages) {
  const FilterResult r = runFilter(genericRunOf({makePatternPage(makePageHeader(576, 1000, 8, CUPS_CSPACE_RGB))}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.statusQueries, 0) << "16 04 04 is not sent to another maker's printer";
  EXPECT_GE(r.out.dleEotQueries, 12);  // three readings of four queries before printing
  EXPECT_EQ(std::count(r.out.commands.begin(), r.out.commands.end(), "dle eot 2"),
            std::count(r.out.commands.begin(), r.out.commands.end(), "dle eot 1"));
  EXPECT_GE(countLines(r.err, kNormal), 3) << r.err;
  EXPECT_GE(lineIndex(r.err, "DEBUG: PPD VantrelModel=escpos_80"), 0) << r.err;
  EXPECT_EQ(r.out.garbledPictures, 0) << commandSummary(r.out);
  EXPECT_GT(r.out.pictures, 1);
  size_t rows = 0;
  for (const std::string& c : r.out.commands) {
    ASSERT_EQ(c.rfind("density", 0), std::string::npos) << "no density command: " << c;
    if (c.rfind("raster ", 0) == 0) rows += std::stoul(c.substr(c.find('x') + 1));
  }
  EXPECT_EQ(rows, 1000u + 120u);  // the page and the blank rows of paper mode 0
  EXPECT_TRUE(r.out.realtimeInPictures.empty());
}

// Our own printer's PPD (no VantrelModel) on the same picture: one image, as
// before; the generic printer would garble it.
TEST_F(GenericPrinterTest, OurModelStillSendsOneImage) {
  usePpdOptions({});
  FilterRun run = runOf({makePatternPage(makePageHeader(576, 1000, 8, CUPS_CSPACE_RGB))});
  run.dialect.maxRasterRows = 255;
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.pictures, 1);
  EXPECT_EQ(r.out.garbledPictures, 1) << "the limit check of the simulated printer works";
  EXPECT_GT(r.out.statusQueries, 0);
}

TEST_F(GenericPrinterTest, FaultsAreReportedAndHeldNearEndOnlyWarns) {
  const std::string e = "INFO: Status Process Error -- ";
  const struct {
    const char* plan;
    std::vector<std::string> linesBeforeSend;
    const char* state;
  } cases[] = {
      {"paper-out:2,normal",
       {e + "Out of paper.", e + "Out of paper.", kNormal, kNormal, kNormal},
       "STATE: +media-empty-error"},
      {"cover-open:1,normal", {e + "Open the printer cover.", kNormal, kNormal, kNormal}, "STATE: +cover-open-error"},
      {"offline:1,normal", {e + "The printer is offline.", kNormal, kNormal, kNormal}, "STATE: +offline-report"},
      // The causes DLE EOT 3 gives: the texts and keywords of our printers
      // where they report the same.
      {"cutter-jam:1,normal",
       {e + "The paper is jammed at the cutter.", kNormal, kNormal, kNormal},
       "STATE: +media-jam-error"},
      {"overheat:1,normal",
       {e + "Printer is overheating.", kNormal, kNormal, kNormal},
       "STATE: +com.vantrel-overheating-error"},
      {"paper-near-end",
       {"INFO: Status Process Warning -- The paper is nearly used up.",
        "INFO: Status Process Warning -- The paper is nearly used up.",
        "INFO: Status Process Warning -- The paper is nearly used up."},
       "STATE: +media-low-report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    FilterRun run = genericRunOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
    ASSERT_TRUE(parseStatusPlan(c.plan, &run.printer));
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> before;
    for (const std::string& line : splitLines(r.err)) {
      if (line == kSending) break;
      if (line.rfind("INFO: Status Process", 0) == 0) before.push_back(line);
    }
    ASSERT_GE(before.size(), c.linesBeforeSend.size()) << r.err;
    before.resize(c.linesBeforeSend.size());
    EXPECT_EQ(before, c.linesBeforeSend) << r.err;
    EXPECT_GE(lineIndex(r.err, c.state), 0) << r.err;
    EXPECT_LT(lineIndex(r.err, c.state), lineIndex(r.err, kSending)) << r.err;
  }
}

// Picture data holding real-time sequences: the printer acts on none, and
// takes every row (a lone dot of each sequence moved by one).
TEST_F(GenericPrinterTest, RealtimeSequencesInPicturesReachNoPrinter) {
  const FilterResult r = runFilter(genericRunOf({pageWithRealtimeSequences(300)}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(r.out.realtimeInPictures.empty()) << r.out.realtimeInPictures.front();
  EXPECT_EQ(r.out.garbledPictures, 0);
  size_t rows = 0;
  for (const std::string& c : r.out.commands)
    if (c.rfind("raster ", 0) == 0) rows += std::stoul(c.substr(c.find('x') + 1));
  EXPECT_EQ(rows, 300u);
  // The same page on our printer's PPD goes out as it is: the simulated
  // printer that acts on them would have answered in mid-picture.
  usePpdOptions({});
  FilterRun ours = genericRunOf({pageWithRealtimeSequences(300)});
  ours.dleEotPrinter = false;
  const FilterResult o = runFilter(ours);
  ASSERT_EQ(o.exitStatus, 0) << o.err;
  EXPECT_FALSE(o.out.realtimeInPictures.empty());
}

// A stray byte on the back channel (an answer the printer sent for a
// sequence in a raw job's picture) shaped like an answer, just before the
// first reading's answers: taken as the first answer, the printer out of
// paper would read as normal. The reading is not trusted and asked again.
TEST_F(GenericPrinterTest, StrayAnswerBytesDoNotUpsetTheReading) {
  FilterRun run = genericRunOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  ASSERT_TRUE(parseStatusPlan("paper-out:3,normal", &run.printer));
  run.answerNoise = {0x12};
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::vector<std::string> status;
  for (const std::string& line : splitLines(r.err))
    if (line.rfind("INFO: Status Process", 0) == 0) status.push_back(line);
  ASSERT_FALSE(status.empty()) << r.err;
  EXPECT_EQ(status.front(), "INFO: Status Process Error -- Out of paper.") << r.err;
  EXPECT_GE(lineIndex(r.err, "DEBUG: Back channel -- 5 answers to 4 queries."), 0) << r.err;
}

// A printer that answers nothing: the first job waits out the silence limit
// once and says so; the next job of the same queue prints at once.
TEST_F(GenericPrinterTest, ASilentPrinterIsRememberedForTheNextJob) {
  const std::vector<std::string> env = {"PRINTER=generic-silent-test", "TMPDIR=" + dir_};
  const std::string warned =
      "WARNING: The printer has not answered status queries for 600 ms; printing without "
      "its status.";
  const std::string remembered =
      "WARNING: The printer answered no status query in an earlier job; printing "
      "without waiting for its status.";
  FilterRun first = genericRunOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  first.printer.silent = true;
  first.env.insert(first.env.end(), env.begin(), env.end());
  const FilterResult one = runFilter(first);
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_EQ(countLines(one.err, warned), 1) << one.err;
  EXPECT_EQ(one.out.pictures, 1);

  const FilterResult two = runFilter(first);
  ASSERT_EQ(two.exitStatus, 0) << two.err;
  EXPECT_EQ(countLines(two.err, warned), 0) << two.err;
  EXPECT_EQ(countLines(two.err, remembered), 1) << two.err;
  EXPECT_EQ(two.out.pictures, 1);

  // It answers again: printing waits for its answers, and the memory ends.
  FilterRun third = first;
  third.printer.silent = false;
  const FilterResult three = runFilter(third);
  ASSERT_EQ(three.exitStatus, 0) << three.err;
  const FilterResult four = runFilter(third);
  EXPECT_EQ(countLines(four.err, remembered), 0) << four.err;
  EXPECT_GE(countLines(four.err, kNormal), 3) << four.err;
}

}  // namespace
