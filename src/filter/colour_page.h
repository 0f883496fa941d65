// Printing of pages of 8 bits per colour.
#pragma once

#include "engine/print_session.h"
#include "filter/page.h"

// Prints an 8-bit page: adjusts and binarizes the page picture (changing
// page.buffer in place), then sends it once per header->NumCopies through
// the page encoder, each copy followed by a status handshake through
// queryPrinterStatusAnswer while session.isPrinting is set. All output goes
// through sendToPrinter. Job thread. A colour space K page (one byte per
// dot, 255 = black) is first turned into the 3-byte page picture.
// Returns kFailed after writing an "ERROR: " line when the page cannot be
// printed (no binarizer for the method code, a failed binarizer, no memory,
// an empty picture, a row too wide for a raster image, a failed write);
// kCanceled when the job was canceled (no raster image is left unfinished).
PageResult printColourPage(PrintSession& session, const RasterPage& page);
