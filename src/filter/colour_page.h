// Printing of pages of 8 bits per colour.
#pragma once

#include "filter/page.h"

// Prints an 8-bit page: adjusts and binarizes the page picture, then sends
// it once per copy, each copy followed by a status handshake (through
// queryPrinterStatusAnswer, while isPrinting is set). All output goes
// through sendToPrinter. Returns kFailed after writing an "ERROR: " line
// when the page cannot be printed.
PageResult printColourPage(const RasterPage& page);
