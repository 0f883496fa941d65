// Status answers: cutting them out of the back channel's bytes, and what the
// status byte means.
#include "printer/status_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// What a framer made of a sequence of reads.
struct Framed {
  Bytes statusBytes;    // status byte of each answer taken, in order
  size_t dropped = 0;   // bytes dropped in all
  size_t buffered = 0;  // bytes held at the end
  size_t answersAfterLastRead = 0;
};

Framed frame(const std::vector<Bytes>& reads) {
  StatusAnswerFramer framer;
  Framed out;
  for (const Bytes& piece : reads) {
    framer.add(piece.data(), piece.size());
    const size_t before = out.statusBytes.size();
    unsigned char answer[kStatusAnswerSize];
    for (;;) {
      size_t dropped = 0;
      const bool complete = framer.next(answer, &dropped);
      out.dropped += dropped;
      if (!complete) break;
      EXPECT_EQ(Bytes(answer, answer + 3), Bytes({0x10, 0x04, 0x04}));
      out.statusBytes.push_back(answer[kStatusByteIndex]);
    }
    out.answersAfterLastRead = out.statusBytes.size() - before;
  }
  out.buffered = framer.buffered();
  return out;
}

TEST(StatusAnswerFramer, CutsAnswersOutOfTheReads) {
  const struct Case {
    const char* name;
    std::vector<Bytes> reads;
    Bytes statusBytes;
    size_t dropped;
    size_t buffered;
  } cases[] = {
      {"whole", {{0x10, 0x04, 0x04, 0x20, 0x00}}, {0x20}, 0, 0},
      {"in pieces", {{0x10}, {0x04, 0x04}, {0x24}, {0x00}}, {0x24}, 0, 0},
      {"status byte in, last byte not yet", {{0x10, 0x04, 0x04, 0x20}}, {}, 0, 4},
      {"garbage before the prefix", {{0x55, 0xAA, 0x10, 0x10, 0x04, 0x04, 0x24, 0x00}}, {0x24}, 3, 0},
      {"two answers in one read", {{0x10, 0x04, 0x04, 0x24, 0x00, 0x10, 0x04, 0x04, 0x20, 0x00}}, {0x24, 0x20}, 0, 0},
      {"one and a half answers", {{0x10, 0x04, 0x04, 0x24, 0x00, 0x10, 0x04}}, {0x24}, 0, 2},
      {"the tail of a late answer, then an answer", {{0x04, 0x20, 0x00, 0x10, 0x04, 0x04, 0x00, 0x00}}, {0x00}, 3, 0},
      {"answer cut after its status byte", {{0x10, 0x04, 0x04, 0x20}, {0x10, 0x04, 0x04, 0x24, 0x00}}, {0x24}, 4, 0},
      {"answer cut after its prefix", {{0x10, 0x04, 0x04}, {0x10, 0x04, 0x04, 0x30, 0x00}}, {0x30}, 3, 0},
      // Five bytes in and no new prefix whole: the answer is taken as it stands.
      {"cut answer whose successor is not yet in",
       {{0x10, 0x04, 0x04, 0x20, 0x10, 0x04}, {0x04, 0x24, 0x00}},
       {0x20},
       4,
       0},
      {"last byte 0x10 is not a new answer",
       {{0x10, 0x04, 0x04, 0x20, 0x10, 0x10, 0x04, 0x04, 0x24, 0x00}},
       {0x20, 0x24},
       0,
       0},
      {"status byte 0x10 is a status", {{0x10, 0x04, 0x04, 0x10, 0x00}}, {0x10}, 0, 0},
      {"foreign answer", {{0x10, 0x04, 0x05, 0x20, 0x00}}, {}, 5, 0},
      {"noise ending in what may begin an answer", {{0x01, 0x02, 0x10}}, {}, 2, 1},
      {"nothing", {{}}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Framed f = frame(c.reads);
    EXPECT_EQ(f.statusBytes, c.statusBytes);
    EXPECT_EQ(f.dropped, c.dropped);
    EXPECT_EQ(f.buffered, c.buffered);
  }
}

TEST(StatusAnswerFramer, AnAnswerIsCompleteOnlyWithItsLastPiece) {
  const Framed partial = frame({{0x10, 0x04}, {0x04, 0x20}});
  EXPECT_TRUE(partial.statusBytes.empty());
  const Framed whole = frame({{0x10, 0x04}, {0x04, 0x20}, {0x00}});
  EXPECT_EQ(whole.statusBytes, Bytes{0x20});
  EXPECT_EQ(whole.answersAfterLastRead, 1u);
}

TEST(StatusAnswerFramer, ClearDropsWhatIsHeld) {
  StatusAnswerFramer framer;
  const Bytes late = {0x10, 0x04, 0x04, 0x24, 0x00, 0x10, 0x04};
  framer.add(late.data(), late.size());
  framer.clear();
  EXPECT_EQ(framer.buffered(), 0u);
  const Bytes fresh = statusAnswerBytes(0x20);
  framer.add(fresh.data(), fresh.size());
  unsigned char answer[kStatusAnswerSize] = {};
  ASSERT_TRUE(framer.next(answer));
  EXPECT_EQ(Bytes(answer, answer + kStatusAnswerSize), fresh);
}

// Answers with any status byte, separated by stray bytes that cannot begin
// an answer and split into reads at random places, all come out in order.
TEST(StatusAnswerFramer, RandomReadsAndStrayBytesLoseNoAnswer) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Bytes stream, expected;
    size_t stray = 0;
    const int answers = 1 + static_cast<int>(random() % 6);
    for (int a = 0; a < answers; ++a) {
      for (int n = static_cast<int>(random() % 4); n > 0; --n, ++stray) {
        unsigned char b = static_cast<unsigned char>(random());
        if (b == 0x10) b = 0x11;
        stream.push_back(b);
      }
      const unsigned char status = static_cast<unsigned char>(random());
      const Bytes answer = statusAnswerBytes(status);
      stream.insert(stream.end(), answer.begin(), answer.end());
      expected.push_back(status);
    }
    std::vector<Bytes> reads;
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min(stream.size() - at, static_cast<size_t>(1 + random() % 7));
      reads.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
      at += n;
    }
    const Framed f = frame(reads);
    EXPECT_EQ(f.statusBytes, expected);
    EXPECT_EQ(f.dropped, stray);
    EXPECT_EQ(f.buffered, 0u);
  }
}

TEST(StatusAnswer, BytesOfAnAnswer) { EXPECT_EQ(statusAnswerBytes(0x24), (Bytes{0x10, 0x04, 0x04, 0x24, 0x00})); }

struct DecodeCase {
  unsigned char statusByte;
  int printerStatus;
  std::vector<std::string> lines;
};

// Written from the printer's bits: 0x04 cover open, 0x20 paper present,
// 0x10 overheating, 0x80 skewed; other bits mean nothing.
TEST(DecodePrinterStatus, EachConditionGivesItsMessages) {
  const std::string e = "INFO: Status Process Error -- ";
  const DecodeCase cases[] = {
      {0x20, 0, {"INFO: Status Process OK -- Normal.\n"}},
      {0x6B, 0, {"INFO: Status Process OK -- Normal.\n"}},  // bits 0, 1, 3, 6 ignored
      {0x24, 1, {e + "Open the printer cover.\n"}},
      {0x00, 2, {e + "Out of paper.\n"}},
      {0x04, 3, {e + "Open the printer cover, out of paper.\n"}},
      {0x30, 4, {e + "Printer is overheating.\n"}},
      {0x34, 5, {e + "Open the printer cover, Printer is overheating.\n"}},
      {0x10, 6, {e + "Printer is overheating, out of paper.\n"}},
      {0x14, 7, {}},
      {0xA0, 0, {e + "The paper is skewed.\n"}},
      {0xA4, 1, {e + "Open the Printer cover, the paper is skewed.\n"}},
      {0x80, 2, {e + "Out of paper, the paper is skewed.\n"}},
      {0x84, 3, {e + "Open the printer cover, out of paper, the paper is skewed.\n"}},
      {0xB0, 4, {e + "Printer is overheating.\n", e + "Printer is overheating, the paper is skewed.\n"}},
      {0xB4,
       5,
       {e + "Open the printer cover, Printer is overheating.\n",
        e + "Open the printer cover, Printer is overheating, the paper is skewed.\n"}},
      {0x90, 6, {e + "Printer is overheating, the paper is skewed.\n"}},
      {0x94, 7, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.statusByte));
    const PrinterStatusReport r = decodePrinterStatus(c.statusByte);
    EXPECT_EQ(r.statusByte, c.statusByte);
    EXPECT_EQ(r.printerStatus, c.printerStatus);
    EXPECT_EQ(r.skewed, (c.statusByte & 0x80) != 0);
    EXPECT_EQ(r.fault, c.printerStatus != 0);  // a skewed paper alone does not hold printing
    std::vector<std::string> lines(r.lines, r.lines + r.lineCount);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(DecodePrinterStatus, EachConditionHasItsKeywordAndText) {
  const struct {
    unsigned char statusByte;
    std::vector<std::string> reasons;
    const char* text;
  } cases[] = {
      {0x20, {}, ""},
      {0x24, {"cover-open-error"}, "The cover is open."},
      {0x00, {"media-empty-error"}, "Out of paper."},
      {0x30, {"com.vantrel-overheating-error"}, "The printer is overheating."},
      {0xA0, {"com.vantrel-paper-skewed-warning"}, "The paper is skewed."},
      {0x94,
       {"cover-open-error", "media-empty-error", "com.vantrel-overheating-error", "com.vantrel-paper-skewed-warning"},
       "The cover is open. Out of paper. The printer is overheating. The paper is skewed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.statusByte));
    const PrinterStatusReport r = decodePrinterStatus(c.statusByte);
    EXPECT_EQ(stateReasonsFor(r), c.reasons);
    EXPECT_EQ(statusText(r), c.text);
  }
}

// The bytes made from the table decode back to the condition they name.
TEST(StatusConditions, EachConditionAloneDecodesToItself) {
  EXPECT_EQ(normalStatusByte(), 0x20);
  EXPECT_TRUE(decodePrinterStatus(normalStatusByte()).conditions.empty());
  ASSERT_FALSE(statusConditions().empty());
  for (const StatusCondition& c : statusConditions()) {
    SCOPED_TRACE(c.name);
    const PrinterStatusReport r = decodePrinterStatus(statusByteWith(c));
    ASSERT_EQ(r.conditions.size(), 1u);
    EXPECT_EQ(r.conditions[0], &c);
    EXPECT_EQ(r.fault, c.holdsPrinting);
    EXPECT_EQ(statusConditionNamed(c.name), &c);
  }
  EXPECT_EQ(statusConditionNamed("jammed"), nullptr);
  EXPECT_EQ(statusByteWith(*statusConditionNamed("paper-out")), 0x00);
  EXPECT_EQ(statusByteWith(*statusConditionNamed("skewed")), 0xA0);
}

// The five-byte answer's table with one more row, a test-only jammed
// paper on bit 6 (a bit the printer leaves unused).
class ExtraConditionRow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies of the shipped rows, taken before the table is replaced.
    for (size_t i = 0; i < 4; ++i) rows_[i] = statusConditions()[i];
    rows_[4] = {"jammed", 0x40, true, 0, true, "media-jam-error", "The paper is jammed.", 0, "the paper is jammed"};
    before_ = replaceStatusConditionsForTesting(rows_);
  }
  void TearDown() override { replaceStatusConditionsForTesting(before_); }
  StatusCondition rows_[5];
  std::span<const StatusCondition> before_;
};

// A new row is all it takes: its keyword, sentence and a filter message made
// from its phrase; today's conditions keep their fixed messages.
TEST_F(ExtraConditionRow, FlowsIntoMessagesReasonsAndTexts) {
  const std::string e = "INFO: Status Process Error -- ";
  const struct {
    unsigned char statusByte;
    bool fault;
    std::vector<std::string> lines;
    std::vector<std::string> reasons;
    std::string text;
  } cases[] = {
      {0x60, true, {e + "The paper is jammed.\n"}, {"media-jam-error"}, "The paper is jammed."},
      {0x64,
       true,
       {e + "Open the printer cover, the paper is jammed.\n"},
       {"cover-open-error", "media-jam-error"},
       "The cover is open. The paper is jammed."},
      {0xE0,  // in table order: the new row comes last
       true,
       {e + "The paper is skewed, the paper is jammed.\n"},
       {"com.vantrel-paper-skewed-warning", "media-jam-error"},
       "The paper is skewed. The paper is jammed."},
      // Without the new condition the fixed messages stay, quirks included.
      {0xA4,
       true,
       {e + "Open the Printer cover, the paper is skewed.\n"},
       {"cover-open-error", "com.vantrel-paper-skewed-warning"},
       "The cover is open. The paper is skewed."},
      {0x20, false, {"INFO: Status Process OK -- Normal.\n"}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.statusByte));
    const PrinterStatusReport r = decodePrinterStatus(c.statusByte);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(std::vector<std::string>(r.lines, r.lines + r.lineCount), c.lines);
    EXPECT_EQ(stateReasonsFor(r), c.reasons);
    EXPECT_EQ(statusText(r), c.text);
  }
  // Its DEBUG line carries its name; the simulator's names find it.
  EXPECT_EQ(decodePrinterStatus(0x60).debugLines, std::vector<std::string>{"DEBUG: Error and Warn -- jammed -- 0.\n"});
  ASSERT_NE(statusConditionNamed("jammed"), nullptr);
  EXPECT_EQ(statusByteWith(*statusConditionNamed("jammed")), 0x60);
}

// DLE EOT answers, as Epson lays them out: n 1 bit 3 offline; n 2 bit 2 cover
// open, bit 6 error; n 3 bit 3 cutter jam, bit 5 an error that needs the
// power cycled, bit 6 the head too hot; n 4 bits 2-3 paper near end, bits
// 5-6 paper end; bits 1 and 4 always set (0x12). Such a printer also sets
// offline (and the error bit) beside the fault that causes them: the fault
// alone is reported then.
TEST(DleEotAnswers, EachConditionGivesTheSameReasonsAndSentencesAsTheFiveByteAnswer) {
  const std::string e = "INFO: Status Process Error -- ";
  const struct {
    unsigned char n1, n2, n3, n4;
    bool fault;
    std::vector<std::string> reasons;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {0x12, 0x12, 0x12, 0x12, false, {}, "", {"INFO: Status Process OK -- Normal.\n"}},
      // Offline because the cover is open: the cover alone, our sentence.
      {0x1A, 0x16, 0x12, 0x12, true, {"cover-open-error"}, "The cover is open.", {e + "Open the printer cover.\n"}},
      {0x12, 0x16, 0x12, 0x12, true, {"cover-open-error"}, "The cover is open.", {e + "Open the printer cover.\n"}},
      {0x1A, 0x12, 0x12, 0x12, true, {"offline-report"}, "The printer is offline.", {e + "The printer is offline.\n"}},
      {0x12, 0x12, 0x12, 0x72, true, {"media-empty-error"}, "Out of paper.", {e + "Out of paper.\n"}},
      {0x1A, 0x32, 0x12, 0x72, true, {"media-empty-error"}, "Out of paper.", {e + "Out of paper.\n"}},
      {0x12,
       0x12,
       0x12,
       0x7E,
       true,
       {"media-empty-error", "media-low-report"},
       "Out of paper. The paper is nearly used up.",
       {e + "Out of paper, the paper is nearly used up.\n"}},
      {0x12,
       0x16,
       0x12,
       0x72,
       true,
       {"cover-open-error", "media-empty-error"},
       "The cover is open. Out of paper.",
       {e + "Open the printer cover, out of paper.\n"}},
      // Near end alone is a warning: printing goes on.
      {0x12,
       0x12,
       0x12,
       0x1E,
       false,
       {"media-low-report"},
       "The paper is nearly used up.",
       {"INFO: Status Process Warning -- The paper is nearly used up.\n"}},
      {0x12,
       0x12,
       0x12,
       0x16,
       false,
       {"media-low-report"},
       "The paper is nearly used up.",
       {"INFO: Status Process Warning -- The paper is nearly used up.\n"}},  // one sensor bit of the two
      // An error whose cause the printer does not say.
      {0x12,
       0x52,
       0x12,
       0x12,
       true,
       {"other-error"},
       "The printer reports an error.",
       {e + "The printer reports an error.\n"}},
      // Its cause, with offline and the error bit beside it.
      {0x1A,
       0x52,
       0x1A,
       0x12,
       true,
       {"media-jam-error"},
       "The paper is jammed at the cutter.",
       {e + "The paper is jammed at the cutter.\n"}},
      {0x1A,
       0x52,
       0x32,
       0x12,
       true,
       {"other-error"},
       "The printer has stopped with an error; switch it off and on.",
       {e + "The printer has stopped with an error.\n"}},
      {0x1A,
       0x52,
       0x52,
       0x12,
       true,
       {"com.vantrel-overheating-error"},
       "The printer is overheating.",
       {e + "Printer is overheating.\n"}},
      {0x12,
       0x52,
       0x52,
       0x72,
       true,
       {"media-empty-error", "com.vantrel-overheating-error"},
       "Out of paper. The printer is overheating.",
       {e + "Printer is overheating, out of paper.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n1) + " " + std::to_string(c.n2) + " " + std::to_string(c.n3) + " " +
                 std::to_string(c.n4));
    const unsigned char answers[kDleEotQueryCount] = {c.n1, c.n2, c.n3, c.n4};
    const PrinterStatusReport r = decodeDleEotAnswers(answers);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(stateReasonsFor(r), c.reasons);
    EXPECT_EQ(statusText(r), c.text);
    EXPECT_EQ(std::vector<std::string>(r.lines, r.lines + r.lineCount), c.lines);
  }
  // A condition both dialects report reads the same in both.
  for (const StatusCondition& d : dleEotConditions()) {
    const StatusCondition* own = statusConditionNamed(d.name);
    if (!own) continue;
    SCOPED_TRACE(d.name);
    EXPECT_STREQ(d.reason, own->reason);
    EXPECT_STREQ(d.text, own->text);
    EXPECT_STREQ(d.phrase, own->phrase);
    EXPECT_EQ(d.holdsPrinting, own->holdsPrinting);
    EXPECT_EQ(d.messageKey, own->messageKey);
  }
}

// The bytes the simulator makes for each condition alone decode to it.
TEST(DleEotAnswers, EachConditionAloneDecodesToItself) {
  for (const StatusCondition& c : dleEotConditions()) {
    SCOPED_TRACE(c.name);
    const StatusCondition* alone[] = {&c};
    unsigned char answers[kDleEotQueryCount];
    for (int i = 0; i < kDleEotQueryCount; ++i) {
      answers[i] = dleEotAnswerWith(kDleEotQueries[i], alone);
      EXPECT_TRUE(looksLikeDleEotAnswer(answers[i]));
    }
    const PrinterStatusReport r = decodeDleEotAnswers(answers);
    ASSERT_EQ(r.conditions.size(), 1u);
    EXPECT_EQ(r.conditions[0], &c);
    EXPECT_EQ(dleEotConditionNamed(c.name), &c);
  }
  EXPECT_FALSE(looksLikeDleEotAnswer(0x10));  // a DLE is not an answer
  EXPECT_FALSE(looksLikeDleEotAnswer(0x92));
}

}  // namespace
