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

const std::vector<std::string> kEveryCommand = {
    "init",       "density 4",        "align 1",       "paper mode 2", "status query",
    "raster 2x3", "feed 2",           "dle status query", "battery query", "standby 3",
    "cut partial", "cut full",        "zeros 3",       "init",         "unknown 0x7F"};

TEST(PrinterStream, ParsesEveryCommandKind) {
  const PrinterStream s = parsePrinterStream(everyCommand());
  EXPECT_EQ(s.commands, kEveryCommand);
  EXPECT_EQ(s.statusQueries, 1);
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
  ASSERT_EQ(image.height, 5u);
  // Row 0 is 0x80 0x01: dots (black) at x = 0 and x = 15 only.
  for (unsigned x = 0; x < 16; ++x) EXPECT_EQ(pixels[x], (x == 0 || x == 15) ? 0 : 255) << x;
  // Fed rows are blank.
  for (unsigned x = 0; x < 16; ++x) EXPECT_EQ(pixels[3 * 16 + x], 255);
}

}  // namespace
