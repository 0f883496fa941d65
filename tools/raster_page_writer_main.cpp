// Writes one CUPS raster test page to a file, for comparing filter builds
// (scripts/check_filter_identity.sh):
//   raster_page_writer OUT WIDTH HEIGHT KIND SPACE
// KIND: photo (sky, hills, a sun and sensor noise), receipt (black text on
// white) or mono (a 1-bit pattern page); SPACE: rgb or k (8 bits per colour).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include "test_raster.h"
int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: raster_page_writer OUT WIDTH HEIGHT photo|receipt|mono rgb|k\n");
    return 2;
  }
  unsigned w = static_cast<unsigned>(std::atoi(argv[2])), h = static_cast<unsigned>(std::atoi(argv[3]));
  bool photo = std::string(argv[4]) == "photo";
  bool k = std::string(argv[5]) == "k";
  if (std::string(argv[4]) == "mono") {
    cups_page_header2_t m = makePageHeader(w, h, 1, CUPS_CSPACE_K);
    return writeRasterFile(argv[1], {makePatternPage(m, 3)}) ? 0 : 1;
  }
  cups_page_header2_t hd = makePageHeader(w, h, 8, k ? CUPS_CSPACE_K : CUPS_CSPACE_RGB);
  TestPage page{hd, std::vector<unsigned char>(size_t(hd.cupsBytesPerLine) * h)};
  std::mt19937 random(576);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      double r, g, b;
      if (photo) {
        const double u = double(x) / w, v = double(y % 4000) / 4000;
        const double hill = 0.55 + 0.08 * std::sin(u * 11.0) + 0.04 * std::sin(u * 37.0 + v * 90.0);
        const double dx = u - 0.7, dy = (v - 0.15) * 7.0;
        r = 120 + 120 * v, g = 160 + 80 * v, b = 235;
        if (dx * dx + dy * dy < 0.01) r = 255, g = 240, b = 190;
        if (v > hill) r = 60 + 90 * (v - hill), g = 110 + 60 * std::sin(u * 20.0), b = 50;
        const int noise = int(random() % 17) - 8;
        r += noise, g += noise, b += noise;
      } else {
        const int line = y / 28, in = y % 28, gl = x / 14, ig = x % 14;
        bool ink = x > 16 && x < w - 16 && line % 12 != 11 && in >= 6 && in < 22 && ig < 10 && (gl * 7 + line) % 9 != 0 &&
                   ((ig < 2 || ig > 7) || in == 6 || in == 13 || in == 21);
        r = g = b = ink ? 0 : 255;
      }
      auto c = [](double v) { return (unsigned char)std::fmin(255.0, std::fmax(0.0, v)); };
      unsigned char* p = &page.data[size_t(y) * hd.cupsBytesPerLine + (k ? x : 3 * x)];
      if (k) p[0] = 255 - c(0.3 * r + 0.59 * g + 0.11 * b);
      else p[0] = c(r), p[1] = c(g), p[2] = c(b);
    }
  return writeRasterFile(argv[1], {page}) ? 0 : 1;
}
