// Block-wise binarization: a threshold per block of the picture, blended
// with one for the whole picture, each found by OptimalThreshold.
#pragma once

#include <cstdint>

// Threshold of the gray histogram (RGB2Gray(byte 0, byte 1, byte 2, code))
// over the rectangle at (x, y) of rectWidth x rectHeight pixels, clipped to
// the width x height page picture: the mean of the Otsu, Kapur-entropy and
// moment-balance cuts, or the middle of the used range when that mean falls
// on or outside it. A single level v gives v - 1 (0 for 0); an empty
// rectangle gives -1.
int32_t OptimalThreshold(const uint8_t* picture, int32_t code, int32_t width, int32_t height, int64_t rectWidth,
                         int64_t rectHeight, int32_t x, int32_t y);

// Writes 255 (gray > threshold) or 0 into `work` (width bytes per row) for
// every pixel of the clipped rectangle; touches no other byte.
void CreateWhiteAndBlackData(const uint8_t* picture, uint8_t* work, int32_t code, int32_t width, int32_t height,
                             int64_t rectWidth, int64_t rectHeight, int32_t x, int32_t y, int32_t threshold);

// Packs the page picture (`height` rows, no blank rows) into DataBin,
// thresholding blocks of windowWidth x windowHeight pixels (at least 8 each;
// the last column and row of blocks take the rest) at
// clamp(local x (1 - balance) + global x balance + bias, 0, 255), balance
// clamped to 0..1. *size must equal WitsStep(width) x height. Nonzero when
// DataBin holds the picture. A missing picture or a work picture that cannot
// be allocated sets *size to 0. Reads no setting; traces the packing result.
bool minicut(const uint8_t* picture, int32_t code, int32_t width, int32_t height, int64_t windowWidth,
             int64_t windowHeight, float balance, int64_t bias, uint8_t* DataBin, int32_t* size);
