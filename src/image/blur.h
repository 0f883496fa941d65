// Smoothing filters for the 24-bit page picture (width x height pixels of
// 3 bytes, rows ((width x 24 + 31) / 32) x 4 bytes apart), changed in place.
// Each takes the window size as its first argument, reads no setting and
// may run on any thread for its own pictures. All
// treat the three bytes of a pixel alike; row padding bytes carry no
// meaning after.
#pragma once

#include <cstdint>

// Writes into pixel (x, y) of `dst` the per-channel mean (truncated) of the
// (2 x half + 1)^2 window of `src` around it, half = window size / 2, leaving
// out window pixels outside the picture. Both pictures share the layout.
void windowAverageWith(int32_t windowSize, int32_t y, int32_t x, int32_t width, int32_t height, const uint8_t* src,
                       uint8_t* dst);

// Box blur: every pixel becomes its windowAverageWith over the unblurred
// picture. Returns false, picture untouched, when it is null or the work
// copy cannot be allocated (traced).
bool GaussianBlurWith(int32_t windowSize, int32_t width, int32_t height, uint8_t* picture);

// Separable blur with weights (r - |i - r|)^2, i = 0..2r, r = window size
// (1 for 0, at most 248): a horizontal then a vertical pass, each
// trunc(sum x (1 / total)) in single precision, wrapping around the edges.
// Returns false, picture untouched, when it is null or a work buffer cannot
// be allocated.
bool GaussianBlurFastWith(int32_t windowSize, int32_t width, int32_t height, uint8_t* picture);
