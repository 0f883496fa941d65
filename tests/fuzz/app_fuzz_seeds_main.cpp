// Writes the printer application fuzz target's inputs:
//   app_fuzz_seeds DIR            seeds: pictures and raster streams of each kind
//   app_fuzz_seeds --findings DIR the hostile documents that once ended the
//                                 server or took gigabytes, kept as
//                                 regression cases
// Each file is an optional "<settings>\n" line, then the document.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "test_pictures.h"
#include "test_raster.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds small picture and raster documents in memory and writes each to its own .bin file, below
// its settings line if it has one. Two lists hold the documents, and main writes one list per run.
// An entry's name becomes its file name, so two entries of a list with the same name would leave
// only the later one on disk.
struct Input {
  std::string name;
  std::string settings;  // empty: no settings line
  Bytes document;
};

// Compresses a computed picture with libjpeg. There is no error return to check: the standard
// error manager ends the process on a fatal error.
Bytes jpeg(int width, int height, bool progressive, bool gray) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself and may replace it as it grows, so
  // buffer and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = gray ? 1 : 3;
  info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space to be set already, and resets the other parameters, so quality and
  // progression must come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 75, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(width) * info.input_components);
  while (info.next_scanline < info.image_height) {
    // The cast keeps the low 8 bits: sample 40 of row 0 is 280, stored as 24.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 7 + info.next_scanline * 5);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  // The memory destination leaves its buffer to the caller, and jpeg_destroy_compress does not
  // release it.
  std::free(buffer);
  return out;
}

TestPage page(unsigned width, unsigned height, cups_cspace_t space, unsigned salt = 0) {
  return makePatternPage(makePageHeader(width, height, 8, space), salt);
}

// Changes only the header of an already made page, so the pixel data keeps its old length and the
// stream ends before the claimed rows do.
Bytes claimingRows(TestPage p, unsigned rows) {
  p.header.cupsHeight = rows;
  return makeRasterStream({p});
}

std::vector<Input> seeds() {
  std::vector<Input> out;
  out.push_back({"png-gray", "", makeFlatPng(40, 20, 90)});
  out.push_back({"png-wide", "vantrel-method=otsu", makeFlatPng(1200, 3, 10)});
  out.push_back({"jpeg-rgb", "", jpeg(48, 32, false, false)});
  // The page target picks the 58 mm model for dots=384 and the 80 mm model otherwise.
  out.push_back({"jpeg-progressive", "vantrel-method=bayer-8 dots=384", jpeg(30, 50, true, false)});
  out.push_back({"jpeg-gray", "vantrel-trim=both", jpeg(64, 16, false, true)});
  out.push_back({"pwg-gray", "", makeRasterStream({page(576, 12, CUPS_CSPACE_K)})});
  out.push_back({"pwg-wide-sgray", "vantrel-inversion=true", makeRasterStream({page(639, 8, CUPS_CSPACE_SW)})});
  out.push_back({"pwg-rgb-two-pages", "vantrel-cut=full-after-page vantrel-cash-drawer=drawer-1-start",
                 makeRasterStream({page(100, 6, CUPS_CSPACE_SRGB), page(576, 4, CUPS_CSPACE_RGB, 1)})});
  out.push_back({"pwg-compressed", "vantrel-paper-type=label-gap",
                 makeRasterStream({page(96, 10, CUPS_CSPACE_K)}, CUPS_RASTER_WRITE_COMPRESSED)});
  out.push_back({"apple-raster", "", makeRasterStream({page(576, 6, CUPS_CSPACE_SW)}, CUPS_RASTER_WRITE_APPLE)});
  // 2500 hundredths of a millimetre is 25 mm, where the target would otherwise allow 1 m.
  out.push_back({"pwg-short-media", "media-length=2500", makeRasterStream({page(64, 300, CUPS_CSPACE_K)})});
  return out;
}

// Documents that once ended the server (a 1x100000 picture), printed metres
// of paper and held hundreds of MB (10x2000), or were printed white for
// rows they did not carry (a page claiming 200000 rows).
std::vector<Input> findings() {
  std::vector<Input> out;
  out.push_back({"png-1x100000", "", makeFlatPng(1, 100000, 0)});
  out.push_back({"png-10x2000", "", makeFlatPng(10, 2000, 0)});
  out.push_back({"pwg-claims-200000-rows", "", claimingRows(page(576, 16, CUPS_CSPACE_K), 200000)});
  // Carries the same 16 rows as the entry above but claims only 900, a far more modest height.
  out.push_back({"pwg-cut-inside-page", "", claimingRows(page(576, 16, CUPS_CSPACE_K), 900)});
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool wantFindings = argc == 3 && std::strcmp(argv[1], "--findings") == 0;
  if (argc != 2 && !wantFindings) {
    std::fprintf(stderr, "usage: app_fuzz_seeds [--findings] DIR\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  for (const Input& input : wantFindings ? findings() : seeds()) {
    Bytes bytes;
    // Without settings not even the newline is written, so the document's signature stays at byte
    // 0, where the target looks for it.
    if (!input.settings.empty()) {
      bytes.assign(input.settings.begin(), input.settings.end());
      bytes.push_back('\n');
    }
    bytes.insert(bytes.end(), input.document.begin(), input.document.end());
    const std::string path = dir + "/" + input.name + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    // The fclose result counts too, since buffered bytes may fail to reach the disk only then. The
    // folder must already exist, as fopen does not create it.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "Unable to write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
