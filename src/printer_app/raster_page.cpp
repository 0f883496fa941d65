/*
 * Decides whether a raster page can be printed and turns its lines into rows of a page picture.
 * pageLayoutFor checks the header and settles the bytes per dot, the gray polarity and the window
 * of printed dots, which the two row functions then take for a line. Those check nothing
 * themselves: they rely on a layout whose fault is kNone and on an output row with room for
 * window.width dots. No state is kept between calls.
 */
#include "printer_app/raster_page.h"

LineWindow lineWindowFor(int lineWidth, int dots) {
  // A line of 640 dots on a head of 576 gives left 32 and width 576; one of 400 dots gives left 0
  // and width 400.
  if (lineWidth <= dots) return {0, lineWidth};
  return {(lineWidth - dots) / 2, dots};
}

void lineToPictureRow(const unsigned char* line, LineWindow window, int bytesPerDot, bool blackIsHigh,
                      unsigned char* out) {
  const unsigned char* in = line + static_cast<size_t>(window.left) * bytesPerDot;
  if (bytesPerDot == 3) {
    std::memcpy(out, in, 3 * static_cast<size_t>(window.width));
    return;
  }
  for (int x = 0; x < window.width; ++x) {
    // Picture rows hold 255 as white, so a K value of 200 is stored as 55.
    const unsigned char v = blackIsHigh ? static_cast<unsigned char>(255 - in[x]) : in[x];
    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
  }
}

void lineToGrayRow(const unsigned char* line, LineWindow window, bool blackIsHigh, unsigned char* out) {
  const unsigned char* in = line + static_cast<size_t>(window.left);
  if (!blackIsHigh) {
    std::memcpy(out, in, static_cast<size_t>(window.width));
    return;
  }
  for (int x = 0; x < window.width; ++x) out[x] = static_cast<unsigned char>(255 - in[x]);
}

PageLayout pageLayoutFor(const cups_page_header2_t& h, unsigned page, const InputLimits& limits) {
  PageLayout layout;
  const std::string name = "Page " + std::to_string(page);
  const unsigned resolution = static_cast<unsigned>(limits.resolution);
  if (h.HWResolution[0] != resolution || h.HWResolution[1] != resolution) {
    layout.fault = InputFault::kUnprintable;
    layout.error = name + " has a resolution of " + std::to_string(h.HWResolution[0]) + "x" +
                   std::to_string(h.HWResolution[1]) + " dpi; the printer prints " + std::to_string(resolution) + "x" +
                   std::to_string(resolution) + " dpi.";
    return layout;
  }
  const unsigned space = headerEnumValue(h.cupsColorSpace);
  switch (space) {
    case CUPS_CSPACE_K:
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW: layout.bytesPerDot = 1; break;
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_SRGB:
    case CUPS_CSPACE_ADOBERGB: layout.bytesPerDot = 3; break;
    default:
      layout.fault = InputFault::kUnprintable;
      layout.error = name + " is in colour space " + std::to_string(space) + ", which the printer cannot print.";
      return layout;
  }
  // The width is still unchecked here, hence the 64-bit product: 1431655766 dots of 3 bytes would
  // wrap to 2 in 32 bits and pass with a far too short line.
  if (h.cupsBitsPerPixel != 8u * static_cast<unsigned>(layout.bytesPerDot) ||
      static_cast<uint64_t>(h.cupsBytesPerLine) < static_cast<uint64_t>(h.cupsWidth) * layout.bytesPerDot) {
    layout.fault = InputFault::kUnprintable;
    layout.error =
        name + " has " + std::to_string(h.cupsBitsPerPixel) + " bits per dot; the printer takes 8-bit gray or RGB.";
    return layout;
  }
  if (h.cupsWidth < 1 || h.cupsWidth > kMaxPictureWidth) {
    layout.fault = InputFault::kUnprintable;
    layout.error = name + " is " + std::to_string(h.cupsWidth) + " dots wide; at most " +
                   std::to_string(kMaxPictureWidth) + " are taken.";
    return layout;
  }
  if (h.cupsHeight < 1) {
    layout.fault = InputFault::kFormat;
    layout.error = name + " has no rows.";
    return layout;
  }
  const std::string tooLong = checkPageRows(page, h.cupsHeight, limits);
  if (!tooLong.empty()) {
    layout.fault = InputFault::kUnprintable;
    layout.error = tooLong;
    return layout;
  }
  layout.blackIsHigh = space == CUPS_CSPACE_K;
  // The cast to int relies on the kMaxPictureWidth check above.
  layout.window = lineWindowFor(static_cast<int>(h.cupsWidth), limits.dots);
  return layout;
}
