/*
 * Works out how long a page may be for a printer model and its media, and turns pictures or raster
 * pages that exceed this into readable messages. inputLimitsFor builds the limits that fitPicture
 * and checkPageRows then test against. Lengths are in hundredths of a millimetre and are converted
 * to and from rows by the resolution.
 */
#include "printer_app/input_limits.h"

#include <cstdio>

#include "image/scale.h"

namespace {

constexpr int64_t kDefaultMaxPixels = 64LL * 1024 * 1024;

// Hundredths of mm of `rows` rows at `resolution` dpi.
int64_t lengthOfRows(int64_t rows, int32_t resolution) { return rows * 2540 / resolution; }

}  // namespace

// An inch is 2540 hundredths of a millimetre. The result rounds down: 29700 (297 mm) at 203 dpi is
// 2373.66, so 2373 rows. The product is 64-bit because a long length would overflow 32 bits.
int32_t rowsForLength(int32_t length, int32_t resolution) {
  if (length <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(length) * resolution / 2540);
}

InputLimits inputLimitsFor(const PrinterModel& model, int32_t mediaLength, int64_t maxPixels) {
  InputLimits limits;
  limits.dots = model.dots;
  limits.resolution = model.resolution;
  const int32_t longest = longestPageLengthMm(model) * 100;
  // Media without a length, or longer than the model can print, gets the model's longest page.
  limits.maxLength = (mediaLength <= 0 || mediaLength > longest) ? longest : mediaLength;
  // The slack widens only the row limit; maxLength, which the messages quote, stays without it.
  limits.maxRows = rowsForLength(limits.maxLength, limits.resolution) + kRowSlack;
  limits.maxPixels = maxPixels > 0 ? maxPixels : kDefaultMaxPixels;
  return limits;
}

// From 100000 (1 m) up the text is in metres: 123456 gives "1.23 m". Below that it rounds to whole
// millimetres, so 99960 gives "1000 mm".
std::string lengthText(int64_t length) {
  char text[64];
  if (length >= 100000)
    std::snprintf(text, sizeof text, "%.2f m", static_cast<double>(length) / 100000.0);
  else
    std::snprintf(text, sizeof text, "%lld mm", static_cast<long long>((length + 50) / 100));
  return text;
}

PictureFit fitPicture(int64_t width, int64_t height, const InputLimits& limits) {
  PictureFit fit;
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + " pixels";
  const int64_t maxPixels = limits.maxPixels;
  if (width < 1 || height < 1) {
    fit.fault = InputFault::kFormat;
    fit.error = "The picture is " + size + ": it has nothing to print.";
    return fit;
  }
  // Each side is tested before the product, so an absurd width or height is refused without being
  // multiplied.
  if (width > kMaxPictureWidth || height > maxPixels || width * height > maxPixels) {
    fit.fault = InputFault::kUnprintable;
    fit.error = "The picture is " + size + "; at most " + std::to_string(maxPixels) + " pixels, " +
                std::to_string(kMaxPictureWidth) + " across, can be printed.";
    return fit;
  }
  const int64_t rows = rowsScaledToWidth(width, height, limits.dots);
  // Capped before narrowing to 32 bits; the test below uses the full 64-bit count.
  fit.rows = static_cast<int32_t>(rows < INT32_MAX ? rows : INT32_MAX);
  if (rows > limits.maxRows) {
    fit.fault = InputFault::kUnprintable;
    fit.error = "The picture is " + size + ": " + std::to_string(limits.dots) + " dots wide it would print " +
                lengthText(lengthOfRows(rows, limits.resolution)) + " long; the media allows " +
                lengthText(limits.maxLength) + ".";
    fit.rows = 0;
  }
  return fit;
}

// An empty result means the page fits; exactly maxRows rows still do.
std::string checkPageRows(unsigned page, uint32_t rows, const InputLimits& limits) {
  if (rows <= static_cast<uint32_t>(limits.maxRows)) return "";
  return "Page " + std::to_string(page) + " is " + std::to_string(rows) + " rows (" +
         lengthText(lengthOfRows(rows, limits.resolution)) + ") long; the media allows " +
         std::to_string(limits.maxRows) + " rows (" + lengthText(limits.maxLength) + ").";
}

// Only words the message; the caller decides that rowsRead fell short of rows.
std::string truncatedPageMessage(unsigned page, int64_t rowsRead, int64_t rows) {
  return "Page " + std::to_string(page) + " ends after " + std::to_string(rowsRead) + " of its " +
         std::to_string(rows) + " rows: the raster data is truncated.";
}
