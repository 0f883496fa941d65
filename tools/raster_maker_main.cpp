// raster_maker: writes CUPS raster test streams and test PPDs from the
// command line, for scripts such as tools/corpus_identity.sh.
//
//   raster_maker raster OUT PAGE [PAGE...]
//     PAGE = WIDTHxHEIGHT:BITS:SPACE[:COPIES[:FILL]]
//       BITS 1 or 8, SPACE k or rgb, COPIES (default 1) goes to NumCopies,
//       FILL photo (default: smooth tones with fine detail), pattern (the
//       test pages' byte pattern), white, or realtime (rows holding the
//       real-time commands DLE EOT, DLE ENQ and DLE DC4: the bytes of a
//       1-bit page; on an 8-bit page black and white dots that pack to the
//       same bytes). Page i's content depends only on i and its PAGE, not
//       on COPIES.
//   raster_maker pwg OUT PAGE [PAGE...]
//     The same pages as PWG raster, as IPP clients send them.
//   raster_maker ppd OUT [Option=Value ...]
//     The test PPD (tools/test_ppd.h) with the given defaults over its own;
//     a value of -1 leaves the option out.
//
// Rows are written one at a time, so a page of any height costs one row of
// memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cups/raster.h>

#include "test_ppd.h"
#include "test_raster.h"

namespace {

struct PageSpec {
  unsigned width = 0, height = 0, bits = 0, copies = 1;
  cups_cspace_t space = CUPS_CSPACE_K;
  std::string fill = "photo";
};

bool parsePage(const std::string& text, PageSpec* spec) {
  char space[8] = {0}, fill[16] = {0};
  unsigned copies = 1;
  // NOLINTNEXTLINE(cert-err34-c): the tests give sizes well inside unsigned; a number beyond it is not checked.
  const int n = std::sscanf(text.c_str(), "%ux%u:%u:%7[a-z]:%u:%15[a-z]", &spec->width, &spec->height, &spec->bits,
                            space, &copies, fill);
  if (n < 4) return false;
  spec->copies = n >= 5 ? copies : 1;
  if (n >= 6) spec->fill = fill;
  if (std::strcmp(space, "k") == 0)
    spec->space = CUPS_CSPACE_K;
  else if (std::strcmp(space, "rgb") == 0)
    spec->space = CUPS_CSPACE_RGB;
  else
    return false;
  return (spec->bits == 1 || spec->bits == 8) &&
         (spec->fill == "photo" || spec->fill == "pattern" || spec->fill == "white" || spec->fill == "realtime");
}

void fillRow(const PageSpec& spec, const cups_page_header2_t& h, unsigned y, unsigned salt,
             std::vector<unsigned char>& row) {
  const unsigned channels = spec.space == CUPS_CSPACE_RGB ? 3 : 1;
  for (unsigned i = 0; i < h.cupsBytesPerLine; ++i) {
    if (spec.fill == "white") {
      row[i] = spec.bits == 8 && spec.space == CUPS_CSPACE_RGB ? 255 : 0;
    } else if (spec.fill == "realtime") {
      // Rows that hold DLE EOT 1, DLE ENQ 2 and DLE DC4 8 as they stand.
      static const unsigned char kSequences[] = {0x10, 0x04, 0x01, 0xF0, 0x10, 0x05, 0x02, 0x0F,
                                                 0x10, 0x14, 0x08, 0x3C, 0x00, 0x81, 0x10, 0x04};
      if (spec.bits == 1) {
        row[i] = kSequences[(i + y) % sizeof kSequences];
      } else {
        // Dot x is bit 7 - x % 8 of packed byte x / 8; black is 255 in K, 0 in RGB.
        const unsigned x = i / channels;
        const bool black = (kSequences[(x / 8 + y) % sizeof kSequences] >> (7 - x % 8)) & 1;
        row[i] = black == (spec.space == CUPS_CSPACE_K) ? 255 : 0;
      }
    } else if (spec.fill == "pattern" || spec.bits == 1) {
      row[i] = static_cast<unsigned char>(y * 7 + i * 13 + salt);
    } else {
      const unsigned x = i / channels, c = i % channels;
      const unsigned char tone = photoTone(x + salt, y, c);
      row[i] = spec.space == CUPS_CSPACE_K ? static_cast<unsigned char>(255 - tone) : tone;
    }
  }
}

int writeRaster(const char* out, int count, char** pages, cups_mode_t mode) {
  std::vector<PageSpec> specs;
  for (int i = 0; i < count; ++i) {
    PageSpec spec;
    if (!parsePage(pages[i], &spec)) {
      std::fprintf(stderr, "raster_maker: bad page \"%s\" (want WIDTHxHEIGHT:BITS:k|rgb[:COPIES[:FILL]])\n", pages[i]);
      return 2;
    }
    specs.push_back(spec);
  }
  std::vector<cups_page_header2_t> headers;
  headers.reserve(specs.size());
  for (const PageSpec& spec : specs)
    headers.push_back(makePageHeader(spec.width, spec.height, spec.bits, spec.space, spec.copies));
  const bool ok = writeRasterFileByRows(
      out, headers,
      [&](size_t page, unsigned y, std::vector<unsigned char>& row) {
        fillRow(specs[page], headers[page], y, static_cast<unsigned>(page) * 31, row);
      },
      mode);
  if (!ok) std::fprintf(stderr, "raster_maker: Unable to write %s\n", out);
  return ok ? 0 : 1;
}

int writePpd(const char* out, int count, char** settings) {
  PpdDefaults options = defaultPpdOptions();
  for (int i = 0; i < count; ++i) {
    const char* eq = std::strchr(settings[i], '=');
    char* end = nullptr;
    const long value = eq ? std::strtol(eq + 1, &end, 10) : 0;
    if (!eq || eq == settings[i] || *end != '\0') {
      std::fprintf(stderr, "raster_maker: bad option \"%s\" (want Option=Number)\n", settings[i]);
      return 2;
    }
    options[std::string(settings[i], static_cast<size_t>(eq - settings[i]))] = static_cast<int>(value);
  }
  if (writeTestPpd(out, options)) return 0;
  std::fprintf(stderr, "raster_maker: Unable to write %s\n", out);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "raster") == 0)
    return writeRaster(argv[2], argc - 3, argv + 3, CUPS_RASTER_WRITE);
  if (argc >= 4 && std::strcmp(argv[1], "pwg") == 0)
    return writeRaster(argv[2], argc - 3, argv + 3, CUPS_RASTER_WRITE_PWG);
  if (argc >= 3 && std::strcmp(argv[1], "ppd") == 0) return writePpd(argv[2], argc - 3, argv + 3);
  std::fprintf(stderr,
               "usage: raster_maker raster|pwg OUT WIDTHxHEIGHT:BITS:k|rgb[:COPIES[:photo|pattern|white]]...\n"
               "       raster_maker ppd OUT [Option=Value...]\n");
  return 2;
}
