/*
 * Finds, narrows and trims rows of a packed 1-bit page inside the caller's buffer, without
 * allocating. findInkedRows supplies the inked range from which trimBlankRows decides what to
 * keep; the result points into the same buffer, so that must outlive it. Narrowing changes the row
 * size, so later calls need the returned value.
 */
#include "image/packed_rows.h"

#include <cstddef>
#include <cstring>

namespace {

bool rowHasDot(const uint8_t* row, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    if (row[i] != 0) return true;
  return false;
}

}  // namespace

InkedRows findInkedRows(const uint8_t* picture, int32_t rowBytes, int32_t rows) {
  InkedRows found{rows > 0 ? rows : 0, -1};
  if (!picture || rowBytes <= 0 || rows <= 0) return found;
  const size_t stride = static_cast<size_t>(rowBytes);
  int32_t first = 0;
  while (first < rows && !rowHasDot(picture + static_cast<size_t>(first) * stride, stride)) ++first;
  if (first == rows) return found;
  // Row `first` is known to hold a dot, so the upward scan can stop there without testing it
  // again.
  int32_t last = rows - 1;
  while (last > first && !rowHasDot(picture + static_cast<size_t>(last) * stride, stride)) --last;
  return {first, last};
}

int32_t narrowPackedRows(uint8_t* picture, int32_t rowBytes, int32_t rows, int32_t keepDots) {
  if (!picture || keepDots <= 0 || rowBytes <= 0 || static_cast<int64_t>(keepDots) >= 8 * int64_t{rowBytes})
    return rowBytes;
  const int32_t keepBytes = (keepDots + 7) / 8;
  // For keepDots = 13, keepBytes is 2 and the shift is 3, giving mask 0xF8, which keeps 5 dots.
  // For 16 the outer % 8 makes the shift 0 and the mask 0xFF.
  const uint8_t lastByteMask = static_cast<uint8_t>(0xFF << ((8 - keepDots % 8) % 8));
  // Rows must go from top to bottom: each lands at or before its old place, so it cannot overwrite
  // a row still waiting to be moved.
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* to = picture + static_cast<size_t>(y) * static_cast<size_t>(keepBytes);
    // Row y moves down by y * (rowBytes - keepBytes): the ranges may overlap.
    std::memmove(to, picture + static_cast<size_t>(y) * static_cast<size_t>(rowBytes), static_cast<size_t>(keepBytes));
    to[keepBytes - 1] &= lastByteMask;
  }
  return keepBytes;
}

TrimmedRows trimBlankRows(const PageRows& page, int32_t trimBlank) {
  const int32_t allRows = page.pictureRows + page.tailRows;
  if (trimBlank != 1 && trimBlank != 2) return {page.data, allRows, 0, 0, 0, false};

  const size_t rowBytes = static_cast<size_t>(page.rowBytes);
  const InkedRows inked = findInkedRows(page.data, page.rowBytes, page.pictureRows);
  unsigned char* tail = page.data + static_cast<size_t>(page.pictureRows) * rowBytes;
  if (inked.last < inked.first) {
    if (findInkedRows(tail, page.rowBytes, page.tailRows).last >= 0) return {tail, page.tailRows, 0, 0, 0, true};
    return {page.data, 0, page.tailRows, 0, 0, true};
  }
  // With 10 picture rows, 3 tail rows, dots in rows 2 to 6 and trimBlank 2, first is 2 and keep is
  // 7. The tail moves from row 10 to row 7, and the result has 7 - 2 + 3 = 8 rows, before 2 and
  // after 3.
  const int32_t first = trimBlank == 2 ? inked.first : 0;
  const int32_t keep = inked.last + 1;
  if (keep < page.pictureRows)
    std::memmove(page.data + static_cast<size_t>(keep) * rowBytes, tail, static_cast<size_t>(page.tailRows) * rowBytes);
  return {page.data + static_cast<size_t>(first) * rowBytes,
          keep - first + page.tailRows,
          0,
          first,
          page.pictureRows - keep,
          false};
}
