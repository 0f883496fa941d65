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

// A packed page: `pictureRows` rows followed by `tailRows` rows (the paper
// mode's blank rows), `rowBytes` bytes each, at `data`.
struct PageRows {
  unsigned char* data;
  int32_t rowBytes;
  int32_t pictureRows;
  int32_t tailRows;
};

// What a page sends after TrimBlank: `rows` rows at `data` (possibly none),
// then `blankTailRows` rows fed instead of sent. `before` and `after` count
// the picture rows left out; `blankPicture` is set for a picture without a
// dot, which sends no picture rows.
struct TrimmedRows {
  const unsigned char* data;
  int32_t rows;
  int32_t blankTailRows;
  int32_t before;
  int32_t after;
  bool blankPicture;
};

// TrimBlank on a page whose rows are what will print (after binarization
// and inversion), in place: with trimBlank 1 the picture rows after the last
// row with a dot are left out, with 2 also those before the first; the tail
// rows are moved to follow the last printed row. A picture without a dot
// sends only its tail, or feeds it when the tail holds no dot either. Any
// other trimBlank leaves the page whole. The caller owns the page; one
// thread at a time.
TrimmedRows trimBlankRows(const PageRows& page, int32_t trimBlank);
