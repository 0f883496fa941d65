// Printing of pages of 8 bits per colour.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "filter/page.h"

// Prints an 8-bit page: adjusts and binarizes the page picture (changing
// page.buffer in place), then sends it once per header->NumCopies, each copy
// followed by a status handshake through queryPrinterStatusAnswer while
// isPrinting is set. All output goes through sendToPrinter; the command
// buffer is emptied before and after. A colour space K page (one byte per
// dot, 255 = black) is first turned into the 3-byte page picture.
// Returns kFailed after writing an "ERROR: " line when the page cannot be
// printed (no binarizer for the method code, a failed binarizer, no memory,
// an empty picture, a row too wide for a raster image, a failed write);
// kCanceled when the job was canceled (no raster image is left unfinished).
PageResult printColourPage(const RasterPage& page);

// Rows of one raster image of a picture of `rowBytes` bytes per row: at most
// 65,535 rows (what the image header can announce) and at most the command
// buffer's 3,145,728 bytes. 0 when rowBytes is 0 or above 65,535.
int32_t rowsPerRasterImage(int32_t rowBytes);

// Time from `from` to `to` as whole seconds and a microsecond part 0..999999.
void elapsedTime(const timeval& from, const timeval& to, long* seconds, long* micros);
