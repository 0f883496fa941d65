// Dumps of intermediate pictures and command data to files in /tmp, each
// gated by a diagnostic switch of diag/trace_log.h (all off at start).
// Files are named from the current time (plus a rand() value reseeded with
// that time, and/or the caller's tag) and replace an older file of the same
// name; a symbolic link or non-regular file at the name is never written.
// None of the routines reports a result; a file that cannot be opened is
// skipped. Not thread-safe: they share the switches and the rand() state.
#pragma once

// 1-bit BMP of `size` bytes of `data` (rows in BMP order, bottom row first,
// each padded to 4 bytes; palette 0 = black, 1 = white) for a width x height
// picture. invert 1 writes every byte complemented; `data` is never changed.
// Main: gated by nSaveMainBmpData. The other: by nSaveMiddleBmpData, and
// reports each step through TraceLog. tag -1 leaves the tag out of the name.
// A negative size writes nothing.
void saveOneBitBmpFileMain(const unsigned char* data, int width, int height, int size, int tag, int invert);
void saveOneBitBmpFile(const unsigned char* data, int width, int height, int size, int tag, int invert);

// 24-bit BMP of `size` bytes of `data` (pixels blue, green, red; rows padded
// to 4 bytes), gated by nSaveMainBmpData. The first takes rows bottom row
// first; the second top row first (it stores -height). A negative size
// writes nothing.
void save24BitBmpFile(const unsigned char* data, int width, int height, int size, int tag);
void save24BitBmpFile2(const unsigned char* data, int width, int height, int size);

// Writes the `size` bytes of `data` as they are, gated by nSaveRawData;
// size 0 or less writes nothing and creates no file.
void SaveDataRaw(const unsigned char* data, int size, int tag);

// The raster page header's dump to the trace log lives with the filter,
// which reads CUPS raster (filter/page_header_dump.h).
