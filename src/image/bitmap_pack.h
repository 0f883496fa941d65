// Picture layouts shared by the binarizers and the packing of a two-level
// work picture into the printer's 1-bit rows.
//
// Page picture: 3 bytes per pixel, rows PagePictureStride(width) bytes apart.
// Work picture (GrayData): one byte per pixel, width bytes per row, 0 black
// and 255 white. Packed picture (DataBin): WitsStep(width) bytes per row,
// most significant bit leftmost, 1 white after packing.
#pragma once

#include <cstddef>
#include <cstdint>

// A binarizer turns the red/blue-swapped page picture (`height` rows) into
// DataBin with `height0` white rows after the picture. *size must equal
// WitsStep(width) * (height + height0) on entry; it holds the packed byte
// count on success. Result nonzero when DataBin holds the packed picture.
// The binarizer owns only its work pictures; DataBin is the caller's.
using Binarizer = bool (*)(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                           uint8_t* DataBin, int32_t* size);

// The same without blank rows: *size must equal WitsStep(width) * height.
using BinarizerWithoutBlankRows = bool (*)(int32_t width, int32_t height, const uint8_t* picture, int32_t code,
                                           uint8_t* DataBin, int32_t* size);

// Bytes per page-picture row: ((width * 24 + 31) / 32) * 4, computed without
// overflow. Negative widths give 0.
int64_t PagePictureStride(int32_t width);

// Bytes per packed row: ((width + 31) / 32) * 4 (0 for widths of 0 or below).
int32_t WitsStep(int32_t width);

// Allocates a work picture of width * rows bytes (at least one byte, so an
// empty picture still succeeds). Returns nullptr when workPictureBytes
// (image/picture_size.h) refuses the size or allocation fails. Release with
// FreeWorkPicture.
uint8_t* NewWorkPicture(int32_t width, int64_t rows);
void FreeWorkPicture(uint8_t* picture);

// Packs the two-level `picture` (width bytes per row, `rows` rows) into
// DataBin: 0 clears a bit, 255 sets it, any other byte and the row padding
// stay 1. *size is DataBin's size on entry and must equal
// WitsStep(width) * rows, else DataBin and *size stay untouched and the
// result is 0. A missing picture or DataBin sets *size to 0 and returns 0.
// On success *size holds the packed byte count and the result is nonzero.
// Writes its DEBUG lines through logLine (diag/log.h).
bool CreatDataBin(const uint8_t* picture, int32_t width, int32_t rows, uint8_t* DataBin, int32_t* size);

// Packs `count` two-level values into (count + 7) / 8 bytes at `out`, most
// significant bit first: a 0 clears its bit, any other value sets it, and
// the bits past `count` in the last byte are set. Nothing for count <= 0.
void PackLevels(const uint8_t* levels, int32_t count, uint8_t* out);

// PackLevels over a whole row of `width` values, then 0xFF up to
// WitsStep(width) bytes: one packed row as CreatDataBin writes it.
void PackTwoLevelRow(const uint8_t* levels, int32_t width, uint8_t* out);

// Packing one row at a time, for binarizers that finish their picture row
// by row: PackingAccepted makes CreatDataBin's checks for a picture of
// width x rows that exists, with its lines and results (a missing DataBin
// sets *size to 0; a size that does not match leaves it), and returns true
// when the rows may be written. After the last row, PackingDone stores the
// packed byte count in *size and writes CreatDataBin's success line. Both
// reentrant; the caller owns DataBin.
bool PackingAccepted(int32_t width, int32_t rows, const uint8_t* DataBin, int32_t* size);
void PackingDone(int32_t width, int32_t rows, int32_t* size);

// Exchanges byte 0 and byte 2 of every pixel of a page picture in place;
// padding bytes stay. Does nothing for a missing picture or width or height
// of 0 or below.
void TrueCollorRGBToBGR(int32_t width, int32_t height, uint8_t* picture);

// Replaces each of the first `length` bytes by its complement; nothing for a
// missing buffer or a length of 0 or below.
void DoTurnOver(uint8_t* buffer, int32_t length);
