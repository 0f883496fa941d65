// Binarization at the user's fixed threshold.
#pragma once

#include <cstdint>

// Binarizer (see Binarizer in bitmap_pack.h) cutting at the low 8 bits of
// GetThreshholdByManual(): a pixel is white when its gray value is greater,
// black otherwise; 0 is a threshold like any other. RGB2Gray receives byte 2
// of each pixel in its first position and byte 0 in its third. Writes
// "DEBUG: ghold==<t>" to standard error. A missing picture or an impossible
// work picture gives 0 with *size unchanged.
bool Threshold(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
               uint8_t* DataBin, int32_t* size);
