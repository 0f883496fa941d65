// Two further Floyd-Steinberg binarizers of the image library. Both follow
// the binarizer contract without blank rows (BinarizerWithoutBlankRows in
// image/bitmap_pack.h): *size must equal WitsStep(width) x height. Both own
// and free their work buffers; a missing picture or a failed allocation
// sets *size to 0 and returns 0 (the latter traced).
#pragma once

#include <cstdint>

// Diffuses whole-number error shares trunc(w x e / 16 x f) (7 right; 3, 5, 1
// below) against the picture's MonochromeConvertOtsu threshold, with
// f = DitherActionFactorOf(ditherAction). Row 0 and column 0 receive no
// share. Gray values are RGB2Gray(byte 0, byte 1, byte 2, code). Nonzero on
// success. Reads no setting; any thread may call it for its own pictures.
bool ErrorDiffusionFloydSteinbergWith(int32_t ditherAction, int32_t width, int32_t height, const uint8_t* picture,
                                      int32_t code, uint8_t* DataBin, int32_t* size);

// Dithers the border columns and the top row against pseudo-random
// thresholds (-65..191, from a generator restarted at every call, so the
// result is repeatable) and the inside against 127 with Floyd-Steinberg
// error rows. Gray values are RGB2Gray(byte 2, byte 1, byte 0, code).
// Returns what CreatDataBin returns. Reads no setting; reentrant.
bool FloydSteinberg(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                    int32_t* size);
