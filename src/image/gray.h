// RGB-to-gray conversion.
//
// RGB2Gray turns one pixel into one gray byte (0 black .. 255 white) with the
// formula that a gray algorithm code selects. The channel positions carry
// fixed weights: `first` takes the blue weight, `second` the green weight and
// `third` the red weight, so bytes 0, 1, 2 of a red/blue-swapped page pixel
// go in that order. All functions here are pure and thread-safe.
#pragma once

#include <cstdint>

// Writes the gray value of (first, second, third) under `code` to *out.
// Only the low 8 bits of each channel argument count (256 acts as 0).
// Codes 0..13 select a formula; any other value (negatives included) acts as
// code 0. The filter uses code 12 (BT.709 luma, single precision, rounded).
void RGB2Gray(uint8_t* out, int32_t first, int32_t second, int32_t third, int32_t code);

// Which page-picture byte RGB2Gray receives in its first position (the
// second is always byte 1, the third the remaining one).
enum class GrayChannelOrder { Byte0First, Byte2First };

// Gray values of `count` page pixels (3 bytes each, from `pixels`) into
// out[0..count-1]: out[i] = RGB2Gray(pixel i's bytes in `order`, code). The
// same bytes as RGB2Gray, without a call and a switch per pixel. Nothing for
// count <= 0.
void GrayRow(const uint8_t* pixels, int32_t count, int32_t code, GrayChannelOrder order, uint8_t* out);

// Stand-alone formulas; each writes the same byte as RGB2Gray with the code
// named beside it.
void RGB2GrayTypical(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);          // 0
void RGB2GrayAverage(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);          // 1
void RGB2GrayWeightedAverage(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);  // 2
void RGB2GrayInPhotoShop(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);      // 3
void rgb2GrayGammaCorrection(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);  // 4
void rgb2GrayLuminance(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);        // 5
void rgb2GrayHQLuminance(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);      // 6
void rgb2GrayChanelBlue(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);       // 7: first
void rgb2GrayChanelRed(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);        // 8: third
void rgb2GrayChanelGreen(uint8_t* out, uint8_t first, uint8_t second, uint8_t third);      // 9: second

// Code 4's value divided by 255 and not truncated: 0 for black up to
// 0.99999994 for white. `first` and `second` are used as given, only the low
// 8 bits of `third` count.
float lightness(int32_t first, int32_t second, int32_t third);

// base raised to power through the C library's pow.
double MyPow(double base, double power);
