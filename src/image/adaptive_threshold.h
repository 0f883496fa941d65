// Binarization against the local mean brightness, with window sums taken
// from an integral image (summed-area table).
#pragma once

#include <cstdint>

// Packs the red/blue-swapped page picture (`height` rows, no blank rows)
// into DataBin: a pixel is black when gray x count < sum x (100 - percent)
// / 100 over the window of half-size (width >> step) / 2 around it (its first
// row and column left out), white otherwise; gray from RGB2Gray(byte 2,
// byte 1, byte 0, code). *size must equal WitsStep(width) x height. Nonzero
// when DataBin holds the picture; on any failure *size is set to 0.
// Allocates and frees its own work buffers (10 bytes per pixel); writes no
// messages. Reads no setting; any thread may call it for its own pictures.
bool InterlImageAdaptiveThresholdWith(int32_t step, int32_t percent, int32_t width, int32_t height,
                                      const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size);
