/*
 * Checks the byte-level picture helpers: row strides, packing of one-byte pixels into rows of
 * bits, byte swapping, inversion and work-picture allocation. Packed bits run from the highest bit
 * down with white as 1, and the padding of a row stays 1. The caller passes the buffer size in and
 * the packer compares it with its own result, so the tests separate a mismatch, which keeps the
 * size, from a missing buffer, which clears it. Filler values and guard bytes in the buffers
 * reveal writes that should not happen. Log output is captured around the packing calls where its
 * text matters or would clutter the run.
 */
#include "image/bitmap_pack.h"

#include <gtest/gtest.h>

#include "image_test_support.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The packed stride rounds the width up to 32 bits: 33 pixels give 2 words, 8 bytes. The page
// stride does the same with 24 bits per pixel: 5 pixels are 120 bits, so 4 words, 16 bytes.
// Negative widths count as 0. At INT32_MAX adding 31 no longer fits 32 bits and the page stride
// itself needs 64, so the arithmetic must be wide.
TEST(BitmapLayout, RowStrides) {
  const struct {
    int32_t width;
    int32_t witsStep;
    int64_t pageStride;
  } cases[] = {
      {1, 4, 4},       {3, 4, 12},
      {5, 4, 16},      {31, 4, 96},
      {32, 4, 96},     {33, 8, 100},
      {576, 72, 1728}, {0, 0, 0},
      {-5, 0, 0},      {INT32_MAX, 268435456, (int64_t{INT32_MAX} * 24 + 31) / 32 * 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(WitsStep(c.width), c.witsStep);
    EXPECT_EQ(PagePictureStride(c.width), c.pageStride);
  }
}

// One packed row per case: the work-picture row and the bytes it must give.
struct PackCase {
  const char* name;
  Bytes row;
  Bytes packed;
};

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pixel x lands in byte x / 8 under the mask 0x80 >> (x % 8), and only the value 0 clears its bit.
// In the width 576 case pixel 8 clears the top bit of byte 1 (0x7F) and pixel 575 the lowest bit
// of byte 71 (0xFE). In the case of other values, pixels 1 to 3 stay set between black ones, which
// gives 0111 0000, 0x70.
TEST(CreatDataBin, PacksRowsMostSignificantBitFirst) {
  Bytes alternating(16);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i % 2 == 0) ? 0 : 255;
  Bytes width33 = Repeat(255, 33);
  width33[32] = 0;
  width33[0] = 0;
  Bytes width576 = Repeat(255, 576);
  width576[575] = 0;
  width576[8] = 0;
  const PackCase cases[] = {
      {"width 1 black", {0}, {0x7F, 0xFF, 0xFF, 0xFF}},
      {"width 1 white", {255}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"alternating from black", alternating, {0x55, 0x55, 0xFF, 0xFF}},
      {"width 32 all black", Repeat(0, 32), {0x00, 0x00, 0x00, 0x00}},
      {"width 33 first and last black", width33, {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"width 576", width576, Concat(Concat({0xFF, 0x7F}, Repeat(0xFF, 69)), {0xFE})},
      {"other values leave bits at 1", {0, 128, 1, 254, 0, 0, 0, 0, 0}, {0x70, 0x7F, 0xFF, 0xFF}},
      {"padding of a 9-pixel black row", Repeat(0, 9), {0x00, 0x7F, 0xFF, 0xFF}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t width = static_cast<int32_t>(c.row.size());
    // The filler has most bits clear, so a packer that only cleared bits and did not first set the
    // row to white would fail.
    Bytes out(c.packed.size(), 0x11);
    int32_t size = static_cast<int32_t>(out.size());
    ASSERT_TRUE(CreatDataBin(c.row.data(), width, 1, out.data(), &size));
    EXPECT_EQ(size, static_cast<int32_t>(c.packed.size()));
    EXPECT_EQ(out, c.packed);
  }
}

// Nine pixels fill two bytes in part, yet each row takes a step of 4, so row 1 begins at byte 4
// and row 2 at byte 8. Without the step the rows would run into each other.
TEST(CreatDataBin, EachRowStartsOnItsOwnStep) {
  // Three rows of width 9: black, white, the first pixel black.
  Bytes picture = Concat(Concat(Repeat(0, 9), Repeat(255, 9)), Concat({0}, Repeat(255, 8)));
  Bytes out(12, 0);
  int32_t size = 12;
  image_test::CaptureLog();
  ASSERT_TRUE(CreatDataBin(picture.data(), 9, 3, out.data(), &size));
  EXPECT_EQ(image_test::GetCapturedLog(), "DEBUG: CreatDataBin DataBinSize=12\r\n");
  EXPECT_EQ(out, (Bytes{0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(size, 12);
}

// Width 33 and 2 rows need 8 x 2 = 16 bytes. A larger size is refused just like a smaller one, and
// the caller's number is kept. The buffer is bigger than every size tried, so a stray write would
// show up in it.
TEST(CreatDataBin, RefusesASizeThatDoesNotMatch) {
  const Bytes picture(33 * 2, 0);
  for (int32_t entry : {15, 17, 8, 0, -16}) {
    SCOPED_TRACE(entry);
    Bytes out(24, 0x5A);
    int32_t size = entry;
    image_test::CaptureLog();
    EXPECT_FALSE(CreatDataBin(picture.data(), 33, 2, out.data(), &size));
    EXPECT_EQ(image_test::GetCapturedLog(),
              "DEBUG: CreatDataBin witsStep*nHeightAcual!= * DataBinSize witsStep=8,nHeightAcual=2 "
              "*DataBinSize=" +
                  std::to_string(entry) + "\r\n");
    EXPECT_EQ(size, entry);
    EXPECT_EQ(out, Bytes(24, 0x5A));
  }
}

// Both sizes equal the product as 32-bit arithmetic gives it, so comparing for equality alone
// would accept them and then read far past the single pixel. The packer has to rule out negative
// and wrapped products as well.
TEST(CreatDataBin, RefusesNegativeAndOverflowingProducts) {
  uint8_t pixel = 0;
  uint8_t out[4] = {1, 2, 3, 4};
  // witsStep 4 times -2 rows: a negative size is never a buffer size.
  int32_t size = -8;
  image_test::CaptureLog();
  EXPECT_FALSE(CreatDataBin(&pixel, 1, -2, out, &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(size, -8);
  // 268435456 bytes per row times 16 rows wraps to 0 in 32 bits.
  size = 0;
  image_test::CaptureLog();
  EXPECT_FALSE(CreatDataBin(&pixel, INT32_MAX, 16, out, &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(size, 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[3], 4);
}

TEST(CreatDataBin, MissingBuffersClearTheSize) {
  uint8_t pixel = 0;
  uint8_t out[4] = {};
  const struct {
    const uint8_t* picture;
    uint8_t* DataBin;
  } cases[] = {{&pixel, nullptr}, {nullptr, out}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    // Four bytes is the right size for a 1 x 1 picture, so the missing pointer is the only ground
    // for refusal.
    int32_t size = 4;
    image_test::CaptureLog();
    EXPECT_FALSE(CreatDataBin(c.picture, 1, 1, c.DataBin, &size));
    EXPECT_EQ(image_test::GetCapturedLog(), "DEBUG: CreatDataBin pImageDate==NULL\r\n");
    EXPECT_EQ(size, 0);
  }
}

// With no rows or no columns the product is 0, which matches the size passed in, so the call
// succeeds although there is nothing to pack.
TEST(CreatDataBin, EmptyPicturesSucceedWithoutWriting) {
  uint8_t pixel = 0;
  uint8_t out[4] = {9, 9, 9, 9};
  const struct { int32_t width, rows; } cases[] = {{8, 0}, {0, 5}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.rows);
    int32_t size = 0;
    image_test::CaptureLog();
    EXPECT_TRUE(CreatDataBin(&pixel, c.width, c.rows, out, &size));
    image_test::GetCapturedLog();
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out[0], 9);
  }
}

TEST(TrueCollorRGBToBGR, SwapsFirstAndThirdByteAndKeepsPadding) {
  // Width 3: 9 pixel bytes and 3 padding bytes per row, two rows.
  Bytes picture = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA0, 0xA1, 0xA2, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xB0, 0xB1, 0xB2};
  const Bytes original = picture;
  TrueCollorRGBToBGR(3, 2, picture.data());
  EXPECT_EQ(picture,
            (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0xA0, 0xA1, 0xA2, 13, 12, 11, 16, 15, 14, 19, 18, 17, 0xB0, 0xB1, 0xB2}));
  TrueCollorRGBToBGR(3, 2, picture.data());
  EXPECT_EQ(picture, original);
  // Zero width, a negative row count and a null picture are accepted as nothing to do.
  TrueCollorRGBToBGR(0, 2, picture.data());
  TrueCollorRGBToBGR(3, -1, picture.data());
  TrueCollorRGBToBGR(3, 2, nullptr);
  EXPECT_EQ(picture, original);
}

// Rows of one value are left as they are (swapping equal bytes changes
// nothing); a row that differs in one byte only, first, in the first block
// of 64 or last, is still swapped. Padding bytes of another value do not
// count.
TEST(TrueCollorRGBToBGR, RowsOfOneValueAndRowsThatDifferInOneByte) {
  for (int32_t width : {1, 22, 576}) {
    SCOPED_TRACE(width);
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    const size_t rowBytes = 3 * static_cast<size_t>(width);
    const size_t odd[] = {0, 40, rowBytes - 1};
    Bytes picture(stride * 5, 0xFF);
    for (size_t y = 0; y < 5; ++y)
      for (size_t i = rowBytes; i < stride; ++i) picture[y * stride + i] = 0x5A;  // padding
    // Rows 1 to 3 each get one odd byte; row 0 stays all 0xFF. The bound is needed for width 1,
    // where a row has 3 pixel bytes: offset 40 in row 2 would be byte 48 of a 20-byte picture.
    for (size_t y = 1; y < 4; ++y)
      if (odd[y - 1] < rowBytes) picture[y * stride + odd[y - 1]] = 0x12;
    std::fill_n(picture.begin() + static_cast<long>(4 * stride), rowBytes, 0x80);  // a gray row
    // Worked out by a plain swap of every pixel, also in rows of one value, so any shortcut for
    // such rows must give the same bytes.
    Bytes want = picture;
    for (size_t y = 0; y < 5; ++y)
      for (size_t x = 0; x < static_cast<size_t>(width); ++x)
        std::swap(want[y * stride + 3 * x], want[y * stride + 3 * x + 2]);
    TrueCollorRGBToBGR(width, 5, picture.data());
    EXPECT_EQ(picture, want);
  }
}

TEST(DoTurnOver, InvertsExactlyTheGivenLength) {
  // 72 bytes is one packed row of 576 pixels; the extra byte guards the end.
  Bytes row(72 + 1, 0xFF);
  DoTurnOver(row.data(), 72);
  EXPECT_EQ(Bytes(row.begin(), row.begin() + 72), Bytes(72, 0x00));
  EXPECT_EQ(row[72], 0xFF);
  Bytes mixed = {0x0F, 0x55, 0x80};
  DoTurnOver(mixed.data(), 3);
  EXPECT_EQ(mixed, (Bytes{0xF0, 0xAA, 0x7F}));
  DoTurnOver(mixed.data(), 3);
  EXPECT_EQ(mixed, (Bytes{0x0F, 0x55, 0x80}));
  // A length of zero or less and a null row leave everything as it was.
  DoTurnOver(mixed.data(), 0);
  DoTurnOver(mixed.data(), -3);
  DoTurnOver(nullptr, 3);
  EXPECT_EQ(mixed, (Bytes{0x0F, 0x55, 0x80}));
}

// The row count is 64 bits wide so that a value past INT32_MAX reaches the check without being cut
// off. A picture with no bytes still gives a non-null pointer, which lets callers read null as
// refusal. FreeWorkPicture is also handed the null of the refused cases.
TEST(NewWorkPicture, RefusesImpossibleSizes) {
  const struct {
    int32_t width;
    int64_t rows;
    bool ok;
  } cases[] = {
      {576, 1120, true},
      {0, 10, true},
      {10, 0, true},
      {-1, 10, false},
      {10, -1, false},
      {65536, 65536, false},               // 2^32 bytes wraps a 32-bit product
      {1, int64_t{INT32_MAX} + 1, false},  // more rows than a 32-bit count holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.rows);
    uint8_t* p = NewWorkPicture(c.width, c.rows);
    EXPECT_EQ(p != nullptr, c.ok);
    FreeWorkPicture(p);
  }
}

// Unlike CreatDataBin, this packer sets a bit for any non-zero value and fills (count + 7) / 8
// bytes, not whole 32-bit steps. The levels 128, 0, 7, 0, 0, 0x80, 0, 0x7F set bits 7, 5, 2 and 0,
// which is 0xA5.
TEST(PackLevels, EightValuesPerByteFirstValueHighest) {
  const struct {
    Bytes levels;
    Bytes packed;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0x00}},
      {{255, 0, 0, 0, 0, 0, 0, 0}, {0x80}},
      {{0, 0, 0, 0, 0, 0, 0, 1}, {0x01}},
      {{128, 0, 7, 0, 0, 0x80, 0, 0x7F}, {0xA5}},  // any value but 0 sets its bit
      {{0, 255, 0}, {0x5F}},                       // the bits past the run stay set
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x7F}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.levels));
    Bytes out(c.packed.size() + 1, 0x5A);
    PackLevels(c.levels.data(), static_cast<int32_t>(c.levels.size()), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.packed);
    EXPECT_EQ(out.back(), 0x5A);  // nothing past (count + 7) / 8 bytes
  }
}

TEST(PackTwoLevelRow, MatchesTheBitByBitReferenceForAnyWidth) {
  std::mt19937 random(3);
  // The widths sit on and next to multiples of 8, 32 and 64, where a packer working in blocks
  // changes over to its tail. The row is padded to the full step, so 577 pixels must fill 76 bytes
  // and leave the guard behind them alone.
  for (const int32_t width : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 577}) {
    SCOPED_TRACE(width);
    Bytes levels(static_cast<size_t>(width));
    for (uint8_t& v : levels) v = (random() & 1) ? 255 : 0;
    Bytes out(static_cast<size_t>(WitsStep(width)) + 1, 0x5A);
    PackTwoLevelRow(levels.data(), width, out.data());
    EXPECT_EQ(Bytes(out.begin(), out.end() - 1), image_test::RefPack(levels, width, 1));
    EXPECT_EQ(out.back(), 0x5A);
  }
}

}  // namespace
