/*
 * Checks the byte sequences that the printer command builders produce, along with the raster
 * helpers that choose band heights and alter picture bytes. Builders that take a CommandBuffer run
 * through appended(), which returns the buffer's content for comparison. Builders that write
 * straight to a PrinterSink run through capture(), which collects both the sent bytes and the log
 * lines. Feed expectations come from feedSeries(), a separate statement of how a long feed splits
 * into commands. The end feed keeps state between calls in its EndFeedTemplate, so the order of
 * calls within that test matters.
 */
#include "printer/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "diag/log.h"
#include "printer/output_buffer.h"
#include "printer/printer_sink.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Comparing text instead of vectors makes a failed expectation print readable bytes. Each byte
// leaves a trailing space, so expected literals must end with one too, as in "1B 40 1B 40 ".
std::string hex(const Bytes& b) {
  std::string s;
  // Two digits, the space and the terminating zero fill this exactly.
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

using Build = std::function<void(CommandBuffer&)>;

// The default argument gives each call its own empty buffer. The result is a copy, so it stays
// valid after that temporary buffer is gone.
Bytes appended(const Build& build, CommandBuffer&& out = CommandBuffer()) {
  build(out);
  return Bytes(out.data(), out.data() + out.size());
}

// Expected bytes for a feed of the given units, where one command carries at most 255. For
// example, 800 units give three commands of 255 and one of 35.
Bytes feedSeries(int units) {
  Bytes b;
  // Negative counts also take this branch and keep only their low byte: -8 becomes 0xF8. 255 still
  // fits in a single command.
  if (units < 256) return {0x1B, 0x4A, static_cast<unsigned char>(units & 0xFF)};
  for (int i = 0; i < units / 255; ++i) b.insert(b.end(), {0x1B, 0x4A, 0xFF});
  // The remainder command is sent even when it is zero: 2040 units give eight commands of 255 and
  // then one of 0.
  b.insert(b.end(), {0x1B, 0x4A, static_cast<unsigned char>(units % 255)});
  return b;
}

// Besides ordinary values, the table pins what happens to arguments out of range. Density and
// skiplines keep the low byte (260 becomes 0x04, 300 becomes 0x2C), alignment falls back to 1, and
// paper mode and standby fall back to 0. For CutPaper, a first argument of 1 lets the second
// choose the cut, while 2 needs a second argument of 0 and lets the third choose. A nonzero form
// switches to the four-byte command.
TEST(CommandBuilders, AppendTheirExactBytes) {
  struct Case {
    const char* name;
    Build build;
    // Empty means the builder must append nothing at all, as for the cut combinations that select
    // no cut.
    Bytes expected;
  } cases[] = {
      {"jobSetup", jobSetup, {0x1B, 0x40}},
      {"Do1b40", Do1b40, {0x1B, 0x40}},
      {"EndPage", EndPage, {0x1B, 0x40}},
      {"pageSetup", pageSetup, {0x1B, 0x40}},
      {"printerInitialize", printerInitialize, {0x1B, 0x40}},
      {"ShutDown", ShutDown, {0x1B, 0x40}},
      {"setDensity 4", [](CommandBuffer& b) { setDensity(b, 4); }, {0x1D, 0x83, 0x04}},
      {"setDensity 260", [](CommandBuffer& b) { setDensity(b, 260); }, {0x1D, 0x83, 0x04}},
      {"setDensity -1", [](CommandBuffer& b) { setDensity(b, -1); }, {0x1D, 0x83, 0xFF}},
      {"setAlign 0", [](CommandBuffer& b) { setAlign(b, 0); }, {0x1B, 0x61, 0x00}},
      {"setAlign 1", [](CommandBuffer& b) { setAlign(b, 1); }, {0x1B, 0x61, 0x01}},
      {"setAlign 2", [](CommandBuffer& b) { setAlign(b, 2); }, {0x1B, 0x61, 0x02}},
      {"setAlign 3", [](CommandBuffer& b) { setAlign(b, 3); }, {0x1B, 0x61, 0x01}},
      {"setAlign -1", [](CommandBuffer& b) { setAlign(b, -1); }, {0x1B, 0x61, 0x01}},
      {"setPaperMode 3", [](CommandBuffer& b) { setPaperMode(b, 3); }, {0x1B, 0x01, 0x02}},
      {"setPaperMode 4", [](CommandBuffer& b) { setPaperMode(b, 4); }, {0x1B, 0x01, 0x01}},
      {"setPaperMode 2", [](CommandBuffer& b) { setPaperMode(b, 2); }, {0x1B, 0x01, 0x00}},
      {"setPaperMode -1", [](CommandBuffer& b) { setPaperMode(b, -1); }, {0x1B, 0x01, 0x00}},
      {"standby 3", [](CommandBuffer& b) { setPrinterStandbyTimeCommand(b, 3); }, {0x1B, 0x05, 0x03}},
      {"standby 0", [](CommandBuffer& b) { setPrinterStandbyTimeCommand(b, 0); }, {0x1B, 0x05, 0x00}},
      {"standby 4", [](CommandBuffer& b) { setPrinterStandbyTimeCommand(b, 4); }, {0x1B, 0x05, 0x00}},
      {"standby -1", [](CommandBuffer& b) { setPrinterStandbyTimeCommand(b, -1); }, {0x1B, 0x05, 0x00}},
      {"queryPrinterStatus", queryPrinterStatus, {0x10, 0x04, 0x04}},
      {"triggerPrinterSelfTest", triggerPrinterSelfTest, {0x1B, 0x03, 0x01}},
      {"triggerButtonPrint", triggerButtonPrint, {0x1B, 0x06, 0x01}},
      {"skiplines 5", [](CommandBuffer& b) { skiplines(b, 5); }, {0x1B, 0x4A, 0x05}},
      {"skiplines 300", [](CommandBuffer& b) { skiplines(b, 300); }, {0x1B, 0x4A, 0x2C}},
      {"rasterheader 72x1120",
       [](CommandBuffer& b) { rasterheader(b, 72, 1120); },
       {0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x60, 0x04}},
      {"rasterheader 72x1000",
       [](CommandBuffer& b) { rasterheader(b, 72, 1000); },
       {0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0xE8, 0x03}},
      {"setStartFeed 0", [](CommandBuffer& b) { setStartFeed(b, 0); }, {0x1B, 0x4A, 0x00}},
      {"setStartFeed 8", [](CommandBuffer& b) { setStartFeed(b, 8); }, {0x1B, 0x4A, 0x40}},
      {"setStartFeed 31", [](CommandBuffer& b) { setStartFeed(b, 31); }, {0x1B, 0x4A, 0xF8}},
      {"setStartFeed 32", [](CommandBuffer& b) { setStartFeed(b, 32); }, {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x01}},
      {"setStartFeed 40", [](CommandBuffer& b) { setStartFeed(b, 40); }, {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x41}},
      {"setStartFeed -1", [](CommandBuffer& b) { setStartFeed(b, -1); }, {0x1B, 0x4A, 0xF8}},
      {"setStartFeed 100", [](CommandBuffer& b) { setStartFeed(b, 100); }, feedSeries(800)},
      {"cut 1/1/any form 0", [](CommandBuffer& b) { CutPaper(b, 1, 1, 7, 0); }, {0x1B, 0x6D}},
      {"cut 1/1 form 1", [](CommandBuffer& b) { CutPaper(b, 1, 1, 0, 1); }, {0x1D, 0x56, 0x42, 0x00}},
      {"cut 1/2 form 0", [](CommandBuffer& b) { CutPaper(b, 1, 2, 0, 0); }, {0x1B, 0x69}},
      {"cut 1/2 form 1", [](CommandBuffer& b) { CutPaper(b, 1, 2, 0, 1); }, {0x1D, 0x56, 0x41, 0x00}},
      {"cut 1/-1 form 1", [](CommandBuffer& b) { CutPaper(b, 1, -1, 0, 1); }, {0x1D, 0x56, 0x41, 0x00}},
      {"cut 2/0/1 form 0", [](CommandBuffer& b) { CutPaper(b, 2, 0, 1, 0); }, {0x1B, 0x6D}},
      {"cut 2/0/1 form 1", [](CommandBuffer& b) { CutPaper(b, 2, 0, 1, 1); }, {0x1D, 0x56, 0x42, 0x00}},
      {"cut 2/0/3 form 0", [](CommandBuffer& b) { CutPaper(b, 2, 0, 3, 0); }, {0x1B, 0x69}},
      {"cut 2/0/3 form 2", [](CommandBuffer& b) { CutPaper(b, 2, 0, 3, 2); }, {0x1D, 0x56, 0x41, 0x00}},
      {"cut 1/0", [](CommandBuffer& b) { CutPaper(b, 1, 0, 1, 0); }, {}},
      {"cut 2/1/1", [](CommandBuffer& b) { CutPaper(b, 2, 1, 1, 0); }, {}},
      {"cut 2/0/0", [](CommandBuffer& b) { CutPaper(b, 2, 0, 0, 0); }, {}},
      {"cut 3", [](CommandBuffer& b) { CutPaper(b, 3, 1, 1, 0); }, {}},
      {"cut 0", [](CommandBuffer& b) { CutPaper(b, 0, 1, 1, 0); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes got = appended(c.build);
    EXPECT_EQ(hex(got), hex(c.expected));
  }
}

TEST(CommandBuilders, CancelJobPadsThenResetsTwice) {
  Bytes got = appended(cancelJob);
  ASSERT_EQ(got.size(), 604u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 600), Bytes(600, 0x00));
  EXPECT_EQ(hex(Bytes(got.begin() + 600, got.end())), "1B 40 1B 40 ");
}

// A command that does not fit is cut off at the bound, not dropped whole: with two bytes free,
// only the first two of the raster header's eight are stored.
TEST(CommandBuilders, BuildersObeyTheBufferBound) {
  CommandBuffer out;
  const Bytes filler(kRawDataSize - 2, 0x00);
  out.append(filler.data(), static_cast<int32_t>(filler.size()));
  rasterheader(out, 72, 1120);
  EXPECT_EQ(out.size(), kRawDataSize);
  EXPECT_EQ(out.data()[kRawDataSize - 2], 0x1D);
  EXPECT_EQ(out.data()[kRawDataSize - 1], 0x76);
}

// Holds two routes to the same bytes together: the per-byte callback and the buffer builder. One
// step is 8 units, so the range runs from -320 to 3200 units. It crosses the split between 31 and
// 32 steps and includes 255 steps, where the remainder is zero.
TEST(CommandBuilders, FeedSeriesMatchesTheStartFeedForManySteps) {
  for (int steps = -40; steps <= 400; ++steps) {
    SCOPED_TRACE(steps);
    Bytes viaTemplate;
    forEachFeedByte(steps, [&](int b) { viaTemplate.push_back(static_cast<unsigned char>(b)); });
    EXPECT_EQ(viaTemplate, feedSeries(8 * steps));
    EXPECT_EQ(appended([steps](CommandBuffer& b) { setStartFeed(b, steps); }), viaTemplate);
  }
}

// What a builder that writes straight out sent to the sink, and the log
// lines it wrote.
struct DirectRun {
  std::string out, err;
};

DirectRun capture(const std::function<void(PrinterSink&)>& f) {
  DirectRun r;
  // The hook adds no separator, so the newlines in the expected logs belong to the lines
  // themselves. Its context points into the local r.
  setLogHook([](void* context, const char* line) { *static_cast<std::string*>(context) += line; }, &r.err);
  MemorySink sink;
  f(sink);
  // Must happen before returning, since the hook would otherwise keep a pointer to a local that no
  // longer exists.
  setLogHook(nullptr, nullptr);
  r.out.assign(sink.bytes.begin(), sink.bytes.end());
  return r;
}

TEST(DirectBuilders, BatteryQueryGoesToTheSink) {
  DirectRun r = capture([](PrinterSink& sink) { EXPECT_TRUE(queryPrinterQuantityOfElectricity(sink)); });
  EXPECT_EQ(r.out, std::string("\x10\x04\x05", 3));
}

// Both feeds share one template on purpose: the second one's log shows the byte left by the first.
// 8 steps are 64 units, or 0x40.
TEST(DirectBuilders, EndFeedSingleCommandWithItsDebugLines) {
  EndFeedTemplate endFeed;
  DirectRun first = capture([&](PrinterSink& sink) { setEndFeed(sink, endFeed, 8); });
  EXPECT_EQ(first.out, std::string("\x1B\x4A\x40", 3));
  EXPECT_EQ(first.err,
            "DEBUG: EndFeed -- 8.\n"
            "DEBUG: EndFeed -- 3 length8. -- 345\n"
            "DEBUG: EndFeed -- 3 length0. -- 346\n"
            "DEBUG: EndFeed -- 3 length64. -- 347\n"
            "DEBUG: EndFeed -- 3 length64. -- 347\n"
            "DEBUG: EndFeed -- 3 length64. -- 347\n");
  DirectRun negative = capture([&](PrinterSink& sink) { setEndFeed(sink, endFeed, -1); });
  EXPECT_EQ(negative.out, std::string("\x1B\x4A\xF8", 3));
  // The template still holds the byte the first feed sent.
  EXPECT_NE(negative.err.find("DEBUG: EndFeed -- 3 length64. -- 346\n"), std::string::npos);
  // The same feed is logged first as the signed count, -1 * 8 = -8, and then as the byte actually
  // sent, 248 or 0xF8.
  EXPECT_NE(negative.err.find("DEBUG: EndFeed -- 3 length-8. -- 347\n"), std::string::npos);
  EXPECT_NE(negative.err.find("DEBUG: EndFeed -- 3 length248. -- 347\n"), std::string::npos);
}

TEST(DirectBuilders, EndFeedSplitSeriesWithItsDebugLines) {
  EndFeedTemplate endFeed;
  DirectRun r = capture([&](PrinterSink& sink) { setEndFeed(sink, endFeed, 70); });  // 560 units: 255, 255, 50
  EXPECT_EQ(r.out, std::string("\x1B\x4A\xFF\x1B\x4A\xFF\x1B\x4A\x32", 9));
  EXPECT_EQ(r.err,
            "DEBUG: EndFeed -- 70.\n"
            "DEBUG: EndFeed -- 1 length255. -- 331\n"
            "DEBUG: EndFeed -- 1 length255. -- 331\n"
            "DEBUG: EndFeed -- 2 length50. -- 338\n");
  // After a split feed the template holds the remainder, 560 - 2 * 255 = 50, not the 255 of the
  // earlier commands.
  EXPECT_EQ(endFeed.parameter, 50);
}

TEST(BitSwat, ReversesBitOrder) {
  struct Case {
    unsigned char in, out;
  } cases[] = {{0x01, 0x80}, {0x12, 0x48}, {0xF0, 0x0F}, {0x00, 0x00}, {0xFF, 0xFF}, {0xA5, 0xA5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.in));
    EXPECT_EQ(BitSwat(c.in), c.out);
  }
  // Covers the whole byte range against a bit-by-bit mirror. For 0x12, bits 1 and 4 become 0x40
  // and 0x08, giving 0x48.
  for (int b = 0; b < 256; ++b) {
    unsigned char expected = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (b & (1 << bit)) expected |= static_cast<unsigned char>(0x80 >> bit);
    EXPECT_EQ(BitSwat(static_cast<unsigned char>(b)), expected) << b;
  }
}

// Band heights: within the row and byte limits; with traps avoided, neither
// the band nor a rest that fits one more band is 64, 128, 256, 512 or a
// multiple of 48.
TEST(RasterBands, HeightsKeepTheLimitsAndAvoidTraps) {
  const struct {
    int32_t rowBytes, rowsLeft, maxRows, maxBytes;
    bool avoid;
    int32_t expected;
  } cases[] = {
      {72, 8000, 255, 4000, true, 55},            // 4000 / 72
      {48, 8000, 255, 4000, true, 83},            // 4000 / 48
      {64, 8000, 255, 4000, true, 62},            // 4000 / 64
      {10, 8000, 255, 4000, true, 255},           // the row limit
      {1, 8000, 256, 4000, true, 255},            // 256 is a trap
      {80, 8000, 255, 4000, true, 50},            // 4000 / 80
      {84, 8000, 255, 4000, true, 47},            // 4000 / 84 = 47
      {83, 8000, 255, 4000, true, 47},            // 48 rows of 83 fit, but 48 is a trap
      {72, 48, 255, 4000, true, 47},              // a 48-row picture: 47 + 1
      {72, 103, 255, 4000, true, 54},             // 55 would leave 48: 54 + 49
      {72, 55, 255, 4000, true, 55},              // the last band
      {72, 0, 255, 4000, true, 0},                // nothing left
      {72, 48, 255, 4000, false, 48},             // traps not avoided
      {5000, 10, 255, 4000, true, 1},             // a row wider than the limit still goes, one at a time
      {72, 65655, 65535, 3145728, false, 43690},  // ours: rowsPerRasterImage
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rowBytes) + " x " + std::to_string(c.rowsLeft));
    EXPECT_EQ(rasterBandRows(c.rowBytes, c.rowsLeft, c.maxRows, c.maxBytes, c.avoid), c.expected);
  }
  // Cuts whole pictures into bands the way a caller would, feeding the remaining rows back in.
  // Since the last band is checked too, this proves that no picture of up to 2000 rows ends in a
  // trap height.
  for (int32_t rows = 1; rows <= 2000; ++rows) {
    SCOPED_TRACE(rows);
    int32_t left = rows;
    while (left > 0) {
      const int32_t band = rasterBandRows(72, left, 255, 4000, true);
      // Has to be an ASSERT: a band of zero rows would never reduce the remainder, and the loop
      // would not end.
      ASSERT_GE(band, 1);
      // The byte limit decides here, not the 255-row limit: 4000 / 72 = 55.
      EXPECT_LE(band, 55);
      EXPECT_FALSE(isTrapHeight(band));
      left -= band;
    }
  }
  for (int32_t trap : {48, 64, 96, 128, 256, 480, 512}) EXPECT_TRUE(isTrapHeight(trap)) << trap;
  // 0 is listed because it divides evenly by 48 and must still not count as a trap.
  for (int32_t fine : {0, 1, 47, 49, 63, 65, 255, 257, 511, 513}) EXPECT_FALSE(isTrapHeight(fine)) << fine;
}

// A sequence is 0x10 followed by 0x04, 0x05 or 0x14. Changing the 0x10 to 0x08 breaks it while
// keeping the number of set bits, so the picture loses no dot. In 10 10 04 only the second 0x10
// starts a sequence, so the first stays.
TEST(RealtimeInData, SequencesAreFoundAndTheirDotMoved) {
  using B = std::vector<unsigned char>;
  const struct {
    B in, out;
  } cases[] = {
      {{0x10, 0x04, 0x01}, {0x08, 0x04, 0x01}},
      {{0x10, 0x05, 0x02}, {0x08, 0x05, 0x02}},
      {{0x10, 0x14, 0x08}, {0x08, 0x14, 0x08}},
      {{0x10, 0x10, 0x04}, {0x10, 0x08, 0x04}},
      {{0x10, 0x03, 0x10, 0x06, 0x10}, {0x10, 0x03, 0x10, 0x06, 0x10}},  // no sequence; a last 10 stays
      {{0xFF, 0x10, 0x04, 0x10, 0x05}, {0xFF, 0x08, 0x04, 0x08, 0x05}},
  };
  for (const auto& c : cases) {
    B data = c.in;
    // A row whose input and output are equal doubles as the case where nothing may be detected.
    EXPECT_EQ(hasRealtimeSequence(data.data(), data.size()), c.in != c.out);
    moveRealtimeDots(data.data(), data.size());
    EXPECT_EQ(data, c.out);
    // The replacement must not itself form a new sequence with a neighbouring byte.
    EXPECT_FALSE(hasRealtimeSequence(data.data(), data.size()));
  }
}

// The last byte is signed around the middle of the scale: 3 gives -1, sent as 0xFF, and 8 gives 4.
// Zero and negative settings yield a command of size 0, so there is nothing to send.
TEST(Density, GsParenKCommand) {
  const Command c = gsParenKDensityCommand(3);
  EXPECT_EQ(std::vector<unsigned char>(c.bytes, c.bytes + c.size),
            (std::vector<unsigned char>{0x1D, 0x28, 0x4B, 0x02, 0x00, 0x31, 0xFF}));
  EXPECT_EQ(gsParenKDensityCommand(8).bytes[6], 4);
  EXPECT_EQ(gsParenKDensityCommand(0).size, 0);
  EXPECT_EQ(gsParenKDensityCommand(-1).size, 0);
}

}  // namespace
