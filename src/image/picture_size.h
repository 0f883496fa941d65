// Checked size arithmetic for the picture routines: buffer sizes are
// computed in 64 bits and tested before anything is allocated. Pure
// functions; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

// The most values a work picture may hold: the packed pictures and their
// sizes are counted in 32 bits.
constexpr uint64_t kMaxWorkValues = INT32_MAX;

// Stores rows x rowBytes in *bytes and returns true when both factors are
// non-negative and the product is at most `limit` (and fits a size_t);
// returns false, *bytes untouched, otherwise.
inline bool checkedPictureBytes(int64_t rows, int64_t rowBytes, size_t* bytes, uint64_t limit = SIZE_MAX) {
  if (rows < 0 || rowBytes < 0) return false;
  if (limit > SIZE_MAX) limit = SIZE_MAX;
  if (rowBytes != 0 && static_cast<uint64_t>(rows) > limit / static_cast<uint64_t>(rowBytes)) return false;
  *bytes = static_cast<size_t>(rows) * static_cast<size_t>(rowBytes);
  return true;
}

// A work picture of width x rows values of valueSize bytes each: stores its
// byte count in *bytes and returns true when neither count is negative,
// rows and width x rows are at most kMaxWorkValues and the bytes fit a
// size_t. The binarizers test their work pictures with it, whether they
// allocate them whole or only a window of rows.
inline bool workPictureBytes(int64_t width, int64_t rows, size_t valueSize, size_t* bytes) {
  size_t values = 0;
  return rows >= 0 && static_cast<uint64_t>(rows) <= kMaxWorkValues &&
         checkedPictureBytes(rows, width, &values, kMaxWorkValues) &&
         checkedPictureBytes(static_cast<int64_t>(values), static_cast<int64_t>(valueSize), bytes);
}
