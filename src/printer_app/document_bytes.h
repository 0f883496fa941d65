// A whole document as the printer application takes it, without PAPPL: a
// PNG, JPEG, PWG or Apple raster document from memory through decoding
// (picture_decode.h, raster_page.h) and the receipt job
// (engine/receipt_job.h) into a sink. The PAPPL callbacks (raster_job.h,
// picture_job.h) use the same checks and decoding; the fuzz target and the
// tests use the whole path. Pure: any thread, each call on its own sink.
#pragma once

#include <cstddef>
#include <string>

#include "engine/page_encoder.h"
#include "printer/printer_sink.h"
#include "printer/settings.h"
#include "printer_app/input_limits.h"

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
