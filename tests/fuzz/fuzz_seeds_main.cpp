// Writes the job loop fuzz target's seed inputs with the raster maker:
//   fuzz_seeds DIR            seeds covering both page paths and every method
//   fuzz_seeds --findings DIR the inputs of the faults found by fuzzing,
//                             kept as regression cases
// Each file is "<job options>\n" followed by a raster stream.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filter/raster_input.h"
#include "test_raster.h"

namespace {

struct Seed {
  std::string name;
  std::string options;
  std::vector<TestPage> pages;
  cups_mode_t mode = CUPS_RASTER_WRITE;
  size_t cut = 0;  // bytes dropped from the end of the stream
};

TestPage page(unsigned width, unsigned height, unsigned bits, cups_cspace_t space, unsigned copies = 1,
              unsigned salt = 0) {
  return makePatternPage(makePageHeader(width, height, bits, space, copies), salt);
}

std::vector<Seed> seeds() {
  std::vector<Seed> out;
  out.push_back({"mono", "", {page(64, 8, 1, CUPS_CSPACE_K)}});
  out.push_back({"mono-two-pages",
                 "MediaType=2 Openingfeed=3",
                 {page(100, 6, 1, CUPS_CSPACE_K), page(576, 4, 1, CUPS_CSPACE_K, 2, 1)}});
  out.push_back({"mono-compressed", "", {page(96, 10, 1, CUPS_CSPACE_K)}, CUPS_RASTER_WRITE_COMPRESSED});
  for (int method : {0, 2, 3, 7, 8, 9, 10, 11, 5}) {
    const std::string options = "Imagealgorithm=" + std::to_string(method) + " Threshold=100";
    out.push_back({"rgb-method" + std::to_string(method), options, {page(40, 12, 8, CUPS_CSPACE_RGB)}});
  }
  out.push_back({"gray-adjusted",
                 "Brightness=40 Contrast=-20 HorizontalOffset=1 VerticalOffset=-1 Blackandwhiteinversion=1",
                 {page(48, 10, 8, CUPS_CSPACE_K, 2)}});
  out.push_back({"gray-compressed-copies",
                 "Imagealgorithm=7 AfterFeed=0",
                 {page(33, 7, 8, CUPS_CSPACE_K, 3)},
                 CUPS_RASTER_WRITE_COMPRESSED});
  out.push_back({"mixed-pages", "MediaType=3", {page(64, 4, 1, CUPS_CSPACE_K), page(30, 5, 8, CUPS_CSPACE_RGB, 1, 2)}});
  out.push_back({"cut-inside-page", "", {page(64, 8, 1, CUPS_CSPACE_K)}, CUPS_RASTER_WRITE, 20});
  TestPage banded = page(64, 2, 1, CUPS_CSPACE_K);
  banded.header.cupsColorOrder = CUPS_ORDER_BANDED;
  out.push_back({"banded", "", {banded}});
  out.push_back({"sixteen-bit", "", {page(16, 2, 16, CUPS_CSPACE_K)}});
  return out;
}

// Inputs that once failed: a copy count that printed for days, negative
// copies read as -1, a colour order outside libcups's enum (undefined
// behaviour in the sanitizer build), and bad headers after a first page
// that ended the job as if the stream had ended.
std::vector<Seed> findings() {
  std::vector<Seed> out;
  out.push_back({"copies-1735872513", "", {page(64, 4, 8, CUPS_CSPACE_RGB, 1735872513u)}});
  out.push_back({"copies-4294967295", "", {page(64, 4, 8, CUPS_CSPACE_RGB, 0xFFFFFFFFu)}});
  TestPage order5 = page(64, 4, 1, CUPS_CSPACE_K);
  setRawHeaderField(order5.header.cupsColorOrder, 5);
  out.push_back({"colour-order-5", "", {order5}});
  TestPage zeroHeight = page(64, 3, 1, CUPS_CSPACE_K);
  zeroHeight.header.cupsHeight = 0;
  zeroHeight.data.clear();
  out.push_back({"page2-height-0", "", {page(64, 3, 1, CUPS_CSPACE_K), zeroHeight, page(64, 3, 1, CUPS_CSPACE_K)}});
  TestPage badLine = page(64, 3, 8, CUPS_CSPACE_RGB);
  badLine.header.cupsBytesPerLine = 191;
  badLine.data.resize(191 * 3);
  out.push_back({"page2-bytes-per-line-191", "", {page(64, 3, 1, CUPS_CSPACE_K), badLine}});
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool wantFindings = argc == 3 && std::strcmp(argv[1], "--findings") == 0;
  if (argc != 2 && !wantFindings) {
    std::fprintf(stderr, "usage: fuzz_seeds [--findings] DIR\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  for (const Seed& seed : wantFindings ? findings() : seeds()) {
    std::vector<unsigned char> bytes(seed.options.begin(), seed.options.end());
    bytes.push_back('\n');
    std::vector<unsigned char> stream = makeRasterStream(seed.pages, seed.mode);
    stream.resize(stream.size() - seed.cut);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    const std::string path = dir + "/" + seed.name + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "Unable to write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
