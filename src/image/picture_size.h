// Size arithmetic for the picture routines: row lengths and buffer sizes
// computed in 64 bits and checked before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes per row of a 24-bit picture of `width` pixels: 3 x width rounded up
// to a multiple of 4, i.e. ((width x 24 + 31) / 32) x 4, in 64 bits.
inline int64_t rgbRowBytes(int64_t width) { return ((width * 24 + 31) / 32) * 4; }

// Stores rows x rowBytes in *bytes and returns true when both factors are
// non-negative and the product fits a size_t; returns false otherwise.
inline bool checkedPictureBytes(int64_t rows, int64_t rowBytes, size_t* bytes) {
  if (rows < 0 || rowBytes < 0) return false;
  if (rowBytes != 0 && static_cast<uint64_t>(rows) > SIZE_MAX / static_cast<uint64_t>(rowBytes))
    return false;
  *bytes = static_cast<size_t>(rows) * static_cast<size_t>(rowBytes);
  return true;
}
