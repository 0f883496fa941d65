// Documents as the printer application takes them, without PAPPL: the
// checks of a raster page header, and a whole document (PNG, JPEG, PWG or
// Apple raster) from memory through decoding and the receipt job
// (engine/receipt_job.h) into a sink. The PAPPL callbacks (raster_job.h, picture_job.h) use
// the same checks and decoding; the fuzz target and the tests use the whole
// path. Pure: any thread, each call on its own sink.
#pragma once

#include <cstddef>
#include <string>

#include <cups/raster.h>

#include "engine/page_encoder.h"
#include "engine/page_picture.h"
#include "printer/printer_sink.h"
#include "printer/settings.h"
#include "printer_app/input_limits.h"
#include "printer_app/raster_job.h"

// How the rows of a raster page become page picture rows, or why the page
// is refused: not 203 dpi, not 8-bit gray or RGB, wider than
// kMaxPictureWidth, no rows, or more rows than limits.maxRows.
struct PageLayout {
  InputFault fault = InputFault::kNone;
  std::string error;
  int bytesPerDot = 1;
  bool blackIsHigh = false;
  LineWindow window{0, 0};
};
PageLayout pageLayoutFor(const cups_page_header2_t& header, unsigned page, const InputLimits& limits);

struct DocumentResult {
  InputFault fault = InputFault::kNone;  // kNone: every page went out
  std::string error;
  int pages = 0;  // pages sent
};

// Prints the document in `data`: a PNG or JPEG picture as one page, any
// other bytes as a PWG or Apple raster stream whose pages are sent one at a
// time (one copy each), with the job's opening and closing bytes, as to a
// printer that is always ready. Stops at
// the first refused page, at a page whose data ends early, or when the sink
// fails (fault kNone, error set).
DocumentResult printDocumentBytes(const unsigned char* data, size_t size, const ThermalSensitivitySettings& settings,
                                  const InputLimits& limits, PrinterSink& sink, EncoderEvents& events);
