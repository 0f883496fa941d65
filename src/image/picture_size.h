// Checked size arithmetic for the picture routines: buffer sizes are
// computed in 64 bits and tested before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

// Stores rows x rowBytes in *bytes and returns true when both factors are
// non-negative and the product fits a size_t; returns false otherwise.
inline bool checkedPictureBytes(int64_t rows, int64_t rowBytes, size_t* bytes) {
  if (rows < 0 || rowBytes < 0) return false;
  if (rowBytes != 0 && static_cast<uint64_t>(rows) > SIZE_MAX / static_cast<uint64_t>(rowBytes))
    return false;
  *bytes = static_cast<size_t>(rows) * static_cast<size_t>(rowBytes);
  return true;
}
