// Ordered dithering with fixed 8 x 8 and 16 x 16 threshold patterns.
//
// A pixel at page column x, row y is white when its gray value (RGB2Gray
// with bytes 0, 1, 2 in the first, second, third positions) is greater than
// or equal to PATTERN[x mod N][y mod N]; the pattern is anchored at the
// top-left pixel. No error is carried between pixels.
#pragma once

#include <cstdint>

// Four times the 8 x 8 Bayer index matrix, indexed [x mod 8][y mod 8].
extern const int32_t BAYER_PATTERN_8X8[8][8];

// The 16 x 16 Bayer index matrix transposed, values of 128 and more lowered
// by one (0..254), indexed [x mod 16][y mod 16].
extern const int32_t BAYER_PATTERN_16X16[16][16];

// Binarizers (see Binarizer in bitmap_pack.h). On any failure (missing
// picture or DataBin, impossible work picture, packing refused) *size is set
// to 0 and the result is 0; every failure except a missing buffer writes a
// trace line, and success traces the packed size.
bool makeDitherBayer8(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                      uint8_t* DataBin, int32_t* size);
bool makeDitherBayer16(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                       uint8_t* DataBin, int32_t* size);
