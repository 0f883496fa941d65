// How a PWG or Apple raster page becomes a page picture
// (engine/page_picture.h): the checks of its header, which dots of its
// lines print, and how a gray or RGB line becomes a picture row. Used by the
// PAPPL raster job (raster_job.h) and the document path without PAPPL
// (document_bytes.h). Pure: any thread.
#pragma once

#include <cstring>
#include <string>

#include <cups/raster.h>

#include "printer_app/input_limits.h"

// An enum field of a header as read from the stream: any 32-bit value, not
// only the enum's (loading another value as the enum is undefined).
template <typename Enum>
unsigned headerEnumValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(unsigned));
  unsigned value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// The page picture's width and where it starts in a raster line of
// `lineWidth` dots for a print head of `dots` dots: the middle `dots` dots
// of a wider line, the whole of a narrower one.
struct LineWindow {
  int left;
  int width;
};
LineWindow lineWindowFor(int lineWidth, int dots);

// Copies dots [window.left, window.left + window.width) of one raster line
// into row `out` of a page picture (3 bytes per dot). `bytesPerDot` is 1
// for a gray line (`blackIsHigh`: colour space K, 255 = black; otherwise
// 255 = white) or 3 for an RGB line.
void lineToPictureRow(const unsigned char* line, LineWindow window, int bytesPerDot, bool blackIsHigh,
                      unsigned char* out);

// Copies dots [window.left, window.left + window.width) of one 8-bit gray
// raster line into row `out` of a gray page picture (1 byte per dot, 255
// white; `blackIsHigh` as above).
void lineToGrayRow(const unsigned char* line, LineWindow window, bool blackIsHigh, unsigned char* out);

// How the rows of a raster page become page picture rows, or why the page
// is refused: not limits.resolution, not 8-bit gray or RGB, wider than
// kMaxPictureWidth, no rows, or more rows than limits.maxRows.
struct PageLayout {
  InputFault fault = InputFault::kNone;
  std::string error;
  int bytesPerDot = 1;
  bool blackIsHigh = false;
  LineWindow window{0, 0};
};
PageLayout pageLayoutFor(const cups_page_header2_t& header, unsigned page, const InputLimits& limits);
