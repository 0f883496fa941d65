// Pictures for tests and fuzz seeds, made without holding their pixels: a
// flat gray PNG of any size is a few bytes per thousand pixels, so hostile
// pictures (tiny files of huge dimensions) are cheap to make.
#pragma once

#include <cstdint>
#include <vector>

// An 8-bit gray PNG of width x height pixels, all of value `gray`, its
// image data deflated row by row (one row of memory).
std::vector<unsigned char> makeFlatPng(uint32_t width, uint32_t height, unsigned char gray);
