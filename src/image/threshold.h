// Binarization at the user's fixed threshold.
#pragma once

#include <cstdint>

// Binarizer (the contract of Binarizer in bitmap_pack.h, with the manual
// threshold first) cutting at the low 8 bits of `manualThreshold`: a pixel is
// white when its gray value is greater, black otherwise; 0 is a threshold
// like any other. RGB2Gray receives byte 2 of each pixel in its first
// position and byte 0 in its third. Logs "DEBUG: ghold==<t>" through
// logLine. A missing picture or a size no work picture could have
// (workPictureBytes) gives 0 with *size unchanged. Packs row by row into
// DataBin; allocates nothing. Reads no global state; any thread may call it
// for its own pictures.
bool ThresholdWith(int32_t manualThreshold, int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                   int32_t code, uint8_t* DataBin, int32_t* size);
