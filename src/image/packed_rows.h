// Row operations on a packed 1-bit picture as the printer receives it:
// `rows` rows of `rowBytes` bytes, the leftmost dot in the most significant
// bit, 1 = a printed dot. Every bit of a row prints, padding bits included.
//
//   row bytes:  [ b0 ][ b1 ] ... [ b(rowBytes-1) ]
//   dots:        0..7  8..15      ... rowBytes*8-1
#pragma once

#include <cstdint>

// The first and the last row that hold at least one dot. For a picture
// without a dot (or with no rows) first is `rows` and last is -1, so that
// last - first + 1 <= 0.
struct InkedRows {
  int32_t first;
  int32_t last;
};

// Finds the rows with dots, scanning from the top for the first and from
// the bottom for the last. Reads only; any thread. rowBytes and rows of 0
// or below give a picture without dots.
InkedRows findInkedRows(const uint8_t* picture, int32_t rowBytes, int32_t rows);

// Narrows every row in place to its first `keepDots` dots: the rows move
// together to (keepDots + 7) / 8 bytes each, and the bits past keepDots in
// a row's last byte are cleared. Returns the new row size; a picture already
// that narrow, or a keepDots of 0 or below, is left as it is and its
// rowBytes returned. The caller owns the picture; one thread at a time.
int32_t narrowPackedRows(uint8_t* picture, int32_t rowBytes, int32_t rows, int32_t keepDots);
