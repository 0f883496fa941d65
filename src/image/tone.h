// Brightness and contrast of a 24-bit page picture.
#pragma once

#include <cstddef>
#include <cstdint>

// Maps every pixel byte of the picture (height rows of width pixels, rows
// PagePictureStride(width) apart) through one curve built from
// `brightness` and `contrast` (the Brightness and Contrast options,
// -100..100), in place; all three channels get the same curve and row
// padding is left alone. `unused` is not read (callers pass width x 3).
// Brightness 0 with contrast 0, or width/height <= 0, leaves the picture
// untouched. Returns 0 in every case.
int f_BrightContrastPS(unsigned char* pixels, int32_t width, int32_t height, int32_t unused, int32_t brightness,
                       int32_t contrast);

// Fills table[0..255] with the curve that f_BrightContrastPS applies
// (entry i = new value of byte i); single precision throughout.
void BuildBrightContrastTable(int32_t brightness, int32_t contrast, unsigned char table[256]);

// bytes[i] = table[bytes[i]] for every i < count, in place: 32 bytes per
// step on processors with AVX2, one look-up at a time elsewhere (the same
// bytes either way). Pure; any thread may call it for its own bytes.
void MapBytesThroughTable(unsigned char* bytes, size_t count, const unsigned char table[256]);

// MapBytesThroughTable with the 32-byte steps allowed (`wide`, taken only
// where the processor has AVX2) or not: both ways side by side for tests.
void MapBytesThroughTableWith(bool wide, unsigned char* bytes, size_t count, const unsigned char table[256]);
