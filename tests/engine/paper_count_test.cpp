// The paper count: the command stream's paper rows against the simulated
// printer's bitmap (an independent parser of the same stream), for whole
// receipt jobs of both heads; the stream reader on hand-made streams cut
// into any pieces; the roll's level, its file and the new-roll watch.
#include "engine/paper_count.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/option_table.h"
#include "engine/receipt_job.h"
#include "image/bitmap_pack.h"
#include "printer/printer_sink.h"
#include "printer_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

class QuietEvents : public EncoderEvents {
 public:
  void log(const char*) override {}
  bool canceled() override { return false; }
};

class ReadyLink : public PrinterLink {
 public:
  bool waitUntilReady() override { return true; }
  void copyBegins() override {}
  CopyAnswer copyAnswer(int, int) override { return CopyAnswer::kAnswered; }
  void copiesEnd() override {}
  void pageBegins() override {}
  bool pageAnswer(bool) override { return true; }
};

uint64_t countRows(const Bytes& bytes) {
  PaperCounter counter;
  counter.add(ByteSpan(bytes.data(), bytes.size()));
  return counter.rows();
}

// The same stream handed over in pieces of random sizes (1 to 17 bytes).
uint64_t countRowsInPieces(const Bytes& bytes, unsigned seed) {
  std::mt19937 random(seed);
  PaperCounter counter;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 17);
    counter.add(ByteSpan(bytes.data() + at, n));
    at += n;
  }
  return counter.rows();
}

TEST(PaperCounter, CountsPicturesFeedsAndCutFeedsOnly) {
  const struct {
    const char* name;
    Bytes bytes;
    uint64_t rows;
  } cases[] = {
      {"feed", {0x1B, 0x4A, 0x40}, 64},
      {"feed series", {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x01}, 256},
      {"raster 2x3 whose data holds ESC J and GS v bytes",
       {0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x03, 0x00, 0x1B, 0x4A, 0xFF, 0x1D, 0x76, 0x30},
       3},
      {"raster of 0 rows", {0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x00, 0x00, 0x1B, 0x4A, 0x05}, 5},
      {"raster 300 rows (row count high byte)", Bytes{0x1D, 0x76, 0x30, 0x00, 0x00, 0x00, 0x2C, 0x01}, 300},
      {"GS V A 0 / GS V B 0 cut without feed", {0x1D, 0x56, 0x41, 0x00, 0x1D, 0x56, 0x42, 0x00}, 0},
      {"GS V B 40 feeds 40 then cuts", {0x1D, 0x56, 0x42, 0x28}, 40},
      {"GS V 0 / 1 take no feed byte", {0x1D, 0x56, 0x00, 0x1B, 0x4A, 0x02, 0x1D, 0x56, 0x31, 0x1B, 0x4A, 0x03}, 5},
      {"ESC i, ESC m cut only", {0x1B, 0x69, 0x1B, 0x6D}, 0},
      {"parameters that look like ESC J: drawer, density, align, status",
       {0x1B, 0x70, 0x00, 0x4A, 0x4A, 0x1D, 0x83, 0x4A, 0x1B, 0x61, 0x4A, 0x10, 0x04, 0x4A, 0x16, 0x04, 0x4A},
       0},
      {"cancel padding and resets", Bytes(600, 0x00), 0},
      {"ESC @, density, picture, feed",
       {0x1B, 0x40, 0x1D, 0x83, 0x04, 0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x1B, 0x4A, 0x08},
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& bytes = c.bytes;
    EXPECT_EQ(countRows(bytes), c.rows);
    for (unsigned seed = 1; seed <= 5; ++seed) EXPECT_EQ(countRowsInPieces(bytes, seed), c.rows);
  }
}

// A page picture `height` rows tall and `width` dots wide: black rows at the
// top (`printed` of them), white below.
Bytes pagePicture(int32_t width, int32_t height, int32_t printed) {
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  Bytes pixels(stride * static_cast<size_t>(height), 255);
  for (int32_t y = 0; y < printed && y < height; ++y)
    for (size_t x = 0; x < 3 * static_cast<size_t>(width); ++x) pixels[static_cast<size_t>(y) * stride + x] = 0;
  return pixels;
}

// Whole jobs through the receipt engine: the rows counted from the bytes
// must be the rows of paper the simulated printer moves (printed rows,
// feeds, the feed of each cut), which its bitmap holds one by one.
TEST(PaperCounter, JobsCountWhatThePrinterFeeds) {
  const struct {
    const char* name;
    int32_t dots;         // head width
    int32_t height;       // page picture rows
    int32_t printed;      // black rows at its top, white below
    int32_t trim;         // TrimBlank
    int32_t openingFeed;  // steps
    int32_t afterFeed;    // AfterFeed
    int32_t cut;          // PaperCutMode
    int copies;
    int pages;
  } cases[] = {
      {"80 mm, one short receipt", 576, 200, 200, 0, 0, 0, 0, 1, 1},
      {"58 mm, one short receipt", 384, 200, 200, 0, 0, 0, 0, 1, 1},
      {"80 mm, opening feed and after feed", 576, 120, 120, 0, 12, 1, 0, 1, 1},
      {"58 mm, feed past 255 units", 384, 50, 50, 0, 40, 1, 0, 1, 1},
      {"80 mm, trimmed page", 576, 2000, 300, 1, 0, 0, 0, 1, 1},
      {"58 mm, trimmed page with cut", 384, 1500, 100, 1, 2, 1, 2, 1, 1},
      {"80 mm, three copies with partial cut", 576, 160, 160, 0, 3, 1, 1, 3, 1},
      {"58 mm, two pages, two copies, full cut", 384, 90, 90, 0, 1, 1, 2, 2, 2},
      {"80 mm, a picture taller than one raster image", 576, 9000, 9000, 0, 0, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThermalSensitivitySettings s = receiptDefaults();
    s.printableWidth = c.dots;
    s.trimBlank = c.trim;
    s.openingFeed = c.openingFeed;
    s.afterPrintFeed = c.afterFeed;
    s.paperCutMode = c.cut;
    s.cashDrawer = 0;
    MemorySink sink;
    QuietEvents events;
    ReadyLink link;
    CommandBuffer commands{64};
    ReceiptJob job(s, sink, link, events, commands);
    for (int p = 0; p < c.pages; ++p) {
      Bytes pixels = pagePicture(c.dots, c.height, c.printed);
      ASSERT_EQ(job.printColourPage(pixels.data(), c.dots, c.height, c.copies), PageResult::kPrinted);
    }
    ASSERT_TRUE(job.finish());

    const PrinterStream printed = parsePrinterStream(sink.bytes);
    ASSERT_EQ(unfinishedCommand(printed), "");
    const uint64_t rows = countRows(sink.bytes);
    EXPECT_EQ(rows, printed.rows.size());
    EXPECT_EQ(countRowsInPieces(sink.bytes, 7), rows);
    // Never less than the printed rows of every copy.
    EXPECT_GE(rows, static_cast<uint64_t>(c.printed) * c.copies * c.pages);
    if (c.trim) {
      EXPECT_LT(rows, static_cast<uint64_t>(c.height) * c.copies * c.pages);
    }
  }
}

TEST(PaperCounter, RowsToMicrometres) {
  EXPECT_EQ(micrometresOfRows(203, 203), 25400u);  // one inch
  EXPECT_EQ(micrometresOfRows(8, 203), 1000u);     // 8 rows: just past 1 mm (1000.98), rounded down
  EXPECT_EQ(micrometresOfRows(8000, 203), 1000985u);
  EXPECT_EQ(micrometresOfRows(100, 0), 0u);
}

TEST(PaperRoll, LevelLowAndDefaults) {
  const struct {
    int lengthMm;
    uint64_t usedUm;
    int percent;
    uint64_t mmLeft;
    bool low;
  } cases[] = {
      {80000, 0, 100, 80000, false},      {80000, 8000000, 90, 72000, false},
      {80000, 72000000, 10, 8000, true},  {80000, 71999999, 10, 8000, true},
      {80000, 71000000, 11, 9000, false}, {80000, 80000000, 0, 0, true},
      {80000, 90000000, 0, 0, true},      {0, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lengthMm) + " mm, " + std::to_string(c.usedUm) + " um used");
    const PaperRoll roll{c.lengthMm, c.usedUm};
    EXPECT_EQ(roll.percentLeft(), c.percent);
    EXPECT_EQ(roll.mmLeft(), c.mmLeft);
    EXPECT_EQ(roll.low(), c.low);
  }
  EXPECT_EQ(defaultRollLengthMm(80), 80000);
  EXPECT_EQ(defaultRollLengthMm(58), 30000);
}

class PaperRollFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/paper_roll_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(PaperRollFile, SavedRollReadsBackAndBadLinesKeepTheDefaults) {
  const std::string path = dir_ + "/roll";
  ASSERT_TRUE(savePaperRoll(path, PaperRoll{50000, 1234567, true}));
  PaperRoll read{80000, 0};
  ASSERT_TRUE(loadPaperRoll(path, &read));
  EXPECT_EQ(read.lengthMm, 50000);
  EXPECT_EQ(read.usedUm, 1234567u);
  EXPECT_TRUE(read.paperOut);
  EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);

  std::ofstream(path) << "roll-length-mm=0\nused-um=-5\nnonsense\nroll-length-mm=12x\nused-um=77\n";
  PaperRoll partly{30000, 9};
  ASSERT_TRUE(loadPaperRoll(path, &partly));
  EXPECT_EQ(partly.lengthMm, 30000);
  EXPECT_EQ(partly.usedUm, 77u);

  PaperRoll missing{30000, 9};
  EXPECT_FALSE(loadPaperRoll(dir_ + "/none", &missing));
  EXPECT_EQ(missing.usedUm, 9u);
  EXPECT_FALSE(savePaperRoll(dir_ + "/no/such/folder/roll", PaperRoll{1, 1}));
}

TEST(PaperTally, CountsSentBytesAndANewRollAfterPaperOut) {
  PaperTally tally(PaperRoll{80000, 5000000}, 203);
  const Bytes feed = {0x1B, 0x4A, 0xCB};  // 203 rows: one inch
  tally.addSent(ByteSpan(feed.data(), feed.size()));
  EXPECT_EQ(tally.roll().usedUm, 5025400u);

  EXPECT_FALSE(tally.notePaper(false));  // paper present all along: same roll
  EXPECT_EQ(tally.roll().usedUm, 5025400u);
  EXPECT_FALSE(tally.notePaper(true));  // paper out: not yet a new roll
  EXPECT_FALSE(tally.notePaper(true));
  EXPECT_EQ(tally.roll().usedUm, 5025400u);
  EXPECT_TRUE(tally.notePaper(false));  // paper back: a new roll
  EXPECT_EQ(tally.roll().usedUm, 0u);
  EXPECT_FALSE(tally.notePaper(false));

  // Paper out kept in the roll (a filter's earlier job saw it): the next
  // answer with paper is a new roll.
  PaperTally later(PaperRoll{80000, 7000, true}, 203);
  EXPECT_TRUE(later.notePaper(false));
  EXPECT_EQ(later.roll().usedUm, 0u);
  EXPECT_FALSE(later.roll().paperOut);

  tally.addSent(ByteSpan(feed.data(), feed.size()));
  EXPECT_EQ(tally.roll().usedUm, 25400u);
  tally.newRoll();
  EXPECT_EQ(tally.roll().usedUm, 0u);
  tally.setLength(0);
  EXPECT_EQ(tally.roll().lengthMm, 1);
  tally.setLength(25000);
  EXPECT_EQ(tally.roll().lengthMm, 25000);
}

}  // namespace
