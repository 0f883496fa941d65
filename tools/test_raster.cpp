/*
 * Makes CUPS raster test pages and writes them either from memory or row by row. makePageHeader
 * fixes the bytes per line, which the page buffers and both writers rely on. makeRasterStream
 * turns finished pages into bytes that writeRasterFile saves, whereas writeRasterFileByRows asks a
 * callback for each row and keeps just that one. The pattern and the photo tones depend on nothing
 * but their arguments, so repeated runs give equal pixels.
 */
#include "test_raster.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Write callback for cupsRasterOpenIO, with the output vector as its context. Returning the full
// count tells CUPS that everything was taken.
ssize_t appendToVector(void* ctx, unsigned char* buffer, size_t bytes) {
  auto* out = static_cast<std::vector<unsigned char>*>(ctx);
  out->insert(out->end(), buffer, buffer + bytes);
  return static_cast<ssize_t>(bytes);
}

}  // namespace

cups_page_header2_t makePageHeader(unsigned width, unsigned height, unsigned bitsPerColor, cups_cspace_t space,
                                   unsigned copies) {
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  h.HWResolution[0] = h.HWResolution[1] = 203;
  // Dots at 203 dpi to points, rounded down: 576 dots give 41472 / 203 = 204 points.
  h.PageSize[0] = width * 72 / 203;
  h.PageSize[1] = height * 72 / 203;
  h.NumCopies = copies;
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsBitsPerColor = bitsPerColor;
  h.cupsBitsPerPixel = bitsPerColor * (space == CUPS_CSPACE_RGB ? 3 : 1);
  // Rounds up to whole bytes: 570 one-bit pixels need (570 + 7) / 8 = 72 bytes.
  h.cupsBytesPerLine = (width * h.cupsBitsPerPixel + 7) / 8;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = space;
  h.cupsRowCount = 1;
  return h;
}

TestPage makePatternPage(const cups_page_header2_t& header, unsigned salt) {
  TestPage page{header, {}};
  page.data.resize(static_cast<size_t>(header.cupsBytesPerLine) * header.cupsHeight);
  // The sum is cut to its low byte: y 10, i 20 and salt 3 give 333, stored as 77.
  for (size_t y = 0; y < header.cupsHeight; ++y)
    for (size_t i = 0; i < header.cupsBytesPerLine; ++i)
      page.data[y * header.cupsBytesPerLine + i] = static_cast<unsigned char>(y * 7 + i * 13 + salt);
  return page;
}

std::vector<unsigned char> makeRasterStream(const std::vector<TestPage>& pages, cups_mode_t mode) {
  std::vector<unsigned char> out;
  // CUPS keeps the address of `out` for the callback, so the vector must stay in place until the
  // raster is closed.
  cups_raster_t* r = cupsRasterOpenIO(appendToVector, &out, mode);
  for (const TestPage& page : pages) {
    cups_page_header2_t header = page.header;
    cupsRasterWriteHeader2(r, &header);
    if (!page.data.empty())
      cupsRasterWritePixels(r, const_cast<unsigned char*>(page.data.data()), static_cast<unsigned>(page.data.size()));
  }
  cupsRasterClose(r);
  return out;
}

bool writeRasterFile(const std::string& path, const std::vector<TestPage>& pages) {
  const std::vector<unsigned char> bytes = makeRasterStream(pages);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

// Adds two smooth waves and a noise of -20 to 20 hashed from the coordinates; unsigned overflow in
// the hash simply wraps. The sum can reach from -2 to 258, hence the clamping before the cast.
unsigned char photoTone(unsigned x, unsigned y, unsigned c) {
  const double fx = x, fy = y;
  double v = 128.0 + 70.0 * std::sin(fx * 0.021 + c * 1.3) * std::cos(fy * 0.017) +
             40.0 * std::sin(std::sqrt(fx * fx + fy * fy) * 0.05 + c);
  unsigned h = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  v += static_cast<double>(h % 41) - 20.0;
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<unsigned char>(v);
}

bool writeRasterFileByRows(const std::string& path, const std::vector<cups_page_header2_t>& headers,
                           const RowFill& fill, cups_mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* raster = cupsRasterOpen(fd, mode);
  bool ok = raster != nullptr;
  for (size_t p = 0; ok && p < headers.size(); ++p) {
    cups_page_header2_t h = headers[p];
    ok = cupsRasterWriteHeader2(raster, &h) != 0;
    // The buffer is reused for the whole page, so `fill` finds the previous row's bytes in it and
    // must not shrink it: cupsBytesPerLine bytes are read back each time.
    std::vector<unsigned char> row(h.cupsBytesPerLine);
    for (unsigned y = 0; ok && y < h.cupsHeight; ++y) {
      fill(p, y, row);
      ok = cupsRasterWritePixels(raster, row.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
    }
  }
  if (raster) cupsRasterClose(raster);
  // cupsRasterClose leaves the descriptor open, so it is closed here, after the raster and also
  // when an earlier step failed.
  return close(fd) == 0 && ok;
}
