/*
 * Draws a receipt picture in memory and writes it as a PNG file for PAPPL to print. makeTestPage
 * finds the printer's model, has drawTestPage fill a white RGB picture and saves it through
 * libpng. Text, logo and ramps are all put down through setGray, which drops dots outside the
 * picture, so a shape may overhang an edge. drawTestPage works down the page with a running y, and
 * the height it fixes at the start has to cover those steps.
 */
#include "printer_app/test_page.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <png.h>

#include "printer_app/drivers.h"

namespace {

// Seven rows from the top, five dots in the low bits of each: 0x11 is 10001, a dot at either side.
struct Glyph {
  char c;
  unsigned char rows[7];  // bit 4 is the leftmost dot
};

// Letters are listed in upper case only, because glyphFor raises its argument before the search.
const Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
};

const Glyph* glyphFor(char c) {
  // The inner cast matters: std::toupper is undefined for a negative char, which a non-ASCII byte
  // in a printer name can be.
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kFont)
    if (g.c == u) return &g;
  return nullptr;
}

void setGray(RgbPicture& p, int x, int y, unsigned char v) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  // Three bytes a pixel, rows from the top without padding. The offset is worked out in size_t so
  // that a large picture does not overflow int.
  unsigned char* px = p.pixels.data() + (static_cast<size_t>(y) * p.width + x) * 3;
  px[0] = px[1] = px[2] = v;
}

void fillRect(RgbPicture& p, int x0, int y0, int w, int h, unsigned char v) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) setGray(p, x, y, v);
}

// A character takes six columns, five of dots and a blank one, the last character's blank
// included: "TEST PAGE" at scale 6 is 9 * 6 * 6 = 324 dots wide.
int textWidth(const std::string& text, int scale) { return static_cast<int>(text.size()) * 6 * scale; }

void drawCentred(RgbPicture& p, int y, int scale, const std::string& text) {
  drawText(p, (p.width - textWidth(text, scale)) / 2, y, scale, text);
}

// A round badge with a receipt inside: a ring, a white paper with a torn
// lower edge and three printed lines.
void drawLogo(RgbPicture& p, int cx, int cy, int radius) {
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      // The outer part, from 0.82 of the radius, is the black ring; the disc within it is gray.
      if (d <= radius) setGray(p, x, y, d >= radius * 0.82 ? 0 : 96);
    }
  // With a radius of 100 the paper is 80 wide and 100 high, and its corner lies 40 left of and 60
  // above the centre.
  const int pw = radius * 8 / 10, ph = radius;
  const int px = cx - pw / 2, py = cy - ph / 2 - radius / 10;
  fillRect(p, px, py, pw, ph, 255);
  for (int x = 0; x < pw; ++x) {
    // A zigzag with a period of 12 columns: 0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1. The 2 added below
    // gives even the shortest column two rows.
    const int tooth = (x % 12 < 6) ? x % 6 : 6 - x % 6;
    fillRect(p, px + x, py + ph, 1, tooth + 2, 255);
  }
  // On paper 80 by 100 the lines start 20, 45 and 70 rows down, each 60 wide and 8 high.
  for (int line = 0; line < 3; ++line) fillRect(p, px + pw / 8, py + ph / 5 + line * ph / 4, pw * 3 / 4, ph / 12, 0);
}

}  // namespace

void drawText(RgbPicture& picture, int x, int y, int scale, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = glyphFor(text[i]);
    if (!g) continue;
    // Placed by its index in the text, so a character without a glyph still leaves its gap.
    const int gx = x + static_cast<int>(i) * 6 * scale;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row] & (0x10 >> col)) fillRect(picture, gx + col * scale, y + row * scale, scale, scale, 0);
  }
}

RgbPicture drawTestPage(const PrinterModel& model, const std::string& printerName, int* rampTop) {
  RgbPicture p;
  p.width = model.dots < 128 ? 128 : model.dots;
  // The terms follow the steps of y below and come to 694. On a wide page the last line starts at
  // row 620 and ends before 641. A step added below needs its rows here too, or the foot of the
  // page is clipped.
  p.height = 40 + 56 + 3 * 40 + 20 + 2 * 110 + 30 + 2 * kRampRows + 40 + 40;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height * 3, 255);

  int y = 20;
  const int titleScale = p.width >= 500 ? 6 : 4;
  drawCentred(p, y, titleScale, "TEST PAGE");
  y += 7 * titleScale + 20;
  const int scale = p.width >= 500 ? 3 : 2;
  for (const std::string& line : {printerName, std::string(model.description),
                                  std::to_string(p.width) + " DOTS AT " + std::to_string(model.resolution) + " DPI"}) {
    // Smaller letters for a line too long at the usual size; cut only below that.
    const int lineScale = textWidth(line, scale) <= p.width ? scale : 2;
    // Cut to the characters that fit: 576 dots hold 32 characters at scale 3, and a longer line
    // drops to scale 2, where 48 fit.
    drawCentred(p, y, lineScale, line.substr(0, static_cast<size_t>(p.width / (6 * lineScale))));
    y += 40;
  }
  y += 20;
  drawLogo(p, p.width / 2, y + 100, 100);
  y += 2 * 110 + 30;

  // 16 steps from black to white, then a smooth ramp, each kRampRows high.
  if (rampTop) *rampTop = y;
  const int margin = p.width / 16;
  // The width is at least 128, so the span is at least 112 and the division by span - 1 below is
  // never by zero.
  const int span = p.width - 2 * margin;
  for (int x = 0; x < span; ++x) {
    // Steps run from 0 to 15, and step * 255 / 15 makes the last one exactly white. With 576 dots
    // the span is 504, and its last column, 503, gives step 15 in the upper ramp and 255 in the
    // lower.
    const int step = x * 16 / span;
    fillRect(p, margin + x, y, 1, kRampRows, static_cast<unsigned char>(step * 255 / 15));
    fillRect(p, margin + x, y + kRampRows, 1, kRampRows, static_cast<unsigned char>(x * 255 / (span - 1)));
  }
  y += 2 * kRampRows + 20;
  drawCentred(p, y, scale, "END OF TEST");
  return p;
}

const char* makeTestPage(pappl_printer_t* printer, char* buffer, size_t size) {
  const PrinterModel& model = receiptModelOf(printer);
  const RgbPicture page = drawTestPage(model, papplPrinterGetName(printer), nullptr);
  // PAPPL writes the file's name into `buffer`, which is also what is returned and what is removed
  // on failure.
  const int fd = papplPrinterOpenFile(printer, buffer, size, nullptr, "testpage", "png", "w");
  if (fd < 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to create the test page file: %s",
                    std::generic_category().message(errno).c_str());
    return nullptr;
  }
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    // Until fdopen succeeds the descriptor has to be closed by hand; afterwards fclose closes it
    // with the stream.
    close(fd);
    return nullptr;
  }
  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(page.width);
  image.height = static_cast<png_uint_32>(page.height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 lets libpng work it out from the width, which fits the picture's unpadded
  // rows.
  const bool written = png_image_write_to_stdio(&image, file, 0, page.pixels.data(), 0, nullptr) != 0;
  std::fclose(file);
  if (!written) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to write the test page: %s", image.message);
    // Removes the partly written file, since nullptr tells the caller there is no page to print.
    unlink(buffer);
    return nullptr;
  }
  return buffer;
}
