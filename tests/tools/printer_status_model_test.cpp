// The simulated printer's answers to status queries.
#include "printer_status_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PrinterStatusModel, PhasesFollowEachOtherAndTheLastLasts) {
  PrinterStatusModel m;
  m.phases = {{statusByteFor(PrinterCondition::kCoverOpen), 2}, {statusByteFor(PrinterCondition::kNormal), 1}};
  const std::vector<unsigned char> expected[] = {
      {0x10, 0x04, 0x04, 0x24, 0x00}, {0x10, 0x04, 0x04, 0x24, 0x00}, {0x10, 0x04, 0x04, 0x20, 0x00},
      {0x10, 0x04, 0x04, 0x20, 0x00}, {0x10, 0x04, 0x04, 0x20, 0x00}};
  for (const auto& answer : expected) EXPECT_EQ(nextStatusAnswer(m), answer);
}

TEST(PrinterStatusModel, ConditionsAndSilence) {
  EXPECT_EQ(statusByteFor(PrinterCondition::kNormal), 0x20);
  EXPECT_EQ(statusByteFor(PrinterCondition::kCoverOpen), 0x24);
  EXPECT_EQ(statusByteFor(PrinterCondition::kOutOfPaper), 0x00);
  EXPECT_EQ(statusByteFor(PrinterCondition::kOverheating), 0x30);
  EXPECT_EQ(statusByteFor(PrinterCondition::kSkewed), 0xA0);
  PrinterStatusModel empty;
  EXPECT_EQ(nextStatusAnswer(empty), (std::vector<unsigned char>{0x10, 0x04, 0x04, 0x20, 0x00}));
  PrinterStatusModel silent;
  silent.silent = true;
  EXPECT_TRUE(nextStatusAnswer(silent).empty());
}

}  // namespace
