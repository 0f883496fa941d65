// Status answers: what each status byte means to PAPPL.
#include "printer_app/printer_status.h"

#include <gtest/gtest.h>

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

TEST(PrinterStatus, OwnsTheReasonsItsConditionsSet) {
  EXPECT_EQ(statusReasonsOwned(), PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_OTHER);
}

}  // namespace
