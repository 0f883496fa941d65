// The page encoder, driven without a process: a recording sink, events that
// keep the log lines, and streams checked against an independent reading of
// the command language.
#include "engine/page_encoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "printer/printer_sink.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the page encoder in memory and reads back what it wrote. Each test builds an EncoderContext
// from a sink that keeps bytes and block sizes, a RecordingEvents that keeps log lines and answers
// the cancel questions, and a scratch buffer, then encodes a picture. readStream turns the bytes
// into words and can compare the rows with the picture, so one string states the expected framing
// and image split. rasterImages cuts out the images instead, for the tests that look at image
// sizes and at bytes changed on the way. Refusals and cancels are set by counts, so a stop falls
// at a known block.
class RecordingEvents : public EncoderEvents {
 public:
  void log(const char* line) override { lines.push_back(line); }
  // Counts the question first and then compares, so cancelAfter questions are answered false and
  // the next one true: with 1 the second question gets true, with 0 the first.
  bool canceled() override {
    ++cancelQuestions;
    return cancelAfter >= 0 && cancelQuestions > cancelAfter;
  }
  std::vector<std::string> lines;
  int cancelQuestions = 0;
  int cancelAfter = -1;  // answer true from this many questions on; -1: never
};

// A sink that takes `acceptBlocks` blocks and refuses the rest.
class RefusingSink : public MemorySink {
 public:
  explicit RefusingSink(int acceptBlocks) : accept_(acceptBlocks) {}
  // A refused block never reaches MemorySink, so blockSizes counts the accepted blocks alone. With
  // accept_ at 2, the first two calls see 2 and 1 and pass; the third sees 0 and fails.
  bool write(std::span<const ByteSpan> pieces) override {
    if (accept_-- <= 0) return false;
    return MemorySink::write(pieces);
  }

 private:
  int accept_;
};

// Reads a command stream into words ("init", "density 3", "raster 72x1120",
// ...); the rows after a raster header are checked against `rows` (all images
// of one picture in order) and skipped. An unknown byte ends the reading with
// "?XX".
std::vector<std::string> readStream(const Bytes& s, const Bytes* rows = nullptr) {
  std::vector<std::string> words;
  size_t i = 0, rowPos = 0;
  char w[64];
  while (i < s.size()) {
    // Past the end this gives 0x100, which equals no byte, so a cut-off command code matches
    // nothing. A cut-off parameter shows up as 256.
    const auto at = [&](size_t k) -> unsigned { return k < s.size() ? s[k] : 0x100; };
    if (at(i) == 0x1B && at(i + 1) == 0x40) {
      words.push_back("init"), i += 2;
    } else if (at(i) == 0x1D && at(i + 1) == 0x83) {
      std::snprintf(w, sizeof w, "density %u", at(i + 2)), words.push_back(w), i += 3;
    } else if (at(i) == 0x1B && at(i + 1) == 0x61) {
      std::snprintf(w, sizeof w, "align %u", at(i + 2)), words.push_back(w), i += 3;
    } else if (at(i) == 0x1B && at(i + 1) == 0x01) {
      std::snprintf(w, sizeof w, "paper %u", at(i + 2)), words.push_back(w), i += 3;
    } else if (at(i) == 0x1B && at(i + 1) == 0x4A) {
      std::snprintf(w, sizeof w, "feed %u", at(i + 2)), words.push_back(w), i += 3;
    } else if (at(i) == 0x1D && at(i + 1) == 0x76 && at(i + 2) == 0x30 && at(i + 3) == 0x00) {
      // Both sizes are 16 bits, low byte first: 0x60 0x04 is 96 + 256 * 4 = 1120 rows.
      const size_t x = at(i + 4) + 256 * at(i + 5), y = at(i + 6) + 256 * at(i + 7);
      std::snprintf(w, sizeof w, "raster %zux%zu", x, y), words.push_back(w), i += 8;
      const size_t n = x * y;
      if (i + n > s.size()) return words.push_back("short rows"), words;
      // The size check comes first, so std::equal does not read beyond the picture. rowPos runs on
      // across images, which catches a row lost or sent twice where two images meet.
      if (rows && (rowPos + n > rows->size() || !std::equal(s.begin() + i, s.begin() + i + n, rows->begin() + rowPos)))
        words.push_back("wrong rows");
      rowPos += n, i += n;
    } else {
      std::snprintf(w, sizeof w, "?%02X", at(i)), words.push_back(w);
      return words;
    }
  }
  // Matching images are not enough: a stream that ends early would pass the checks above, so the
  // total has to come out as well.
  if (rows && rowPos != rows->size()) words.push_back("missing rows");
  return words;
}

Bytes picture(int32_t rowBytes, int32_t rows) {
  Bytes b(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
  // i * 31 alone would repeat every 256 bytes as a byte value; i / 7 shifts the pattern along, so
  // that rows taken from a wrong place show up. Byte 7 is 217 + 1 = 218.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 31 + i / 7);
  return b;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + ", ";
  return s;
}

struct Encoded {
  EncodeResult result;
  Bytes bytes;
  std::vector<size_t> blocks;
  std::vector<std::string> lines;
};

Encoded colourCopy(const Bytes& data, int32_t rowBytes, int32_t rows, const PrintOptions& options) {
  MemorySink sink;
  RecordingEvents events;
  CommandBuffer scratch;
  EncoderContext context{sink, events, scratch};
  const EncodeResult r = encodeColourCopy(context, PackedPicture{data.data(), rowBytes, rows}, options);
  EXPECT_EQ(scratch.size(), 0) << "the scratch buffer is left empty";
  return {r, sink.bytes, sink.blockSizes, events.lines};
}

const PrintOptions kOptions{3, 1, 0, 2, 0};  // density 3, align 1, paper 0, feed 2 steps, feed on

// The feed sent is 8 times the steps, split above 255: 40 steps make 320, sent as 255 and 65.
// Density goes out as its low byte, 258 as 2 and -1 as 255; a feed of -1 step is -8, sent as 248.
// Alignment 7 becomes 1. Images are split by bytes or by count: 43690 rows of 72 and 48 rows of
// 65535 both make 3145680 bytes, while 4-byte rows stop at 65535, the most a 16-bit row field
// holds.
TEST(ColourCopy, FramingImagesAndFeed) {
  struct Case {
    const char* name;
    int32_t rowBytes, rows;
    PrintOptions options;
    std::string words;
    // Size of each write: 8 bytes of init, density and alignment (2 + 3 + 3), then 8 header bytes
    // plus the rows for each image, then the feed commands together, 3 bytes each.
    std::vector<size_t> blocks;
  } cases[] = {
      {"576 x 1120, feed 5 steps",
       72,
       1120,
       {3, 1, 0, 5, 0},
       "init, density 3, align 1, raster 72x1120, feed 40, ",
       {8, 8 + 72 * 1120, 3}},
      {"feed off", 72, 10, {3, 1, 0, 5, -1}, "init, density 3, align 1, raster 72x10, ", {8, 8 + 720}},
      {"density and alignment as sent",
       4,
       3,
       {258, 7, 0, 40, 0},
       "init, density 2, align 1, raster 4x3, feed 255, feed 65, ",
       {8, 20, 6}},
      {"feed -1 step", 4, 1, {-1, 2, 0, -1, 3}, "init, density 255, align 2, raster 4x1, feed 248, ", {8, 12, 3}},
      {"no rows", 8, 0, kOptions, "init, density 3, align 1, feed 16, ", {8, 3}},
      {"tall: rows split at the buffer size",
       72,
       65655,
       kOptions,
       "init, density 3, align 1, raster 72x43690, raster 72x21965, feed 16, ",
       {8, 8 + 72 * 43690, 8 + 72 * 21965, 3}},
      {"wide: 48 rows per image",
       65535,
       100,
       kOptions,
       "init, density 3, align 1, raster 65535x48, raster 65535x48, raster 65535x4, feed 16, ",
       {8, 8 + 65535 * 48, 8 + 65535 * 48, 8 + 65535 * 4, 3}},
      {"narrow: 65535 rows per image",
       4,
       65536,
       kOptions,
       "init, density 3, align 1, raster 4x65535, raster 4x1, feed 16, ",
       {8, 8 + 4 * 65535, 12, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = picture(c.rowBytes, c.rows);
    const Encoded e = colourCopy(data, c.rowBytes, c.rows, c.options);
    EXPECT_EQ(e.result, EncodeResult::kSent);
    EXPECT_EQ(joined(readStream(e.bytes, &data)), c.words);
    EXPECT_EQ(e.blocks, c.blocks);
    ASSERT_FALSE(e.lines.empty());
    EXPECT_EQ(e.lines[0], "DEBUG: page lastHeight -- " + std::to_string(c.rows) + "\n");
    // Apart from the framing block, and the feed block if the feed is on, each block is an image.
    // Four blocks with the feed on make two images, hence three log lines; a single image or none
    // adds nothing to the height line.
    const size_t images = c.blocks.size() - 1 - (c.options.afterFeed >= 0 ? 1 : 0);
    EXPECT_EQ(e.lines.size(), images > 1 ? 1 + images : 1);
  }
}

TEST(ColourCopy, SplitImagesAreLoggedWithTheirRows) {
  const Bytes data = picture(72, 65655);
  const Encoded e = colourCopy(data, 72, 65655, kOptions);
  EXPECT_EQ(e.lines, (std::vector<std::string>{"DEBUG: page lastHeight -- 65655\n",
                                               "DEBUG: Raster image 1 of 2: rows 0 to 43689.\n",
                                               "DEBUG: Raster image 2 of 2: rows 43690 to 65654.\n"}));
}

TEST(ColourCopy, CancelIsHeededOnlyBetweenWholeImages) {
  const Bytes data = picture(65535, 100);  // three images
  MemorySink sink;
  RecordingEvents events;
  events.cancelAfter = 1;  // the second question is answered "canceled"
  CommandBuffer scratch;
  EncoderContext context{sink, events, scratch};
  EXPECT_EQ(encodeColourCopy(context, PackedPicture{data.data(), 65535, 100}, kOptions), EncodeResult::kCanceled);
  EXPECT_EQ(events.cancelQuestions, 2) << "asked before the second and the third image, not before the first";
  // The feed is missing as well: nothing follows the cancel. No rows are passed to readStream,
  // because the picture's last 4 rows were not sent and would be reported as missing.
  EXPECT_EQ(joined(readStream(sink.bytes)), "init, density 3, align 1, raster 65535x48, raster 65535x48, ");
}

TEST(ColourCopy, RefusedBlockStopsTheCopy) {
  const Bytes data = picture(72, 65655);
  // The whole copy takes four blocks (framing, two images, feed), so accepting 0 to 3 makes each
  // of them in turn the refused one.
  for (int accepted = 0; accepted < 4; ++accepted) {
    SCOPED_TRACE(accepted);
    RefusingSink sink(accepted);
    RecordingEvents events;
    CommandBuffer scratch;
    EncoderContext context{sink, events, scratch};
    EXPECT_EQ(encodeColourCopy(context, PackedPicture{data.data(), 72, 65655}, kOptions), EncodeResult::kFailed);
    EXPECT_EQ(sink.blockSizes.size(), static_cast<size_t>(accepted));
    EXPECT_EQ(scratch.size(), 0);
  }
}

TEST(PageEncoder, PicturesThatCannotBeFramedWriteNothing) {
  const Bytes data(16, 0xAA);
  struct Case {
    int32_t rowBytes, rows;
    // The two encoders differ in height: 65536 rows are too many for a mono page, while a colour
    // copy splits them into 65535 and 1. The row width of 0 is tried on the colour copy alone.
    bool colour, mono;  // refused by encodeColourCopy / encodeMonoPage
  } cases[] = {
      {0, 4, true, false}, {65536, 1, true, true}, {-4, 1, true, true}, {4, -1, true, true}, {4, 65536, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rowBytes) + " x " + std::to_string(c.rows));
    MemorySink sink;
    RecordingEvents events;
    CommandBuffer scratch;
    EncoderContext context{sink, events, scratch};
    const PackedPicture p{data.data(), c.rowBytes, c.rows};
    if (c.colour) {
      EXPECT_EQ(encodeColourCopy(context, p, kOptions), EncodeResult::kBadPicture);
    }
    if (c.mono) {
      EXPECT_EQ(encodeMonoPage(context, p, kOptions), EncodeResult::kBadPicture);
    }
    EXPECT_TRUE(sink.bytes.empty());
  }
}

// A mono page feeds before its rows, not after, and sends no init. Paper modes 0 and 2 give 0, 3
// gives 2 and 4 gives 1; alignment 5 becomes 1. A feed of 0 steps is still sent, even with
// afterFeed at -1, and 32 steps make 256, split into 255 and 1. A page of no rows still gets its
// raster header.
TEST(MonoPage, OneBlockOfFramingAndRows) {
  struct Case {
    const char* name;
    int32_t rowBytes, rows;
    PrintOptions options;
    std::string words;
  } cases[] = {
      {"576 x 100", 72, 100, {3, 1, 0, 2, 0}, "paper 0, feed 16, density 3, align 1, raster 72x100, "},
      {"paper mode 3, feed 32 steps",
       16,
       3,
       {3, 1, 3, 32, 0},
       "paper 2, feed 255, feed 1, density 3, align 1, raster 16x3, "},
      {"paper mode 4, alignment 5", 16, 3, {-1, 5, 4, 0, -1}, "paper 1, feed 0, density 255, align 1, raster 16x3, "},
      {"larger than the command buffer, within one band",
       65535,
       4,
       {3, 1, 2, 2, 0},
       "paper 0, feed 16, density 3, align 1, raster 65535x4, "},
      {"exactly one band",
       72,
       static_cast<int32_t>(kMonoBandBytes / 72),
       {3, 1, 0, 2, 0},
       "paper 0, feed 16, density 3, align 1, raster 72x3640, "},
      {"no rows", 72, 0, {3, 1, 0, 2, 0}, "paper 0, feed 16, density 3, align 1, raster 72x0, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = picture(c.rowBytes, c.rows);
    MemorySink sink;
    RecordingEvents events;
    CommandBuffer scratch;
    EncoderContext context{sink, events, scratch};
    EXPECT_EQ(encodeMonoPage(context, PackedPicture{data.data(), c.rowBytes, c.rows}, c.options), EncodeResult::kSent);
    EXPECT_EQ(joined(readStream(sink.bytes, &data)), c.words);
    EXPECT_EQ(sink.blockSizes.size(), 1u);
    EXPECT_EQ(scratch.size(), 0);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(events.cancelQuestions, 0);
  }
}

// A page longer than one band goes out as raster images of whole bands,
// one block each, the framing with the first; the rows arrive in order.
TEST(MonoPage, LongPageGoesOutInBands) {
  struct Case {
    const char* name;
    int32_t rowBytes, rows;
    // Rows in each block: 65535 rows are 18 bands of 3640 and 15 left over; 9000 rows are 10 bands
    // of 873 and 270 left over.
    std::vector<int32_t> bands;
  } cases[] = {
      {"576 dots, the tallest page",
       72,
       65535,
       {3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640, 3640,
        15}},
      {"one row more than a band", 72, 3641, {3640, 1}},
      {"300-byte rows: 873 to a band", 300, 9000, {873, 873, 873, 873, 873, 873, 873, 873, 873, 873, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = picture(c.rowBytes, c.rows);
    MemorySink sink;
    RecordingEvents events;
    CommandBuffer scratch;
    EncoderContext context{sink, events, scratch};
    ASSERT_EQ(encodeMonoPage(context, PackedPicture{data.data(), c.rowBytes, c.rows}, PrintOptions{3, 1, 0, 2, 0}),
              EncodeResult::kSent);
    std::string words = "paper 0, feed 16, density 3, align 1, ";
    for (int32_t rows : c.bands) words += "raster " + std::to_string(c.rowBytes) + "x" + std::to_string(rows) + ", ";
    EXPECT_EQ(joined(readStream(sink.bytes, &data)), words);
    EXPECT_EQ(sink.blockSizes.size(), c.bands.size());
    // The 20 is the framing of the first block: four 3-byte commands and the 8-byte raster header.
    // Later blocks have just the header before their rows.
    for (size_t i = 0; i < sink.blockSizes.size(); ++i)
      EXPECT_LE(sink.blockSizes[i], kMonoBandBytes + 20) << "block " << i;
    EXPECT_EQ(events.cancelQuestions, static_cast<int>(c.bands.size()) - 1);
    ASSERT_EQ(events.lines.size(), c.bands.size());
    // Index 1 is the second band, which starts at the first band's row count: with bands of 3640
    // and 1, the line says rows 3640 to 3640.
    EXPECT_EQ(events.lines[1], "DEBUG: 1-bit band 2 of " + std::to_string(c.bands.size()) + ": rows " +
                                   std::to_string(c.bands[0]) + " to " + std::to_string(c.bands[0] + c.bands[1] - 1) +
                                   ".\n");
  }
}

// A cancel is seen between two bands: the bands before it are whole, the
// rest is never sent.
TEST(MonoPage, CancelStopsBetweenBands) {
  const Bytes data = picture(72, 20000);
  for (int bandsSent : {1, 3}) {
    SCOPED_TRACE(bandsSent);
    MemorySink sink;
    RecordingEvents events;
    // The first question comes after the first band, so 0 stops the page with one band sent and 2
    // stops it with three.
    events.cancelAfter = bandsSent - 1;
    CommandBuffer scratch;
    EncoderContext context{sink, events, scratch};
    EXPECT_EQ(encodeMonoPage(context, PackedPicture{data.data(), 72, 20000}, PrintOptions{3, 1, 0, 2, 0}),
              EncodeResult::kCanceled);
    EXPECT_EQ(sink.blockSizes.size(), static_cast<size_t>(bandsSent));
    // The rows sent before the cancel, 262080 bytes a band; against the whole picture, readStream
    // would report missing rows.
    const Bytes sentRows(data.begin(), data.begin() + 72 * 3640 * bandsSent);
    std::string words = "paper 0, feed 16, density 3, align 1, ";
    for (int i = 0; i < bandsSent; ++i) words += "raster 72x3640, ";
    EXPECT_EQ(joined(readStream(sink.bytes, &sentRows)), words);
    EXPECT_EQ(scratch.size(), 0);
  }
}

TEST(MonoPage, FramingBytesOfA576By100Page) {
  const Bytes data = picture(72, 100);
  MemorySink sink;
  RecordingEvents events;
  CommandBuffer scratch;
  EncoderContext context{sink, events, scratch};
  ASSERT_EQ(encodeMonoPage(context, PackedPicture{data.data(), 72, 100}, PrintOptions{3, 1, 0, 2, 0}),
            EncodeResult::kSent);
  // Spelled out as bytes, so the check does not lean on readStream: 0x10 is the feed of 16, 0x48
  // the 72 bytes of a row and 0x64 the 100 rows.
  const Bytes framing = {0x1B, 0x01, 0x00, 0x1B, 0x4A, 0x10, 0x1D, 0x83, 0x03, 0x1B,
                         0x61, 0x01, 0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x64, 0x00};
  ASSERT_EQ(sink.bytes.size(), framing.size() + data.size());
  EXPECT_EQ(Bytes(sink.bytes.begin(), sink.bytes.begin() + 20), framing);
  EXPECT_EQ(Bytes(sink.bytes.begin() + 20, sink.bytes.end()), data);
}

// Encoders on two threads, each with its own context, give what one thread
// alone gives: the encoder keeps no state of its own.
TEST(PageEncoder, ContextsOnTwoThreadsDoNotMeet) {
  const Bytes a = picture(72, 65655), b = picture(16, 300);
  const Encoded aloneA = colourCopy(a, 72, 65655, kOptions);
  const Encoded aloneB = colourCopy(b, 16, 300, PrintOptions{9, 2, 0, 40, 0});
  // Each result is written by one thread and read after the joins, so no lock is needed. The jobs
  // differ in picture and options, so bytes strayed from one into the other would show.
  Encoded onA{}, onB{};
  std::thread ta([&] {
    for (int i = 0; i < 5; ++i) onA = colourCopy(a, 72, 65655, kOptions);
  });
  std::thread tb([&] {
    for (int i = 0; i < 50; ++i) onB = colourCopy(b, 16, 300, PrintOptions{9, 2, 0, 40, 0});
  });
  ta.join();
  tb.join();
  EXPECT_EQ(onA.bytes, aloneA.bytes);
  EXPECT_EQ(onB.bytes, aloneB.bytes);
  EXPECT_EQ(onA.lines, aloneA.lines);
}

// The raster images of a stream: rows and data of each, in order.
struct Image {
  size_t rowBytes, rows;
  Bytes data;
};
std::vector<Image> rasterImages(const Bytes& s) {
  std::vector<Image> images;
  // Framing is stepped over byte by byte, but a found image is skipped whole, so row bytes that
  // look like a header are not taken for one. The header's sizes are relied on, so the stream has
  // to be complete; the callers assert kSent first.
  for (size_t i = 0; i + 8 <= s.size();) {
    if (s[i] == 0x1D && s[i + 1] == 0x76 && s[i + 2] == 0x30) {
      const size_t x = s[i + 4] + 256u * s[i + 5], y = s[i + 6] + 256u * s[i + 7];
      images.push_back(
          {x, y, Bytes(s.begin() + static_cast<long>(i + 8), s.begin() + static_cast<long>(i + 8 + x * y))});
      i += 8 + x * y;
    } else {
      ++i;
    }
  }
  return images;
}

// Takes the data as one run, so a pair split over two rows is found too. With i + 1 < size, empty
// data skips the loop, where size() - 1 would wrap around.
bool realtimeInside(const Bytes& data) {
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0x10 && (data[i + 1] == 0x04 || data[i + 1] == 0x05 || data[i + 1] == 0x14)) return true;
  return false;
}

// Counts set bits; moving a dot from 0x10 to 0x08 leaves the count as it was.
size_t dots(const Bytes& data) {
  size_t n = 0;
  for (unsigned char b : data) n += static_cast<size_t>(__builtin_popcount(b));
  return n;
}

// Another maker's printer: every raster image within 255 rows and 4000
// bytes, none of a height firmware garbles, all rows in order; no density
// command (the printer keeps its own).
TEST(GenericDialect, ImagesStayWithinTheLimitsAndAvoidTrapHeights) {
  PrintOptions options = kOptions;
  options.dialect = kGenericEscPosDialect;
  // Which limit binds depends on the width: 72-byte rows can reach 55 rows (3960 bytes) before the
  // 4000 bytes run out, while 1-byte rows meet the 255-row limit first.
  for (const int32_t rowBytes : {72, 48, 64, 1}) {
    for (const int32_t rows : {1, 48, 64, 103, 255, 1120, 8000}) {
      SCOPED_TRACE(std::to_string(rowBytes) + "x" + std::to_string(rows));
      Bytes data = picture(rowBytes, rows);
      for (unsigned char& b : data)
        if (b == 0x10) b = 0x11;  // no real-time sequences here: the rows come back as sent
      for (const bool mono : {false, true}) {
        MemorySink sink;
        RecordingEvents events;
        CommandBuffer scratch;
        EncoderContext context{sink, events, scratch};
        const PackedPicture p{data.data(), rowBytes, rows};
        ASSERT_EQ(mono ? encodeMonoPage(context, p, options) : encodeColourCopy(context, p, options),
                  EncodeResult::kSent);
        Bytes all;
        for (const Image& image : rasterImages(sink.bytes)) {
          EXPECT_EQ(image.rowBytes, static_cast<size_t>(rowBytes));
          EXPECT_LE(image.rows, 255u);
          EXPECT_LE(image.data.size(), 4000u);
          EXPECT_FALSE(isTrapHeight(static_cast<int32_t>(image.rows))) << image.rows;
          all.insert(all.end(), image.data.begin(), image.data.end());
        }
        EXPECT_EQ(all, data);
        EXPECT_EQ(joined(readStream(sink.bytes)).find("density"), std::string::npos);
      }
    }
  }
}

// Picture data that holds DLE EOT, DLE ENQ and DLE DC4 sequences, inside a
// row, across two rows and after another 0x10: the printer gets none of
// them, each lone 0x10 dot moved one dot right, the same number of dots,
// and the caller's picture unchanged. Our printers get the data as it is.
TEST(GenericDialect, RealtimeSequencesInPictureDataAreMadeSafe) {
  const int32_t rowBytes = 8, rows = 4;
  const Bytes data = {
      0x10, 0x04, 0x01, 0xFF, 0x10, 0x05, 0x02, 0x00,  // DLE EOT 1, DLE ENQ 2
      0x00, 0x10, 0x14, 0x08, 0x10, 0x10, 0x04, 0x04,  // DLE DC4 8 (clear buffers); 10 10 04
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,  // 10 at the row's end ...
      0x04, 0x02, 0x10, 0x41, 0x10, 0x00, 0x00, 0x00,  // ... 04 at the next row's start; 10 41, 10 00 harmless
  };
  Bytes expected = data;
  // The 0x10 at 12 is followed by another 0x10 and stays; the one at 13 stands before 0x04 and
  // moves. The one at 23 ends a row and meets the 0x04 at 24. Those at 26 and 28, before 0x41 and
  // 0x00, stay.
  for (size_t i : {0, 4, 9, 13, 23}) expected[i] = 0x08;
  for (const bool mono : {false, true}) {
    for (const bool generic : {true, false}) {
      SCOPED_TRACE(std::string(mono ? "1-bit" : "colour") + (generic ? ", generic" : ", ours"));
      PrintOptions options = kOptions;
      if (generic) options.dialect = kGenericEscPosDialect;
      const Bytes before = data;
      MemorySink sink;
      RecordingEvents events;
      CommandBuffer scratch;
      EncoderContext context{sink, events, scratch};
      const PackedPicture p{data.data(), rowBytes, rows};
      ASSERT_EQ(mono ? encodeMonoPage(context, p, options) : encodeColourCopy(context, p, options),
                EncodeResult::kSent);
      const std::vector<Image> images = rasterImages(sink.bytes);
      ASSERT_EQ(images.size(), 1u);
      EXPECT_EQ(images[0].data, generic ? expected : data);
      // Without the generic dialect the sequences must still be there, which also shows that
      // realtimeInside does find them in this data.
      EXPECT_EQ(realtimeInside(images[0].data), !generic);
      EXPECT_EQ(dots(images[0].data), dots(data));
      EXPECT_EQ(data, before);
    }
  }
}

}  // namespace
