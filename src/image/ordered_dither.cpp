/*
 * Turns a 24-bit page picture into a packed black-and-white one by comparing gray values with a
 * fixed, repeating threshold table. Both public functions pass their table to one template, which
 * checks buffers and size, asks PackingAccepted about DataBin, and then gives BinarizeRowsInto a
 * lambda that cuts one run of grays at a time. The lambda uses just the gray value and its place
 * in the pattern, so no state passes between rows. PackingAccepted has to come before the writing
 * and PackingDone after it.
 */
#include "image/ordered_dither.h"

#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/gray.h"
#include "image/picture_size.h"
#include "image/row_binarize.h"

// The largest threshold is 252, so grays 252 to 255 come out white everywhere, and the 0 at [0][0]
// keeps that position white even for gray 0.
const int32_t BAYER_PATTERN_8X8[8][8] = {
    {0, 128, 32, 160, 8, 136, 40, 168},   {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152}, {240, 112, 208, 80, 248, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},  {204, 76, 236, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148}, {252, 124, 220, 92, 244, 116, 212, 84},
};

// After the lowering, 127 stands at both [1][0] and [1][15], and the top value is 254, so grays
// 254 and 255 are white at every position.
const int32_t BAYER_PATTERN_16X16[16][16] = {
    {0, 191, 48, 239, 12, 203, 60, 251, 3, 194, 51, 242, 15, 206, 63, 254},
    {127, 64, 175, 112, 139, 76, 187, 124, 130, 67, 178, 115, 142, 79, 190, 127},
    {32, 223, 16, 207, 44, 235, 28, 219, 35, 226, 19, 210, 47, 238, 31, 222},
    {159, 96, 143, 80, 171, 108, 155, 92, 162, 99, 146, 83, 174, 111, 158, 95},
    {8, 199, 56, 247, 4, 195, 52, 243, 11, 202, 59, 250, 7, 198, 55, 246},
    {135, 72, 183, 120, 131, 68, 179, 116, 138, 75, 186, 123, 134, 71, 182, 119},
    {40, 231, 24, 215, 36, 227, 20, 211, 43, 234, 27, 218, 39, 230, 23, 214},
    {167, 104, 151, 88, 163, 100, 147, 84, 170, 107, 154, 91, 166, 103, 150, 87},
    {2, 193, 50, 241, 14, 205, 62, 253, 1, 192, 49, 240, 13, 204, 61, 252},
    {129, 66, 177, 114, 141, 78, 189, 126, 128, 65, 176, 113, 140, 77, 188, 125},
    {34, 225, 18, 209, 46, 237, 30, 221, 33, 224, 17, 208, 45, 236, 29, 220},
    {161, 98, 145, 82, 173, 110, 157, 94, 160, 97, 144, 81, 172, 109, 156, 93},
    {10, 201, 58, 249, 6, 197, 54, 245, 9, 200, 57, 248, 5, 196, 53, 244},
    {137, 74, 185, 122, 133, 70, 181, 118, 136, 73, 184, 121, 132, 69, 180, 117},
    {42, 233, 26, 217, 38, 229, 22, 213, 41, 232, 25, 216, 37, 228, 21, 212},
    {169, 106, 153, 90, 165, 102, 149, 86, 168, 105, 152, 89, 164, 101, 148, 85},
};

namespace {

// N is the pattern size, a power of two; `name` starts the trace lines.
template <int N>
bool DitherWithPattern(const int32_t (&pattern)[N][N], const char* name, int32_t width, int32_t height, int32_t height0,
                       const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size) {
  if (picture == nullptr || DataBin == nullptr) {
    if (size != nullptr) *size = 0;
    return false;
  }
  // Added in 64 bits because two int32_t values can overflow; the casts of rows to int32_t below
  // rely on workPictureBytes having bounded it first.
  const int64_t rows = static_cast<int64_t>(height) + height0;
  size_t workBytes = 0;
  if (!workPictureBytes(width, rows, 1, &workBytes)) {
    TraceLog("%s GrayData==NULL\r\n", name);
    if (size != nullptr) *size = 0;
    return false;
  }
  const bool packed = PackingAccepted(width, static_cast<int32_t>(rows), DataBin, size);
  if (packed) {
    image_rows::BinarizeRowsInto(
        picture, width, height, rows, code, GrayChannelOrder::Byte0First, DataBin,
        [&pattern](const uint8_t* gray, int32_t x0, int32_t count, int64_t y, uint8_t* levels) {
          const int row = static_cast<int>(y & (N - 1));
          int32_t cut[N];  // the pattern's thresholds along this row
          // The first index is the column, so one row is gathered across the table: in the 8 x 8
          // pattern y = 9 gives row 1 and cut = 128, 64, 176, 112, 140, 76, 188, 124.
          for (int c = 0; c < N; ++c) cut[c] = pattern[c][row];
          // x0 is a multiple of N, so run index i is pattern column i mod N.
          (void)x0;
          // With that cut, gray 130 gives 255 at i = 0 and 1 but 0 at i = 2. The mask equals the
          // remainder only because N is a power of two.
          for (int32_t i = 0; i < count; ++i) levels[i] = gray[i] >= cut[i & (N - 1)] ? 255 : 0;
        });
    PackingDone(width, static_cast<int32_t>(rows), size);
    TraceLog("%s:CreatDataBin sucess DataBinSize==%d\r\n", name, *size);
  } else {
    if (size != nullptr) *size = 0;
    TraceLog("%s:CreatDataBin failed \r\n", name);
  }
  return packed;
}

}  // namespace

bool makeDitherBayer8(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                      uint8_t* DataBin, int32_t* size) {
  return DitherWithPattern<8>(BAYER_PATTERN_8X8, "makeDitherBayer8", width, height, height0, picture, code, DataBin,
                              size);
}

bool makeDitherBayer16(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                       uint8_t* DataBin, int32_t* size) {
  return DitherWithPattern<16>(BAYER_PATTERN_16X16, "makeDitherBayer16", width, height, height0, picture, code, DataBin,
                               size);
}
