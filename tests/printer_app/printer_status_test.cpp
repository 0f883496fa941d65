// Status answers: what each status byte means to PAPPL, and reading an
// answer that comes in pieces, late, after noise, or not at all.
#include "printer_app/printer_status.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

TEST(PrinterStatus, StatusBytesMapToReasonsAndTexts) {
  struct Case {
    unsigned char byte;
    StatusCheck::Kind kind;
    pappl_preason_t reasons;
    const char* text;
  } cases[] = {
      {0x20, StatusCheck::kReady, PAPPL_PREASON_NONE, ""},
      {0x00, StatusCheck::kFault, PAPPL_PREASON_MEDIA_EMPTY, "Out of paper."},
      {0x24, StatusCheck::kFault, PAPPL_PREASON_COVER_OPEN, "The cover is open."},
      {0x30, StatusCheck::kFault, PAPPL_PREASON_OTHER, "The printer is overheating."},
      {0xA0, StatusCheck::kReady, PAPPL_PREASON_NONE, "The paper is skewed."},
      {0x14, StatusCheck::kFault, PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_OTHER,
       "The cover is open. Out of paper. The printer is overheating."},
      {0xB0, StatusCheck::kFault, PAPPL_PREASON_OTHER, "The printer is overheating. The paper is skewed."},
      {0x6B, StatusCheck::kReady, PAPPL_PREASON_NONE, ""},  // ignored bits only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const StatusCheck check = checkFromStatusByte(c.byte);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.reasons, c.reasons);
    EXPECT_EQ(check.text, c.text);
    EXPECT_EQ(check.reasons & ~statusReasonsOwned(), 0u);
  }
}

// Reads that hand out the given pieces in turn; an empty piece is a read
// that timed out.
struct Reads {
  std::deque<std::vector<unsigned char>> pieces;
  int calls = 0;
  ssize_t operator()(unsigned char* buffer, size_t size) {
    ++calls;
    if (pieces.empty()) return -1;
    std::vector<unsigned char> p = pieces.front();
    pieces.pop_front();
    if (p.empty()) return -1;
    EXPECT_LE(p.size(), size);
    std::copy(p.begin(), p.end(), buffer);
    return static_cast<ssize_t>(p.size());
  }
};

TEST(PrinterStatus, AnswersAreFoundInPiecesAndAfterNoise) {
  struct Case {
    const char* name;
    std::deque<std::vector<unsigned char>> pieces;
    StatusCheck::Kind kind;
    unsigned char byte;
  } cases[] = {
      {"whole", {{0x10, 0x04, 0x04, 0x20, 0x00}}, StatusCheck::kReady, 0x20},
      {"in pieces", {{0x10, 0x04}, {0x04}, {0x00, 0x00}}, StatusCheck::kFault, 0x00},
      {"after noise", {{0x55, 0x10, 0x10, 0x04, 0x04, 0x24, 0x00}}, StatusCheck::kFault, 0x24},
      {"after a late answer's tail", {{0x00, 0x10, 0x04, 0x04, 0x20, 0x00}}, StatusCheck::kReady, 0x20},
      {"a late answer and the fresh one in one read",
       {{0x10, 0x04, 0x04, 0x24, 0x00, 0x10, 0x04, 0x04, 0x20, 0x00}},
       StatusCheck::kReady,
       0x20},
      {"an answer cut short, then a whole one",
       {{0x10, 0x04, 0x04, 0x24}, {0x10, 0x04, 0x04, 0x00, 0x00}},
       StatusCheck::kFault,
       0x00},
      {"status byte without the last byte", {{0x10, 0x04, 0x04, 0x20}}, StatusCheck::kNoAnswer, 0},
      {"a read that timed out ends the wait", {{}, {0x10, 0x04, 0x04, 0x30, 0x00}}, StatusCheck::kNoAnswer, 0},
      {"silence after a partial answer", {{0x10, 0x04}, {}, {0x04, 0x20}}, StatusCheck::kNoAnswer, 0},
      {"noise in three reads, then nothing",
       {{0x01}, {0x02}, {0x03}, {0x10, 0x04, 0x04, 0x20}},
       StatusCheck::kNoAnswer,
       0},
      {"only the prefix", {{0x10, 0x04, 0x04}}, StatusCheck::kNoAnswer, 0},
      {"foreign bytes", {{0x10, 0x04, 0x05, 0x20, 0x00}}, StatusCheck::kNoAnswer, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reads reads{c.pieces};
    const StatusCheck check = readStatusAnswer(std::ref(reads), 3);
    EXPECT_EQ(check.kind, c.kind);
    if (c.kind != StatusCheck::kNoAnswer) {
      EXPECT_EQ(check.statusByte, c.byte);
    }
    EXPECT_LE(reads.calls, 3);
  }
}

TEST(PrinterStatus, StopsReadingOnceTheAnswerIsComplete) {
  Reads reads{{{0x10, 0x04, 0x04, 0x20}, {0x00}, {0x10, 0x04, 0x04, 0x24, 0x00}}};
  EXPECT_EQ(readStatusAnswer(std::ref(reads), 3).kind, StatusCheck::kReady);
  EXPECT_EQ(reads.calls, 2);
}

TEST(PrinterStatus, OwnsTheReasonsItsConditionsSet) {
  EXPECT_EQ(statusReasonsOwned(), PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_OTHER);
}

// The wait before a page against a printer out of paper for 5 s, on a
// clock that the pauses move on (a query takes 20 ms): the printer is asked
// once a second while the fault lasts, and the job goes on at the first
// normal answer. Queries that get no answer give up after two.
TEST(PrinterStatus, AFaultIsAskedAboutOnceASecond) {
  struct Case {
    const char* name;
    double faultSeconds;
    bool answers;
    ReadyWait result;
    int queries;
  } cases[] = {
      {"ready at once", 0, true, ReadyWait::kReady, 1},
      {"out of paper for 5 s", 5, true, ReadyWait::kReady, 6},
      {"no answer", 0, false, ReadyWait::kUnanswered, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double now = 0;
    std::vector<double> queryTimes;
    std::vector<double> faultTimes;
    const ReadyWait result = waitForReadyAnswer(
        [&] {
          queryTimes.push_back(now);
          now += 0.020;
          if (!c.answers) return StatusCheck{};
          return checkFromStatusByte(queryTimes.back() < c.faultSeconds ? 0x00 : 0x20);
        },
        [&](int ms) {
          now += ms / 1000.0;
          return true;
        },
        [&](const StatusCheck& check) {
          EXPECT_EQ(check.reasons, PAPPL_PREASON_MEDIA_EMPTY);
          faultTimes.push_back(now);
        });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(static_cast<int>(queryTimes.size()), c.queries);
    for (size_t i = 1; i < queryTimes.size(); ++i) {
      EXPECT_GE(queryTimes[i] - queryTimes[i - 1], 0.5) << i;
      EXPECT_LE(queryTimes[i] - queryTimes[i - 1], 2.0) << i;
    }
    EXPECT_EQ(faultTimes.size(), c.answers ? queryTimes.size() - 1 : 0u);
  }
}

TEST(PrinterStatus, ACancelDuringTheFaultEndsTheWait) {
  int queries = 0;
  const ReadyWait result = waitForReadyAnswer(
      [&] {
        ++queries;
        return checkFromStatusByte(0x24);
      },
      [&](int) { return queries < 3; }, [](const StatusCheck&) {});
  EXPECT_EQ(result, ReadyWait::kCanceled);
  EXPECT_EQ(queries, 3);
}

// A condition added as one row of the status table (a test-only jammed
// paper on the unused bit 6) reaches PAPPL's reasons and the job's text.
TEST(PrinterStatus, ANewConditionRowReachesTheReasons) {
  StatusCondition rows[5];
  for (size_t i = 0; i < 4; ++i) rows[i] = statusConditions()[i];
  rows[4] = {"jammed", 0x40, true, 0, true, "media-jam-error", "The paper is jammed.", 0, "the paper is jammed"};
  const std::span<const StatusCondition> before = replaceStatusConditionsForTesting(rows);
  const StatusCheck jam = checkFromStatusByte(0x60);
  const StatusCheck both = checkFromStatusByte(0x64);
  const pappl_preason_t owned = statusReasonsOwned();
  replaceStatusConditionsForTesting(before);
  EXPECT_EQ(jam.kind, StatusCheck::kFault);
  EXPECT_EQ(jam.reasons, PAPPL_PREASON_MEDIA_JAM);
  EXPECT_EQ(jam.text, "The paper is jammed.");
  EXPECT_EQ(both.reasons, PAPPL_PREASON_MEDIA_JAM | PAPPL_PREASON_COVER_OPEN);
  EXPECT_NE(owned & PAPPL_PREASON_MEDIA_JAM, 0u);  // cleared again when the paper is free
}

// DLE EOT answers reach the same PAPPL reasons; paper near its end is shown
// as media-low without holding the job.
TEST(PrinterStatus, DleEotAnswersMapToReasons) {
  const struct {
    unsigned char answers[kDleEotQueryCount];
    StatusCheck::Kind kind;
    pappl_preason_t reasons;
  } cases[] = {
      {{0x12, 0x12, 0x12}, StatusCheck::kReady, PAPPL_PREASON_NONE},
      {{0x12, 0x12, 0x1E}, StatusCheck::kReady, PAPPL_PREASON_MEDIA_LOW},
      {{0x12, 0x12, 0x72}, StatusCheck::kFault, PAPPL_PREASON_MEDIA_EMPTY},
      {{0x1A, 0x16, 0x12}, StatusCheck::kFault, PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_OFFLINE},
      {{0x12, 0x52, 0x12}, StatusCheck::kFault, PAPPL_PREASON_OTHER},
  };
  for (const auto& c : cases) {
    const StatusCheck check = checkFromReport(decodeDleEotAnswers(c.answers));
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.reasons, c.reasons);
    EXPECT_EQ(check.reasons & ~statusReasonsOwned(StatusDialect::kDleEot), 0u);
  }
}

// DLE EOT answers read from the device: in pieces, after a stray byte (the
// last three are the answers), after bytes that are no answer, or too few.
TEST(PrinterStatus, DleEotAnswersAreReadPastStrayBytes) {
  const struct {
    const char* name;
    std::deque<std::vector<unsigned char>> pieces;
    StatusCheck::Kind kind;
    pappl_preason_t reasons;
  } cases[] = {
      {"all at once", {{0x12, 0x12, 0x72}}, StatusCheck::kFault, PAPPL_PREASON_MEDIA_EMPTY},
      {"in pieces", {{0x12}, {0x16, 0x12}}, StatusCheck::kFault, PAPPL_PREASON_COVER_OPEN},
      {"a stray answer first", {{0x12}, {0x12, 0x12, 0x72}}, StatusCheck::kFault, PAPPL_PREASON_MEDIA_EMPTY},
      {"bytes that are no answer",
       {{0x10, 0x04, 0x00, 0xFF}, {0x12, 0x12, 0x1E}},
       StatusCheck::kReady,
       PAPPL_PREASON_MEDIA_LOW},
      {"too few, then nothing", {{0x12, 0x12}, {}}, StatusCheck::kNoAnswer, PAPPL_PREASON_NONE},
      {"nothing", {}, StatusCheck::kNoAnswer, PAPPL_PREASON_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reads reads{c.pieces};
    const StatusCheck check = readDleEotAnswers(std::ref(reads), 3);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.reasons, c.reasons);
  }
}

TEST(PrinterStatus, ASilentPrinterIsRememberedUntilItAnswers) {
  EXPECT_FALSE(printerKnownSilent(9001));
  rememberSilentPrinter(9001, true);
  EXPECT_TRUE(printerKnownSilent(9001));
  EXPECT_FALSE(printerKnownSilent(9002));
  rememberSilentPrinter(9001, false);
  EXPECT_FALSE(printerKnownSilent(9001));
}

}  // namespace
