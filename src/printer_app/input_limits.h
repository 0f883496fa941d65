// What a job may ask a receipt printer to print: no page longer than the
// job's media (at most the model's longest page), and no picture decoded
// unless what prints of it fits on that page. The resolution, head width
// and longest page come from the model table (printer/models.h). Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "printer/models.h"

// Why a document is refused; each maps to a job-state-reasons keyword.
enum class InputFault {
  kNone,
  kFormat,       // not a document of a format the printer takes, or damaged
  kUnprintable,  // well formed, but too large for the printer
  kTruncated,    // its data ends before its pages do
};

// The widest picture decoded, in pixels: one row of it is held while
// decoding, and a receipt head is 576 dots.
inline constexpr int64_t kMaxPictureWidth = 65535;
// The largest PNG picture decoded, in pixels: PNG pictures are decoded
// whole (3 bytes per pixel) before they are scaled to the head.
inline constexpr int64_t kMaxPngPixels = 32LL * 1024 * 1024;

// Rows a page may have beyond its media's length: rasterizers round the
// page size (CUPS sends a 299.86 mm page of 80x300mm media as 2397 rows,
// 2396.5 exactly). 1 mm.
inline constexpr int32_t kRowSlack = 8;

struct InputLimits {
  int32_t dots = 0;        // print head width
  int32_t resolution = 0;  // dots per inch, both ways: the only resolution printed
  int32_t maxRows = 0;     // rows of the longest page (with kRowSlack)
  int32_t maxLength = 0;   // that length, hundredths of mm
  int64_t maxPixels = 0;   // pixels of the largest picture decoded

  bool operator==(const InputLimits&) const = default;
};

// Rows of `length` hundredths of mm at `resolution` dpi, rounded down.
int32_t rowsForLength(int32_t length, int32_t resolution);

// The limits of a job printed on `model` on media `mediaLength` (hundredths
// of mm; 0 or less, or longer than the model's longest page: that page),
// with pictures of at most `maxPixels` pixels (0 or less: 64 Mi pixels).
InputLimits inputLimitsFor(const PrinterModel& model, int32_t mediaLength, int64_t maxPixels);

// A picture of width x height pixels scaled to the head: its rows, or a
// refusal with the reason.
struct PictureFit {
  InputFault fault = InputFault::kNone;
  int32_t rows = 0;
  std::string error;
};
// Rows are round(height x dots / width), at least 1 (rowsScaledToWidth,
// image/scale.h).
// Refused: no pixels, wider than kMaxPictureWidth, more than maxPixels, or
// longer than maxRows once scaled.
PictureFit fitPicture(int64_t width, int64_t height, const InputLimits& limits);

// Empty when a raster page of `rows` rows fits the limits, else why not.
std::string checkPageRows(unsigned page, uint32_t rows, const InputLimits& limits);

// The message for page `page` whose data ended after `rowsRead` of `rows` rows.
std::string truncatedPageMessage(unsigned page, int64_t rowsRead, int64_t rows);

// A length in hundredths of mm as text: "480 mm", "14.41 m".
std::string lengthText(int64_t length);
