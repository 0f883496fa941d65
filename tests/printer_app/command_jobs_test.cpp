// The command jobs' bytes read back by the simulator's parser, the identify
// slip's picture, and the paper page's form values.
#include "printer_app/command_jobs.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/paper_count.h"
#include "printer_app/paper_page.h"
#include "printer_stream.h"

namespace {

// Each job is parsed back into a readable summary, so a wrong byte shows up as a different command
// or number, not as a byte mismatch.
TEST(CommandJobs, DrawerAndFeedAndCutBytes) {
  const struct {
    const char* name;
    CommandBytes bytes;
    std::string commands;
  } cases[] = {
      {"drawer 1", drawerJobBytes(1), "init, drawer 1 pulse 50 ms on, 500 ms off"},
      {"drawer 2", drawerJobBytes(2), "init, drawer 2 pulse 50 ms on, 500 ms off"},
      {"feed and cut", feedAndCutJobBytes(), "init, feed 96, cut full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PrinterStream stream = parsePrinterStream(c.bytes);
    EXPECT_EQ(commandSummary(stream), c.commands);
    // An empty string means the bytes stop on a command boundary, with no command left half sent.
    EXPECT_EQ(unfinishedCommand(stream), "");
  }
  // Numbers other than 1 and 2 give no bytes at all, not even the init.
  EXPECT_TRUE(drawerJobBytes(0).empty());
  EXPECT_TRUE(drawerJobBytes(3).empty());
  PaperCounter counter;
  const CommandBytes cut = feedAndCutJobBytes();
  counter.add(ByteSpan(cut.data(), cut.size()));
  // The count equals the feed of 96 in the table above: blank feed uses paper too, and the cut
  // adds nothing.
  EXPECT_EQ(counter.rows(), 96u);
}

TEST(CommandJobs, IdentifySlipIsOnePictureAsWideAsTheHeadThenACut) {
  for (const int dots : {576, 384}) {
    SCOPED_TRACE(dots);
    const std::string uri = "ipp://shop-counter.local:8000/ipp/print/kitchen";
    const PrinterStream stream = parsePrinterStream(identifySlipBytes(dots, "kitchen", uri, "Hello."));
    ASSERT_EQ(unfinishedCommand(stream), "");
    ASSERT_EQ(stream.pictures, 1);
    ASSERT_EQ(stream.cuts.size(), 1u);
    EXPECT_FALSE(stream.cuts[0].partial);
    // One bit per dot, eight to a byte: 576 dots make 72 bytes a row, 384 make 48.
    EXPECT_EQ(stream.widthBytes, static_cast<size_t>(dots / 8));
    // Ink on the slip, in several bands of text (title, name, address, message).
    int bands = 0;
    bool inText = false;
    for (const auto& row : stream.rows) {
      bool ink = false;
      for (unsigned char b : row) ink = ink || b != 0;
      // Counts only the step from a blank row to an inked one, so rows blank, ink, ink, blank, ink
      // make two bands.
      if (ink && !inText) ++bands;
      inText = ink;
    }
    // A minimum, so a text that takes more than one line still passes.
    EXPECT_GE(bands, 4);
    // The cut follows the feed after the picture.
    EXPECT_EQ(stream.cuts[0].row, stream.rows.size());
  }
}

TEST(PaperPage, FormValues) {
  const struct {
    const char* text;
    // Metres in, millimetres out: "12.5" gives 12500. Zero means refused, as for "0.5" and "1001",
    // just outside the accepted 1 and 1000.
    int mm;
  } lengths[] = {{"80", 80000}, {"80 m", 80000}, {"12.5", 12500}, {"1", 1000},  {"1000", 1000000}, {"0.5", 0},
                 {"1001", 0},   {"lots", 0},     {"", 0},         {"80 km", 0}, {"-3", 0},         {"nan", 0}};
  for (const auto& c : lengths) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rollLengthFromText(c.text), c.mm);
  }
  EXPECT_EQ(rollLengthFromText(nullptr), 0);
  EXPECT_EQ(paperActionNamed("new-roll"), PaperAction::kNewRoll);
  EXPECT_EQ(paperActionNamed("drawer-2"), PaperAction::kDrawer2);
  EXPECT_EQ(paperActionNamed("feed-cut"), PaperAction::kFeedAndCut);
  // Matches drawerJobBytes, which has no job for a third drawer either.
  EXPECT_EQ(paperActionNamed("drawer-3"), PaperAction::kNone);
  EXPECT_EQ(paperActionNamed(nullptr), PaperAction::kNone);
}

}  // namespace
