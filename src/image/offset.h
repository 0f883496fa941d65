// Position offset of a 24-bit page picture.
//
// Pixel (x, y) takes the pixel (x - dx, y + dy) of the picture as it was;
// what the shift uncovers becomes white (255, 255, 255). Row 0 is the first
// row printed.
//
//   dx = +2, dy = +1            before        after
//                               A B C D E     . . F G H
//   content moves right         F G H I J     . . K L M
//   and one row up the page     K L M N O     . . . . .
//                                             (. = white)
#pragma once

#include <cstdint>

// Shifts the picture (height rows of width pixels, 3 bytes each, rows
// 3 x width rounded up to a multiple of 4 bytes apart) in place by dx pixels
// to the right and dy rows toward row 0; negative values shift the other
// way. |dx| >= width or |dy| >= height turns the picture white. Row padding
// is never written. `unused` is not read (callers pass width x 3). Works in
// place without any allocation; returns 0 in every case.
int f_XYOfffset(unsigned char* pixels, int32_t width, int32_t height, int32_t unused, int32_t dx, int32_t dy);
