// Finding the rows that print, narrowing a packed picture to the head and
// leaving out blank rows.
#include "image/packed_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A picture of `rows` rows of `rowBytes` zero bytes with the given bytes set.
Bytes pictureWith(int32_t rowBytes, int32_t rows, std::initializer_list<std::pair<int, uint8_t>> set) {
  Bytes p(static_cast<size_t>(rowBytes * rows), 0);
  for (const auto& [at, value] : set) p[static_cast<size_t>(at)] = value;
  return p;
}

TEST(PackedRows, FindsTheFirstAndLastRowWithADot) {
  const struct {
    const char* name;
    Bytes picture;
    int32_t rowBytes, rows;
    InkedRows want;
  } kCases[] = {
      {"blank", pictureWith(4, 5, {}), 4, 5, {5, -1}},
      {"one dot in the middle", pictureWith(4, 5, {{2 * 4 + 1, 0x10}}), 4, 5, {2, 2}},
      {"first and last rows", pictureWith(4, 5, {{0, 0x80}, {4 * 4 + 3, 0x01}}), 4, 5, {0, 4}},
      {"a padding bit prints too", pictureWith(4, 5, {{3 * 4 + 3, 0x01}}), 4, 5, {3, 3}},
      {"rows 1 to 3", pictureWith(2, 6, {{1 * 2, 0xFF}, {3 * 2 + 1, 0x02}}), 2, 6, {1, 3}},
      {"no rows", Bytes(1, 0xFF), 1, 0, {0, -1}},
      {"no bytes per row", Bytes(4, 0xFF), 0, 4, {4, -1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const InkedRows got = findInkedRows(c.picture.data(), c.rowBytes, c.rows);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.last, c.want.last);
  }
  EXPECT_EQ(findInkedRows(nullptr, 4, 5).last, -1);
}

TEST(PackedRows, NarrowingKeepsTheLeftDotsOfEveryRow) {
  // 3 rows of 4 bytes, every byte distinct: row y byte i = 0x10 * y + i + 1, with
  // the high bits set so that masking shows.
  Bytes p;
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(0xF0 | (4 * y + i)));
  const struct {
    int32_t keepDots;
    int32_t wantBytes;
    Bytes want;
  } kCases[] = {
      {16, 2, {0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xF9}},
      {12, 2, {0xF0, 0xF0, 0xF4, 0xF0, 0xF8, 0xF0}},  // the last byte keeps its 4 high bits
      {1, 1, {0x80, 0x80, 0x80}},
      {31, 4, {0xF0, 0xF1, 0xF2, 0xF2, 0xF4, 0xF5, 0xF6, 0xF6, 0xF8, 0xF9, 0xFA, 0xFA}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keepDots);
    Bytes work = p;
    const int32_t bytes = narrowPackedRows(work.data(), 4, 3, c.keepDots);
    EXPECT_EQ(bytes, c.wantBytes);
    EXPECT_EQ(Bytes(work.begin(), work.begin() + bytes * 3), c.want);
  }
}

TEST(PackedRows, PicturesAlreadyNarrowEnoughStayAsTheyAre) {
  for (int32_t keepDots : {32, 33, 1000, 0, -5}) {
    SCOPED_TRACE(keepDots);
    Bytes work = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(narrowPackedRows(work.data(), 4, 2, keepDots), 4);
    EXPECT_EQ(work, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

// The head widths of the shipped printers on a picture as wide as a raster
// can be: 576 and 384 dots keep 72 and 48 bytes of each row, row after row.
TEST(PackedRows, NarrowsAWidePageToTheHead) {
  const int32_t rowBytes = 108, rows = 50;  // 864 dots
  for (int32_t head : {576, 384}) {
    SCOPED_TRACE(head);
    Bytes work(static_cast<size_t>(rowBytes * rows));
    for (size_t i = 0; i < work.size(); ++i) work[i] = static_cast<uint8_t>(i * 7 + i / rowBytes);
    const Bytes before = work;
    const int32_t bytes = narrowPackedRows(work.data(), rowBytes, rows, head);
    ASSERT_EQ(bytes, head / 8);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t i = 0; i < bytes; ++i)
        ASSERT_EQ(work[static_cast<size_t>(y * bytes + i)], before[static_cast<size_t>(y * rowBytes + i)])
            << y << "," << i;
  }
}

// Pages of one-byte rows, each row's byte its mark (0 for a blank row):
// what is sent, in order, and what is fed instead.
TEST(PackedRows, TrimBlankLeavesOutBlankPictureRowsAndKeepsTheTail) {
  const struct {
    const char* name;
    Bytes page;
    int32_t pictureRows, trimBlank;
    Bytes sent;
    int32_t fed, before, after;
    bool blankPicture;
  } kCases[] = {
      {"no trimming keeps all", {0, 1, 0, 0, 9}, 4, 0, {0, 1, 0, 0, 9}, 0, 0, 0, false},
      {"unknown code keeps all", {0, 1, 0, 0, 9}, 4, 3, {0, 1, 0, 0, 9}, 0, 0, 0, false},
      {"1: the end only", {0, 1, 0, 0, 9}, 4, 1, {0, 1, 9}, 0, 0, 2, false},
      {"2: both ends", {0, 0, 1, 2, 0, 9, 8}, 5, 2, {1, 2, 9, 8}, 0, 2, 1, false},
      {"2: nothing to leave out", {1, 0, 2, 0}, 3, 2, {1, 0, 2, 0}, 0, 0, 0, false},
      {"blank picture, blank tail: fed", {0, 0, 0, 0, 0}, 3, 1, {}, 2, 0, 0, true},
      {"blank picture, printing tail: sent", {0, 0, 0, 7, 0}, 3, 2, {7, 0}, 0, 0, 0, true},
      {"no tail", {0, 3, 0}, 3, 2, {3}, 0, 1, 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes work = c.page;
    const int32_t rows = static_cast<int32_t>(work.size());
    const TrimmedRows got = trimBlankRows({work.data(), 1, c.pictureRows, rows - c.pictureRows}, c.trimBlank);
    ASSERT_GE(got.data, work.data());
    ASSERT_LE(got.data + got.rows, work.data() + rows);
    EXPECT_EQ(Bytes(got.data, got.data + got.rows), c.sent);
    EXPECT_EQ(got.blankTailRows, c.fed);
    EXPECT_EQ(got.before, c.before);
    EXPECT_EQ(got.after, c.after);
    EXPECT_EQ(got.blankPicture, c.blankPicture);
  }
}

}  // namespace
