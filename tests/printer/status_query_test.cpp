// Status queries: reading an answer that comes in pieces, late, after
// noise, or not at all, and the pace of the wait until the printer is ready.
#include "printer/status_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace {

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

TEST(StatusQuery, AnswersAreFoundInPiecesAndAfterNoise) {
  struct Case {
    const char* name;
    std::deque<std::vector<unsigned char>> pieces;
    StatusAnswer::Kind kind;
    unsigned char byte;
  } cases[] = {
      {"whole", {{0x10, 0x04, 0x04, 0x20, 0x00}}, StatusAnswer::kReady, 0x20},
      {"in pieces", {{0x10, 0x04}, {0x04}, {0x00, 0x00}}, StatusAnswer::kFault, 0x00},
      {"after noise", {{0x55, 0x10, 0x10, 0x04, 0x04, 0x24, 0x00}}, StatusAnswer::kFault, 0x24},
      {"after a late answer's tail", {{0x00, 0x10, 0x04, 0x04, 0x20, 0x00}}, StatusAnswer::kReady, 0x20},
      {"a late answer and the fresh one in one read",
       {{0x10, 0x04, 0x04, 0x24, 0x00, 0x10, 0x04, 0x04, 0x20, 0x00}},
       StatusAnswer::kReady,
       0x20},
      {"an answer cut short, then a whole one",
       {{0x10, 0x04, 0x04, 0x24}, {0x10, 0x04, 0x04, 0x00, 0x00}},
       StatusAnswer::kFault,
       0x00},
      {"status byte without the last byte", {{0x10, 0x04, 0x04, 0x20}}, StatusAnswer::kNoAnswer, 0},
      {"a read that timed out ends the wait", {{}, {0x10, 0x04, 0x04, 0x30, 0x00}}, StatusAnswer::kNoAnswer, 0},
      {"silence after a partial answer", {{0x10, 0x04}, {}, {0x04, 0x20}}, StatusAnswer::kNoAnswer, 0},
      {"noise in three reads, then nothing",
       {{0x01}, {0x02}, {0x03}, {0x10, 0x04, 0x04, 0x20}},
       StatusAnswer::kNoAnswer,
       0},
      {"only the prefix", {{0x10, 0x04, 0x04}}, StatusAnswer::kNoAnswer, 0},
      {"foreign bytes", {{0x10, 0x04, 0x05, 0x20, 0x00}}, StatusAnswer::kNoAnswer, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reads reads{c.pieces};
    const StatusAnswer check = readStatusAnswer(std::ref(reads), 3);
    EXPECT_EQ(check.kind, c.kind);
    if (c.kind != StatusAnswer::kNoAnswer) {
      EXPECT_EQ(check.statusByte, c.byte);
    }
    EXPECT_LE(reads.calls, 3);
  }
}

TEST(StatusQuery, StopsReadingOnceTheAnswerIsComplete) {
  Reads reads{{{0x10, 0x04, 0x04, 0x20}, {0x00}, {0x10, 0x04, 0x04, 0x24, 0x00}}};
  EXPECT_EQ(readStatusAnswer(std::ref(reads), 3).kind, StatusAnswer::kReady);
  EXPECT_EQ(reads.calls, 2);
}

// The wait before a page against a printer out of paper for 5 s, on a
// clock that the pauses move on (a query takes 20 ms): the printer is asked
// once a second while the fault lasts, and the job goes on at the first
// normal answer. Queries that get no answer give up after two.
TEST(StatusQuery, AFaultIsAskedAboutOnceASecond) {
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
          if (!c.answers) return StatusAnswer{};
          return statusAnswerFor(queryTimes.back() < c.faultSeconds ? 0x00 : 0x20);
        },
        [&](int ms) {
          now += ms / 1000.0;
          return true;
        },
        [&](const StatusAnswer& check) {
          EXPECT_EQ(check.text, "Out of paper.");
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

TEST(StatusQuery, ACancelDuringTheFaultEndsTheWait) {
  int queries = 0;
  const ReadyWait result = waitForReadyAnswer(
      [&] {
        ++queries;
        return statusAnswerFor(0x24);
      },
      [&](int) { return queries < 3; }, [](const StatusAnswer&) {});
  EXPECT_EQ(result, ReadyWait::kCanceled);
  EXPECT_EQ(queries, 3);
}

// DLE EOT answers read from the device: in pieces, after a stray byte (the
// last four are the answers), after bytes that are no answer, or too few.
TEST(StatusQuery, DleEotAnswersAreReadPastStrayBytes) {
  const struct {
    const char* name;
    std::deque<std::vector<unsigned char>> pieces;
    StatusAnswer::Kind kind;
    std::string text;
  } cases[] = {
      {"all at once", {{0x12, 0x12, 0x12, 0x72}}, StatusAnswer::kFault, "Out of paper."},
      {"in pieces", {{0x12}, {0x16, 0x12}, {0x12}}, StatusAnswer::kFault, "The cover is open."},
      {"a stray answer first", {{0x12}, {0x12, 0x12, 0x12, 0x72}}, StatusAnswer::kFault, "Out of paper."},
      {"bytes that are no answer",
       {{0x10, 0x04, 0x00, 0xFF}, {0x12, 0x12, 0x12, 0x1E}},
       StatusAnswer::kReady,
       "The paper is nearly used up."},
      {"the cause of an error", {{0x1A, 0x52, 0x1A, 0x12}}, StatusAnswer::kFault, "The paper is jammed at the cutter."},
      {"too few, then nothing", {{0x12, 0x12, 0x12}, {}}, StatusAnswer::kNoAnswer, ""},
      {"nothing", {}, StatusAnswer::kNoAnswer, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reads reads{c.pieces};
    const StatusAnswer answer = readDleEotAnswers(std::ref(reads), 3);
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.text, c.text);
  }
}

}  // namespace
