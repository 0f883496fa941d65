/*
 * Draws a receipt printer from plain filled boxes and encodes it as PNG. receiptPrinterIconPixels
 * paints back to front on a transparent canvas, receiptPrinterIconPng compresses the result, and
 * receiptPrinterIcon keeps the encoded sizes for later calls. Coordinates are fractions of the
 * size, so one drawing serves every icon.
 */
#include "printer_app/printer_icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Canvas {
  int size;
  std::vector<unsigned char>& px;
  // Fills the box [x0, x1) x [y0, y1), given as fractions of the size.
  void box(double x0, double y0, double x1, double y1, uint32_t rgba) const {
    // Starts round down and ends round to nearest, clipped to the canvas. At size 48, 0.25 to 0.75
    // covers columns 12 to 35.
    const int ax = std::max(0, static_cast<int>(x0 * size)),
              bx = std::min(size, static_cast<int>(std::lround(x1 * size)));
    const int ay = std::max(0, static_cast<int>(y0 * size)),
              by = std::min(size, static_cast<int>(std::lround(y1 * size)));
    for (int y = ay; y < by; ++y)
      for (int x = ax; x < bx; ++x) {
        unsigned char* p = px.data() + (static_cast<size_t>(y) * size + x) * 4;
        // Overwrites rather than blends, so a later box hides an earlier one and a colour of 0
        // erases. Red is the highest byte of rgba.
        p[0] = static_cast<unsigned char>(rgba >> 24);
        p[1] = static_cast<unsigned char>(rgba >> 16);
        p[2] = static_cast<unsigned char>(rgba >> 8);
        p[3] = static_cast<unsigned char>(rgba);
      }
  }
};

constexpr uint32_t kBody = 0x37474FFF;   // dark slate
constexpr uint32_t kTop = 0x546E7AFF;    // lighter slate
constexpr uint32_t kSlot = 0x101010FF;   // paper exit
constexpr uint32_t kPaper = 0xFAFAFAFF;  // the receipt
constexpr uint32_t kEdge = 0x90A4AEFF;   // its outline
constexpr uint32_t kInk = 0x263238FF;    // printed lines
constexpr uint32_t kLight = 0x43A047FF;  // ready light

}  // namespace

std::vector<unsigned char> receiptPrinterIconPixels(int size) {
  std::vector<unsigned char> px(static_cast<size_t>(size) * size * 4, 0);
  const Canvas c{size, px};
  // The receipt: outline, paper, a torn top edge, printed lines.
  c.box(0.25, 0.06, 0.75, 0.56, kEdge);
  c.box(0.27, 0.08, 0.73, 0.56, kPaper);
  // Cuts six transparent notches, each half as wide as its step of 0.46 / 6, so this must follow
  // the outline and the paper.
  for (int tooth = 0; tooth < 6; ++tooth) {
    const double x = 0.27 + tooth * (0.46 / 6);
    c.box(x, 0.06, x + 0.46 / 12, 0.10, 0x00000000);
  }
  c.box(0.33, 0.16, 0.67, 0.20, kInk);
  c.box(0.33, 0.25, 0.60, 0.28, kInk);
  c.box(0.33, 0.32, 0.64, 0.35, kInk);
  c.box(0.33, 0.41, 0.67, 0.45, kInk);
  // The printer: top, body, the slot the receipt comes out of, a light.
  c.box(0.08, 0.50, 0.92, 0.60, kTop);
  c.box(0.06, 0.60, 0.94, 0.90, kBody);
  c.box(0.22, 0.53, 0.78, 0.56, kSlot);
  c.box(0.76, 0.72, 0.84, 0.78, kLight);
  c.box(0.12, 0.90, 0.24, 0.94, kBody);
  c.box(0.76, 0.90, 0.88, 0.94, kBody);
  return px;
}

std::vector<unsigned char> receiptPrinterIconPng(int size) {
  const std::vector<unsigned char> px = receiptPrinterIconPixels(size);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  // With no buffer, this call only reports the size needed. The second call writes the file and
  // sets bytes to the length used.
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, px.data(), 0, nullptr)) return {};
  std::vector<unsigned char> png(bytes);
  if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, px.data(), 0, nullptr)) return {};
  png.resize(bytes);
  return png;
}

const std::vector<unsigned char>& receiptPrinterIcon(int index) {
  // Built once, even when threads arrive together. An icon that failed to encode stays empty for
  // the life of the process.
  static const std::vector<unsigned char> icons[3] = {
      receiptPrinterIconPng(kIconSizes[0]), receiptPrinterIconPng(kIconSizes[1]), receiptPrinterIconPng(kIconSizes[2])};
  // An index out of range gets the nearest size: -1 the small icon, 7 the large one.
  return icons[std::clamp(index, 0, 2)];
}
