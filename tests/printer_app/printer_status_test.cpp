// Status answers: what each status byte means to PAPPL.
#include "printer_app/printer_status.h"

#include <gtest/gtest.h>

namespace {

// Each case fixes one reading of the byte: bit 5 clear means no paper, bit 2 an open cover, bit 4
// overheating, bit 7 skewed paper. Skewed paper alone leaves the printer ready and sets no reason,
// only a text. 0x14 has bit 5 clear and bits 2 and 4 set, so three reasons are joined and their
// texts follow in a fixed order.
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
    // The cast makes the trace show a number; an unsigned char would be streamed as a raw
    // character.
    SCOPED_TRACE(static_cast<int>(c.byte));
    const StatusCheck check = checkFromStatusByte(c.byte);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.reasons, c.reasons);
    EXPECT_EQ(check.text, c.text);
    // A reason outside the owned mask would not be cleared once its condition ends.
    EXPECT_EQ(check.reasons & ~statusReasonsOwned(), 0u);
  }
}

// Skewed paper adds nothing to this mask, since it sets no reason.
TEST(PrinterStatus, OwnsTheReasonsItsConditionsSet) {
  EXPECT_EQ(statusReasonsOwned(), PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_OTHER);
}

// A condition added as one row of the status table (a test-only jammed
// paper on the unused bit 6) reaches PAPPL's reasons and the job's text.
TEST(PrinterStatus, ANewConditionRowReachesTheReasons) {
  StatusCondition rows[5];
  for (size_t i = 0; i < 4; ++i) rows[i] = statusConditions()[i];
  rows[4] = {"jammed", 0x40, true, 0, true, "media-jam-error", "The paper is jammed.", 0, "the paper is jammed"};
  const std::span<const StatusCondition> before = replaceStatusConditionsForTesting(rows);
  // 0x60 is bit 6 plus bit 5; without bit 5 the out-of-paper reason would come too. 0x64 adds the
  // cover's bit 2.
  const StatusCheck jam = checkFromStatusByte(0x60);
  const StatusCheck both = checkFromStatusByte(0x64);
  const pappl_preason_t owned = statusReasonsOwned();
  // The mask and both checks are taken while the five rows are in force; the former table must
  // return before `rows` goes out of scope, or later tests would read the wrong conditions.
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
  // 0x12 is an answer with nothing to report; other values add bits to it, as 0x1A = 0x12 + 0x08.
  // A specific cause replaces the general ones: 0x1A, 0x52, 0x1A gives the jam alone, without
  // offline or other.
  const struct {
    unsigned char answers[kDleEotQueryCount];
    StatusCheck::Kind kind;
    pappl_preason_t reasons;
  } cases[] = {
      {{0x12, 0x12, 0x12, 0x12}, StatusCheck::kReady, PAPPL_PREASON_NONE},
      {{0x12, 0x12, 0x12, 0x1E}, StatusCheck::kReady, PAPPL_PREASON_MEDIA_LOW},
      {{0x12, 0x12, 0x12, 0x72}, StatusCheck::kFault, PAPPL_PREASON_MEDIA_EMPTY},
      {{0x1A, 0x12, 0x12, 0x12}, StatusCheck::kFault, PAPPL_PREASON_OFFLINE},
      // Offline beside the open cover: the cover alone.
      {{0x1A, 0x16, 0x12, 0x12}, StatusCheck::kFault, PAPPL_PREASON_COVER_OPEN},
      {{0x12, 0x52, 0x12, 0x12}, StatusCheck::kFault, PAPPL_PREASON_OTHER},
      {{0x1A, 0x52, 0x1A, 0x12}, StatusCheck::kFault, PAPPL_PREASON_MEDIA_JAM},
      {{0x1A, 0x52, 0x32, 0x12}, StatusCheck::kFault, PAPPL_PREASON_OTHER},
      {{0x1A, 0x52, 0x52, 0x12}, StatusCheck::kFault, PAPPL_PREASON_OTHER},  // overheating
  };
  for (const auto& c : cases) {
    const StatusCheck check = checkFromAnswer(statusAnswerOf(decodeDleEotAnswers(c.answers)));
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.reasons, c.reasons);
    // The dialect must be passed: the default mask lacks offline, media-low and media-jam, which
    // these answers can set.
    EXPECT_EQ(check.reasons & ~statusReasonsOwned(StatusDialect::kDleEot), 0u);
  }
}

// The memory is kept per number and outlives the calls, so the test ends by clearing 9001; its
// first expectation would otherwise fail when repeated in one process.
TEST(PrinterStatus, ASilentPrinterIsRememberedUntilItAnswers) {
  EXPECT_FALSE(printerKnownSilent(9001));
  rememberSilentPrinter(9001, true);
  EXPECT_TRUE(printerKnownSilent(9001));
  EXPECT_FALSE(printerKnownSilent(9002));
  rememberSilentPrinter(9001, false);
  EXPECT_FALSE(printerKnownSilent(9001));
}

}  // namespace
