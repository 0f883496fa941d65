// The simulated printer's parser and bitmap.
#include "printer_stream.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A stream with every command kind, and its parse written by hand.
Bytes everyCommand() {
  return {0x1B, 0x40,                                      // init
          0x1D, 0x83, 0x04,                                // density 4
          0x1B, 0x61, 0x01,                                // align 1
          0x1B, 0x01, 0x02,                                // paper mode 2
          0x16, 0x04, 0x04,                                // status query
          0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x03, 0x00,  // raster 2x3
          0x80, 0x01, 0x00, 0x00, 0xFF, 0x16,              // its rows (a 16 inside the picture)
          0x1B, 0x4A, 0x02,                                // feed 2
          0x10, 0x04, 0x04, 0x10, 0x04, 0x05,              // dle status query, battery query
          0x1B, 0x05, 0x03,                                // standby 3
          0x1D, 0x56, 0x42, 0x00, 0x1B, 0x69,              // cut partial, cut full
          0x00, 0x00, 0x00,                                // zeros 3
          0x1B, 0x40, 0x7F};                               // init, unknown 0x7F
}

const std::vector<std::string> kEveryCommand = {"init",          "density 4",  "align 1",     "paper mode 2",
                                                "status query",  "raster 2x3", "feed 2",      "dle status query",
                                                "battery query", "standby 3",  "cut partial", "cut full",
                                                "zeros 3",       "init",       "unknown 0x7F"};

TEST(PrinterStream, ParsesEveryCommandKind) {
  const PrinterStream s = parsePrinterStream(everyCommand());
  EXPECT_EQ(s.commands, kEveryCommand);
  EXPECT_EQ(s.statusQueries, 1);
  EXPECT_EQ(s.pictures, 1);
  EXPECT_EQ(unfinishedCommand(s), "");
  ASSERT_EQ(s.rows.size(), 5u);  // 3 picture rows, 2 fed rows
  EXPECT_EQ(s.rows[0], (Bytes{0x80, 0x01}));
  EXPECT_EQ(s.rows[2], (Bytes{0xFF, 0x16}));
  EXPECT_TRUE(s.rows[3].empty());
  EXPECT_EQ(s.widthBytes, 2u);
}

TEST(PrinterStream, ByteByByteFeedingGivesTheSameParse) {
  const Bytes all = everyCommand();
  PrinterStream s;
  int queries = 0;
  for (unsigned char b : all) feedPrinterStream(s, &b, 1, [&] { ++queries; });
  EXPECT_EQ(s.commands, kEveryCommand);
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(bytesWithout(s, "status query").size(), all.size() - 3);
}

TEST(PrinterStream, ZeroRunsAcrossPiecesMerge) {
  PrinterStream s;
  const Bytes zeros(400, 0x00);
  feedPrinterStream(s, zeros.data(), 250);
  feedPrinterStream(s, zeros.data(), 350);
  EXPECT_EQ(s.commands, (std::vector<std::string>{"zeros 600"}));
}

TEST(PrinterStream, UnfinishedCommandsAreNamed) {
  PrinterStream raster = parsePrinterStream({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x64, 0x00, 0x01, 0x02});
  EXPECT_TRUE(raster.commands.empty());
  EXPECT_EQ(unfinishedCommand(raster), "raster 72x100: 2 of 7200 bytes");
  PrinterStream density = parsePrinterStream({0x1B, 0x40, 0x1D, 0x83});
  EXPECT_EQ(unfinishedCommand(density), "incomplete command: 1D 83");
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    for (unsigned char b : part) all.push_back(b);
  return all;
}

// Every GS V form and the ESC forms: the text, the rows fed before the cut,
// and where the cut falls. The stream starts with a 1x4 picture.
TEST(PrinterStream, CutFormsFeedThenCut) {
  const struct {
    Bytes command;
    std::string text;
    size_t fedRows;
    bool partial;
  } kCases[] = {
      {{0x1B, 0x69}, "cut full", 0, false},
      {{0x1B, 0x6D}, "cut partial", 0, true},
      {{0x1D, 0x56, 0x00}, "cut full", 0, false},
      {{0x1D, 0x56, 0x30}, "cut full", 0, false},
      {{0x1D, 0x56, 0x01}, "cut partial", 0, true},
      {{0x1D, 0x56, 0x31}, "cut partial", 0, true},
      {{0x1D, 0x56, 0x41, 0x00}, "cut full", 0, false},
      {{0x1D, 0x56, 0x42, 0x00}, "cut partial", 0, true},
      {{0x1D, 0x56, 0x41, 0x10}, "cut full feed 16", 16, false},
      {{0x1D, 0x56, 0x42, 0xFF}, "cut partial feed 255", 255, true},
      {{0x1D, 0x56, 0x61, 0x03}, "cut full feed 3", 3, false},
      {{0x1D, 0x56, 0x62, 0x03}, "cut partial feed 3", 3, true},
      {{0x1D, 0x56, 0x67, 0x02}, "cut full feed 2", 2, false},
      {{0x1D, 0x56, 0x68, 0x02}, "cut partial feed 2", 2, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const Bytes bytes =
        concat({{0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x04, 0x00, 0xFF, 0x00, 0x00, 0x80}, c.command, {0x1B, 0x40}});
    // Whole and byte by byte: a cut split across reads parses the same.
    PrinterStream pieces;
    for (unsigned char b : bytes) feedPrinterStream(pieces, &b, 1);
    for (const PrinterStream& s : {parsePrinterStream(bytes), pieces}) {
      EXPECT_EQ(s.commands, (std::vector<std::string>{"raster 1x4", c.text, "init"}));
      EXPECT_EQ(unfinishedCommand(s), "");
      ASSERT_EQ(s.cuts.size(), 1u);
      EXPECT_EQ(s.cuts[0].row, 4 + c.fedRows);
      EXPECT_EQ(s.cuts[0].partial, c.partial);
      EXPECT_EQ(s.rows.size(), 4 + c.fedRows);
    }
  }
}

TEST(PrinterStream, DrawerPulsesAreLogged) {
  const Bytes bytes = {0x1B, 0x70, 0x00, 0x19, 0xFA,   // drawer 1, 50 ms, 500 ms
                       0x1B, 0x4A, 0x03,               // feed 3
                       0x1B, 0x70, 0x01, 0x32, 0x32,   // drawer 2, 100 ms, 100 ms
                       0x1B, 0x70, 0x30, 0x00, 0xFF,   // '0': drawer 1
                       0x1B, 0x70, 0x31, 0x01, 0x01};  // '1': drawer 2
  PrinterStream pieces;
  for (unsigned char b : bytes) feedPrinterStream(pieces, &b, 1);
  for (const PrinterStream& s : {parsePrinterStream(bytes), pieces}) {
    EXPECT_EQ(s.commands, (std::vector<std::string>{
                              "drawer 1 pulse 50 ms on, 500 ms off", "feed 3", "drawer 2 pulse 100 ms on, 100 ms off",
                              "drawer 1 pulse 0 ms on, 510 ms off", "drawer 2 pulse 2 ms on, 2 ms off"}));
    ASSERT_EQ(s.drawerPulses.size(), 4u);
    EXPECT_EQ(s.drawerPulses[0].drawer, 1);
    EXPECT_EQ(s.drawerPulses[0].onMs, 50);
    EXPECT_EQ(s.drawerPulses[0].offMs, 500);
    EXPECT_EQ(s.drawerPulses[0].row, 0u);
    EXPECT_EQ(s.drawerPulses[1].drawer, 2);
    EXPECT_EQ(s.drawerPulses[1].row, 3u);
  }
}

// Modes the printer does not know are not taken for a cut or a pulse; the
// bytes come out one by one as unknown, and parsing resumes after them.
TEST(PrinterStream, UnknownCutAndDrawerModesAreNotCommands) {
  const PrinterStream s = parsePrinterStream({0x1D, 0x56, 0x07, 0x1B, 0x70, 0x02, 0x1B, 0x40});
  EXPECT_EQ(s.commands, (std::vector<std::string>{"unknown 0x1D", "unknown 0x56", "unknown 0x07", "unknown 0x1B",
                                                  "unknown 0x70", "unknown 0x02", "init"}));
  EXPECT_TRUE(s.cuts.empty());
  EXPECT_TRUE(s.drawerPulses.empty());
  EXPECT_EQ(unfinishedCommand(parsePrinterStream({0x1D, 0x56, 0x42})), "incomplete command: 1D 56 42");
  EXPECT_EQ(unfinishedCommand(parsePrinterStream({0x1B, 0x70, 0x00, 0x19})), "incomplete command: 1B 70 00 19");
}

// Reads a PNG as RGB: width, height and 3 bytes per pixel.
struct RgbPicture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;
  const unsigned char* at(unsigned x, unsigned y) const { return &pixels[3 * (y * width + x)]; }
};

bool readRgbPng(const std::string& path, RgbPicture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr)) return false;
  picture->width = image.width;
  picture->height = image.height;
  return true;
}

std::string tempPngPath() {
  char name[] = "/tmp/rv-bitmap-XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

// Two rows of dots, a partial cut, a fed row, a full cut at the very end:
// each cut becomes kCutMarkRows red rows where it fell, and the paper rows
// keep their dots.
TEST(PrinterStream, PngMarksEachCut) {
  const Bytes bytes = {0x1D, 0x76, 0x30, 0x00, 0x08, 0x00, 0x02, 0x00,  // raster 8x2 (64 dots wide)
                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // a row of dots
                       0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // dots at x = 0 and 63
                       0x1D, 0x56, 0x42, 0x00,                          // cut partial
                       0x1B, 0x4A, 0x01,                                // feed 1
                       0x1B, 0x69};                                     // cut full
  const PrinterStream s = parsePrinterStream(bytes);
  ASSERT_EQ(s.cuts.size(), 2u);
  const std::string path = tempPngPath();
  ASSERT_TRUE(writeBitmapPng(s, path));
  RgbPicture png;
  ASSERT_TRUE(readRgbPng(path, &png));
  unlink(path.c_str());
  ASSERT_EQ(png.width, 64u);
  ASSERT_EQ(png.height, 3u + 2 * kCutMarkRows);

  auto isRed = [&](unsigned x, unsigned y) {
    const unsigned char* p = png.at(x, y);
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
  };
  auto isBlack = [&](unsigned x, unsigned y) { return png.at(x, y)[0] == 0 && png.at(x, y)[1] == 0; };
  auto isWhite = [&](unsigned x, unsigned y) { return png.at(x, y)[0] == 255 && png.at(x, y)[2] == 255; };

  for (unsigned x = 0; x < 64; ++x) EXPECT_TRUE(isBlack(x, 0)) << x;
  for (unsigned x = 0; x < 64; ++x) EXPECT_EQ(isBlack(x, 1), x == 0 || x == 63) << x;
  // The partial cut: dashed, and no mark across the middle (the hinge).
  for (unsigned y = 2; y < 2 + kCutMarkRows; ++y) {
    int red = 0;
    for (unsigned x = 0; x < 64; ++x) red += isRed(x, y);
    EXPECT_GT(red, 16) << y;
    EXPECT_LT(red, 64) << y;
    EXPECT_TRUE(isRed(0, y));
    EXPECT_TRUE(isWhite(31, y) && isWhite(32, y));
  }
  const unsigned fed = 2 + kCutMarkRows;
  for (unsigned x = 0; x < 64; ++x) EXPECT_TRUE(isWhite(x, fed)) << x;
  // The full cut: solid across the whole width.
  for (unsigned y = fed + 1; y < png.height; ++y)
    for (unsigned x = 0; x < 64; ++x) EXPECT_TRUE(isRed(x, y)) << x << "," << y;
}

TEST(PrinterStream, BitmapIsWrittenAsPng) {
  const PrinterStream s = parsePrinterStream(everyCommand());
  char name[] = "/tmp/rv-bitmap-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(writeBitmapPng(s, name));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, name));
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  unlink(name);
  ASSERT_EQ(image.width, 16u);
  ASSERT_EQ(image.height, 5u + 2 * kCutMarkRows);  // the two cuts come last
  // Row 0 is 0x80 0x01: dots (black) at x = 0 and x = 15 only.
  for (unsigned x = 0; x < 16; ++x) EXPECT_EQ(pixels[x], (x == 0 || x == 15) ? 0 : 255) << x;
  // Fed rows are blank.
  for (unsigned x = 0; x < 16; ++x) EXPECT_EQ(pixels[3 * 16 + x], 255);
}

}  // namespace
