// The status monitor running in the filter against simulated printers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filter/job_messages.h"
#include "filter/status_monitor.h"
#include "filter_run_support.h"
#include "printer/status_reader.h"

namespace {

const char kNormal[] = "INFO: Status Process OK -- Normal.";
const char kSending[] = "INFO:  开始发送数据Gray.";
const char kNoBackChannel[] =
    "INFO: No printer back channel: the printer's state cannot be read; printing without waiting for it.";

using StatusMonitorTest = FilterRunTest;

// The "INFO: Status ..." lines written before the page was sent.
std::vector<std::string> statusLinesBeforeSending(const std::string& err) {
  std::vector<std::string> out;
  for (const std::string& line : splitLines(err)) {
    if (line == kSending) return out;
    if (line.rfind("INFO: Status Process", 0) == 0) out.push_back(line);
  }
  ADD_FAILURE() << "the page was never sent:\n" << err;
  return out;
}

// The status lines before the page went out are `expected`, then possibly
// more normal ones (the monitor may poll again before the page path sees
// the flag).
void expectStatusBeforeSending(const std::string& err, const std::vector<std::string>& expected) {
  const std::vector<std::string> before = statusLinesBeforeSending(err);
  ASSERT_GE(before.size(), expected.size()) << err;
  EXPECT_EQ(std::vector<std::string>(before.begin(), before.begin() + static_cast<long>(expected.size())), expected);
  for (size_t i = expected.size(); i < before.size(); ++i) EXPECT_EQ(before[i], kNormal);
}

const std::vector<std::string> kThreeNormals(3, kNormal);

TEST_F(StatusMonitorTest, ThreeNormalAnswersBeforePrinting) {
  const FilterResult r = runFilter(runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> before = statusLinesBeforeSending(r.err);
  ASSERT_GE(before.size(), 3u);
  const int one = lineIndex(r.err, "DEBUG: Status Process Error -- delayTimeCount -- 1.");
  const int two = lineIndex(r.err, "DEBUG: Status Process Error -- delayTimeCount -- 2.");
  const int zero = lineIndex(r.err, "DEBUG: Status Process Error -- delayTimeCount -- 0.");
  EXPECT_TRUE(one >= 0 && one < two && two < zero) << r.err;
  EXPECT_LT(zero, lineIndex(r.err, kSending));
}

struct FaultCase {
  const char* name;
  std::vector<StatusPhase> phases;
  std::vector<std::string> linesBeforeSend;  // the status lines until the page may go out
};

TEST_F(StatusMonitorTest, FaultedPrinterKeepsTheJobWaitingUntilThreeNormals) {
  const std::string e = "INFO: Status Process Error -- ";
  const FaultCase cases[] = {
      {"out of paper, then normal",
       {{0x00, 4}, {0x20, 1}},
       {e + "Out of paper.", e + "Out of paper.", e + "Out of paper.", e + "Out of paper.", kNormal, kNormal, kNormal}},
      {"two normals, cover open, normal",
       {{0x20, 2}, {0x24, 1}, {0x20, 1}},
       {kNormal, kNormal, e + "Open the printer cover.", kNormal, kNormal, kNormal}},
      {"overheating and skewed, then normal",
       {{0xB0, 2}, {0x20, 1}},
       {e + "Printer is overheating.", e + "Printer is overheating, the paper is skewed.",
        e + "Printer is overheating.", e + "Printer is overheating, the paper is skewed.", kNormal, kNormal, kNormal}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
    run.printer.phases = c.phases;
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    expectStatusBeforeSending(r.err, c.linesBeforeSend);
    EXPECT_EQ(splitLines(r.err).back(), "INFO: Ready to print.");
  }
}

// The DEBUG trail of one answer: a line per condition found, in the order
// cover, paper, temperature, each with the status code built so far.
TEST_F(StatusMonitorTest, EachConditionOfAnAnswerIsTracedWithTheCodeSoFar) {
  const std::string w = "DEBUG: Error and Warn -- ";
  const struct {
    unsigned char statusByte;
    std::vector<std::string> trail;
  } cases[] = {
      {0x24, {w + "printerStatus1 -- 1."}},
      {0x00, {w + "printerStatus2 -- 2."}},
      {0x30, {w + "PrinterStatus3 -- 4."}},
      {0x34, {w + "printerStatus1 -- 1.", w + "PrinterStatus3 -- 5."}},
      {0x10, {w + "printerStatus2 -- 2.", w + "PrinterStatus3 -- 6."}},
      {0x14, {w + "printerStatus1 -- 1.", w + "printerStatus2 -- 3.", w + "PrinterStatus3 -- 7."}},
      {0xA0, {w + "paperStatus -- 0."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.statusByte));
    FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
    run.printer.phases = {{c.statusByte, 1}, {0x20, 1}};
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    char temp[80];
    std::snprintf(temp, sizeof temp, "DEBUG: Status Process -- Printer Status: tempStatus %X.", c.statusByte);
    const std::vector<std::string> lines = splitLines(r.err);
    const int first = lineIndex(r.err, temp);
    ASSERT_GE(first, 0) << r.err;
    std::vector<std::string> trail;
    for (size_t i = static_cast<size_t>(first) + 1; i < lines.size(); ++i) {
      if (lines[i].rfind("DEBUG: Status Process -- Printer Status: printerStatus", 0) == 0) break;
      if (lines[i].rfind(w, 0) == 0 && lines[i].rfind(w + "temp", 0) != 0) trail.push_back(lines[i]);
    }
    EXPECT_EQ(trail, c.trail);
  }
}

TEST_F(StatusMonitorTest, AllThreeFaultsAtOnceWriteNoMessageButHoldThePage) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.printer.phases = {{0x14, 2}, {0x20, 1}};
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(countLines(r.err, "DEBUG: Status Process -- Printer Status: printerStatus 7 ."), 2);
  expectStatusBeforeSending(r.err, kThreeNormals);
  EXPECT_LT(lineIndex(r.err, "DEBUG: Status Process -- Printer Status: tempStatus 14."), lineIndex(r.err, kNormal));
}

TEST_F(StatusMonitorTest, WithoutABackChannelThePagePrintsAtOnce) {
  for (BackChannelKind kind : {BackChannelKind::kClosed, BackChannelKind::kDevNull, BackChannelKind::kWriteOnly}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
    run.backChannel = kind;
    run.env.push_back("RASTERTOVANTREL_SILENCE_MS=3600000");  // silence must not be what frees it
    const FilterResult r = runFilter(run);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(countLines(r.err, kNoBackChannel), 1);
    EXPECT_LT(lineIndex(r.err, kNoBackChannel), lineIndex(r.err, kSending));
    EXPECT_EQ(printingCommands(r.out).back(), "raster 8x2");
  }
}

TEST_F(StatusMonitorTest, SilentPrinterIsWarnedAboutAndThePagePrints) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.printer.silent = true;
  const FilterResult r = runFilter(run);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string warning =
      "WARNING: The printer has not answered status queries for 600 ms; printing without its status.";
  EXPECT_EQ(countLines(r.err, warning), 1) << r.err;
  EXPECT_LT(lineIndex(r.err, warning), lineIndex(r.err, kSending));
  EXPECT_GE(r.out.statusQueries, 2);
  EXPECT_EQ(countLines(r.err, kNormal), 0);
}

struct DeliveryCase {
  const char* name;
  int delayMs;
  int pieceBytes;
};

TEST_F(StatusMonitorTest, AnswersInPiecesOrLateAreStillRead) {
  const DeliveryCase cases[] = {
      {"one byte at a time", 0, 1},
      {"two and three bytes", 0, 2},
      {"after the answer time-out", 450, 5},  // answers wait 300 ms
  };
  for (const DeliveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
    run.answerDelayMs = c.delayMs;
    run.answerPieceBytes = c.pieceBytes;
    run.env.push_back("RASTERTOVANTREL_SILENCE_MS=3600000");
    const FilterResult r = runFilter(run);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    expectStatusBeforeSending(r.err, kThreeNormals);
    EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;
  }
}

TEST_F(StatusMonitorTest, ForeignBytesBeforeAnAnswerAreDropped) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.answerNoise = {0x10, 0x04, 0x00, 0xFF};  // a broken prefix, then junk
  const FilterResult r = runFilter(run);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  expectStatusBeforeSending(r.err, kThreeNormals);
  EXPECT_GE(countLines(r.err, "DEBUG: Back channel -- dropped 4 unexpected bytes."), 3);
}

// A printer out of paper for 2.5 s, from the job's start or from the first
// query after the first picture, is asked about once a second while the
// fault lasts (the real pause after a fault answer; the other time bounds
// short), in both modes, and the quick pace comes back with the first
// normal answer. Without the pause the quick check asked every 50 ms.
TEST_F(StatusMonitorTest, APrinterOutOfPaperIsAskedAboutOnceASecond) {
  constexpr double kFaultSeconds = 2.5;
  const TestPage mono = makePatternPage(makePageHeader(64, 20, 1, CUPS_CSPACE_K));
  const TestPage twoCopies = makePatternPage(makePageHeader(64, 20, 8, CUPS_CSPACE_K, 2));
  const struct {
    const char* name;
    int statusCheck;
    int faultAfterPictures;
    std::vector<TestPage> pages;
  } kCases[] = {
      {"before the job, thorough", 0, 0, {mono, mono}},      {"before the job, quick", 1, 0, {mono, mono}},
      {"between copies, thorough", 0, 1, {twoCopies}},       {"between copies, quick", 1, 1, {twoCopies}},
      {"between 1-bit pages, thorough", 0, 1, {mono, mono}}, {"between 1-bit pages, quick", 1, 1, {mono, mono}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    usePpdOptions({{"StatusCheck", c.statusCheck}});
    FilterRun run = runOf(c.pages);
    run.env.push_back("RASTERTOVANTREL_FAULT_POLL_MS=");  // the default
    run.env.push_back("RASTERTOVANTREL_SILENCE_MS=3600000");
    // Each query's time and whether its answer was the fault.
    auto answers = std::make_shared<std::vector<std::pair<double, bool>>>();
    auto faultStart = std::make_shared<double>(-1);
    const int after = c.faultAfterPictures;
    run.statusAt = [answers, faultStart, after](double seconds, int pictures) -> unsigned char {
      if (*faultStart < 0 && pictures >= after) *faultStart = seconds;
      const bool fault = *faultStart >= 0 && seconds < *faultStart + kFaultSeconds;
      answers->push_back({seconds, fault});
      return fault ? 0x00 : 0x20;
    };
    const FilterResult r = runFilter(run);
    ASSERT_FALSE(r.timedOut) << r.err;
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.pictures, 2);

    int faults = 0;
    for (size_t i = 0; i < answers->size(); ++i) {
      const auto& [when, fault] = (*answers)[i];
      if (!fault) continue;
      ++faults;
      ASSERT_LT(i + 1, answers->size()) << "no query after a fault";
      EXPECT_GE((*answers)[i + 1].first - when, 0.5) << "query " << i;
    }
    // About one query a second: 2.5 s of fault take 3 answers (between 2,
    // at most 2 s apart, and 6, at least 0.5 s apart).
    EXPECT_GE(faults, 2);
    EXPECT_LE(faults, 6);
    EXPECT_NE(r.err.find("INFO: Status Process Error -- Out of paper."), std::string::npos);
    // Back to the quick pace (or the short poll interval) after the first
    // normal answer that follows the fault.
    for (size_t i = 1; i + 1 < answers->size(); ++i) {
      if ((*answers)[i - 1].second && !(*answers)[i].second) {
        EXPECT_LT((*answers)[i + 1].first - (*answers)[i].first, 0.5) << "query " << i;
        break;
      }
    }
  }
}

}  // namespace

namespace {

// The STATE lines of `err`, in order.
std::vector<std::string> stateLines(const std::string& err) {
  std::vector<std::string> out;
  for (const std::string& line : splitLines(err))
    if (line.rfind("STATE: ", 0) == 0) out.push_back(line);
  return out;
}

TEST_F(StatusMonitorTest, ReasonsAreSetWhileAFaultLastsAndClearedWhenNormal) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.printer.phases = {{0x00, 2}, {0x04, 1}, {0x20, 1}};
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(stateLines(r.err), (std::vector<std::string>{"STATE: +media-empty-error", "STATE: +cover-open-error",
                                                         "STATE: -cover-open-error,media-empty-error"}))
      << r.err;
  const int cleared = lineIndex(r.err, "STATE: -cover-open-error,media-empty-error");
  EXPECT_LT(cleared, lineIndex(r.err, kSending));  // cleared by the first normal answer
}

TEST_F(StatusMonitorTest, ReasonsStillShownAreWithdrawnJustBeforeTheFinalMessage) {
  FilterRun run = runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_K))});
  run.printer = steadyPrinter(PrinterCondition::kSkewed);  // skew does not hold the job
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> lines = splitLines(r.err);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "STATE: -com.vantrel-paper-skewed-warning") << r.err;
  EXPECT_EQ(lines.back(), "INFO: Ready to print.");
  EXPECT_EQ(stateLines(r.err).front(), "STATE: +com.vantrel-paper-skewed-warning");
}

// A condition added as one row of the status table (here a test-only jammed
// paper on the unused bit 6) reaches the filter's message and reasons and
// holds printing; nothing else of the monitor knows it.
TEST(StatusMonitorRows, ANewConditionRowReachesTheMessageAndHoldsPrinting) {
  StatusCondition rows[5];
  for (size_t i = 0; i < 4; ++i) rows[i] = statusConditions()[i];
  rows[4] = {"jammed", 0x40, true, 0, true, "media-jam-error", "The paper is jammed.", 0, "the paper is jammed"};
  const std::span<const StatusCondition> before = replaceStatusConditionsForTesting(rows);
  resetJobMessages();
  PrintSession session;
  session.isPrinterStatusOK.store(true);
  const unsigned char jammed[kStatusAnswerSize] = {0x10, 0x04, 0x04, 0x60, 0x00};
  const unsigned char normal[kStatusAnswerSize] = {0x10, 0x04, 0x04, 0x20, 0x00};
  ::testing::internal::CaptureStderr();
  takeStatusAnswer(session, jammed);
  const bool heldAfterJam = !session.isPrinterStatusOK.load();
  for (int i = 0; i < 3; ++i) takeStatusAnswer(session, normal);
  const std::string err = ::testing::internal::GetCapturedStderr();
  replaceStatusConditionsForTesting(before);
  resetJobMessages();

  EXPECT_TRUE(heldAfterJam);
  EXPECT_TRUE(session.isPrinterStatusOK.load());
  const std::vector<std::string> lines = splitLines(err);
  const int jam = lineIndex(err, "INFO: Status Process Error -- The paper is jammed.");
  ASSERT_GE(jam, 0) << err;
  EXPECT_EQ(lines[static_cast<size_t>(jam) + 1], "STATE: +media-jam-error") << err;
  EXPECT_GE(lineIndex(err, "DEBUG: Error and Warn -- jammed -- 0."), 0) << err;
  EXPECT_GE(lineIndex(err, "STATE: -media-jam-error"), jam) << err;
  EXPECT_EQ(countLines(err, kNormal), 3) << err;
}

}  // namespace
