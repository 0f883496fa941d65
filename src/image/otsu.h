// Otsu threshold searches and the global-threshold binarizers built on them.
//
// Gray values come from RGB2Gray with the caller's code, bytes 0, 1, 2 of
// each page pixel in its first, second, third positions. A pixel is white
// when its gray value is greater than the threshold, black otherwise.
#pragma once

#include <cstdint>

#include "image/gray.h"

// Threshold of the filter's Otsu method, single precision. Returns the low 8
// bits of `manualThreshold` when that is nonzero (the picture is not read),
// 128 when the histogram holds no level from 1 to 254 (including an empty or
// missing picture), else the level with the largest between-class variance
// (ties keep the lowest). Reads no global state; any thread may call it.
uint8_t myotsuWith(int32_t manualThreshold, int32_t width, int32_t height, const uint8_t* picture, int32_t code);

// Otsu search in double precision with running sums, no override and no
// fallback: a picture of one level, or an empty or missing one, gives 0.
uint8_t MonochromeConvertOtsu(int32_t width, int32_t height, const uint8_t* picture, int32_t code);

// Binarizer (the contract of Binarizer in bitmap_pack.h, with the manual
// threshold first) cutting at myotsuWith's threshold; logs
// "DEBUG: ghold==<t>" through logLine. Returns 0 with *size unchanged for a
// missing picture or a size no work picture could have (workPictureBytes).
// Packs row by row into DataBin; allocates nothing. Reentrant: any thread
// may call it for its own pictures.
bool TrueCollorBitToOnebitWith(int32_t manualThreshold, int32_t width, int32_t height, int32_t height0,
                               const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size);

// Binarizer without blank rows (see BinarizerWithoutBlankRows) cutting at
// MonochromeConvertOtsu's threshold. A missing picture leaves *size
// unchanged; an impossible work picture sets it to 0. Both return 0.
bool MonochromeConvert(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                       int32_t* size);

// The two searches over a one-byte-per-pixel gray picture (width bytes per
// row). Without a picture every pixel counts as gray 0, so GrayOtsuWith returns
// the manual threshold or 128 and GrayMonochromeConvertOtsu returns 0.
uint8_t GrayOtsuWith(int32_t manualThreshold, int32_t width, int32_t height, const uint8_t* gray = nullptr);
uint8_t GrayMonochromeConvertOtsu(int32_t width, int32_t height, const uint8_t* gray = nullptr);

// Fills the two-level work picture `gray` (width bytes per row, `rows` rows):
// a pixel of the first `height` page rows becomes 255 when its gray value is
// greater than `threshold`, else 0; every later row becomes 255.
void CutAtThreshold(const uint8_t* picture, int32_t width, int32_t height, int64_t rows, int32_t code,
                    GrayChannelOrder order, uint8_t threshold, uint8_t* gray);

// The same cut packed straight into DataBin (WitsStep(width) bytes per row,
// `rows` rows, the caller has checked its size): what CutAtThreshold and
// CreatDataBin write together, without the work picture.
void CutAndPackAtThreshold(const uint8_t* picture, int32_t width, int32_t height, int64_t rows, int32_t code,
                           GrayChannelOrder order, uint8_t threshold, uint8_t* DataBin);
