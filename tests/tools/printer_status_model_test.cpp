// The simulated printer's answers to status queries.
#include "printer_status_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A phase with a count of 2 gives two answers before the next takes over. The last phase ignores
// its count: kNormal is set to 1, yet the third, fourth and fifth answers are all 0x20.
TEST(PrinterStatusModel, PhasesFollowEachOtherAndTheLastLasts) {
  PrinterStatusModel m;
  m.phases = {{statusByteFor(PrinterCondition::kCoverOpen), 2}, {statusByteFor(PrinterCondition::kNormal), 1}};
  const std::vector<unsigned char> expected[] = {{0x10, 0x04, 0x04, 0x24, 0x00},
                                                 {0x10, 0x04, 0x04, 0x24, 0x00},
                                                 {0x10, 0x04, 0x04, 0x20, 0x00},
                                                 {0x10, 0x04, 0x04, 0x20, 0x00},
                                                 {0x10, 0x04, 0x04, 0x20, 0x00}};
  for (const auto& answer : expected) EXPECT_EQ(nextStatusAnswer(m), answer);
}

TEST(PrinterStatusModel, ConditionsAndSilence) {
  EXPECT_EQ(statusByteFor(PrinterCondition::kNormal), 0x20);
  EXPECT_EQ(statusByteFor(PrinterCondition::kCoverOpen), 0x24);
  EXPECT_EQ(statusByteFor(PrinterCondition::kOutOfPaper), 0x00);
  EXPECT_EQ(statusByteFor(PrinterCondition::kOverheating), 0x30);
  EXPECT_EQ(statusByteFor(PrinterCondition::kSkewed), 0xA0);
  // No phases at all still means an answer, the normal one. Only `silent` yields an empty vector,
  // which callers take as "send nothing".
  PrinterStatusModel empty;
  EXPECT_EQ(nextStatusAnswer(empty), (std::vector<unsigned char>{0x10, 0x04, 0x04, 0x20, 0x00}));
  PrinterStatusModel silent;
  silent.silent = true;
  EXPECT_TRUE(nextStatusAnswer(silent).empty());
}

}  // namespace

namespace {

TEST(PrinterStatusModel, ConditionNamesComeFromThePrintersTable) {
  const struct {
    const char* name;
    unsigned char statusByte;
  } cases[] = {{"normal", 0x20}, {"cover-open", 0x24}, {"paper-out", 0x00}, {"overheat", 0x30}, {"skewed", 0xA0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x55 is no condition's byte, so a lookup that returns true without writing its result fails
    // the comparison below.
    unsigned char statusByte = 0x55;
    ASSERT_TRUE(statusByteForName(c.name, &statusByte));
    EXPECT_EQ(statusByte, c.statusByte);
    EXPECT_EQ(statusByteName(statusByte), c.name);
  }
  // A failed lookup must leave the caller's byte as it was.
  unsigned char untouched = 0x55;
  EXPECT_FALSE(statusByteForName("jammed", &untouched));
  EXPECT_EQ(untouched, 0x55);
  // The byte combines conditions: against normal 0x20, cover-open sets 0x04 (0x24) and paper-out
  // clears 0x20 (0x00). 0x04 does both, so both names are joined with a plus.
  EXPECT_EQ(statusByteName(0x04), "cover-open+paper-out");
}

// The four DLE EOT answers (n 1 to 4) of a printer of that dialect: a fault
// also takes it offline (n 1 bit 3), a cause of n 3 also sets the error bit
// of n 2 (bit 6); a warning or offline alone sets only its own bits.
TEST(PrinterStatusModel, DleEotAnswersSetOfflineAndErrorBesideTheirCause) {
  // Each row lists the answers for n = 1 to 4, and 0x12 is the byte with nothing to report. For
  // "cutter-jam", 0x1A is 0x12 | 0x08 (offline), 0x52 is 0x12 | 0x40 (error), and the second 0x1A
  // is the cause in n 3.
  const struct {
    const char* plan;
    std::vector<unsigned char> answers;
  } cases[] = {
      {"normal", {0x12, 0x12, 0x12, 0x12}},     {"paper-near-end", {0x12, 0x12, 0x12, 0x1E}},
      {"offline", {0x1A, 0x12, 0x12, 0x12}},    {"paper-out", {0x1A, 0x12, 0x12, 0x72}},
      {"cover-open", {0x1A, 0x16, 0x12, 0x12}}, {"cutter-jam", {0x1A, 0x52, 0x1A, 0x12}},
      {"stopped", {0x1A, 0x52, 0x32, 0x12}},    {"overheat", {0x1A, 0x52, 0x52, 0x12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    PrinterStatusModel m;
    // The status byte is normal in every case, so the expected faults can only come from the plan
    // name in the third field.
    m.phases.push_back({statusByteFor(PrinterCondition::kNormal), 1, c.plan});
    std::vector<unsigned char> answers;
    for (int n = 1; n <= 4; ++n) {
      const std::vector<unsigned char> one = nextDleEotAnswer(m, n);
      ASSERT_EQ(one.size(), 1u);
      answers.push_back(one[0]);
    }
    EXPECT_EQ(answers, c.answers);
  }
}

}  // namespace
