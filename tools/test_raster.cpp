#include "test_raster.h"

#include <cstdio>
#include <cstring>

namespace {

ssize_t appendToVector(void* ctx, unsigned char* buffer, size_t bytes) {
  auto* out = static_cast<std::vector<unsigned char>*>(ctx);
  out->insert(out->end(), buffer, buffer + bytes);
  return static_cast<ssize_t>(bytes);
}

}  // namespace

cups_page_header2_t makePageHeader(unsigned width, unsigned height, unsigned bitsPerColor,
                                   cups_cspace_t space, unsigned copies) {
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  h.HWResolution[0] = h.HWResolution[1] = 203;
  h.PageSize[0] = width * 72 / 203;
  h.PageSize[1] = height * 72 / 203;
  h.NumCopies = copies;
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsBitsPerColor = bitsPerColor;
  h.cupsBitsPerPixel = bitsPerColor * (space == CUPS_CSPACE_RGB ? 3 : 1);
  h.cupsBytesPerLine = (width * h.cupsBitsPerPixel + 7) / 8;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = space;
  h.cupsRowCount = 1;
  return h;
}

TestPage makePatternPage(const cups_page_header2_t& header, unsigned salt) {
  TestPage page{header, {}};
  page.data.resize(static_cast<size_t>(header.cupsBytesPerLine) * header.cupsHeight);
  for (size_t y = 0; y < header.cupsHeight; ++y)
    for (size_t i = 0; i < header.cupsBytesPerLine; ++i)
      page.data[y * header.cupsBytesPerLine + i] = static_cast<unsigned char>(y * 7 + i * 13 + salt);
  return page;
}

std::vector<unsigned char> makeRasterStream(const std::vector<TestPage>& pages, cups_mode_t mode) {
  std::vector<unsigned char> out;
  cups_raster_t* r = cupsRasterOpenIO(appendToVector, &out, mode);
  for (const TestPage& page : pages) {
    cups_page_header2_t header = page.header;
    cupsRasterWriteHeader2(r, &header);
    if (!page.data.empty())
      cupsRasterWritePixels(r, const_cast<unsigned char*>(page.data.data()),
                            static_cast<unsigned>(page.data.size()));
  }
  cupsRasterClose(r);
  return out;
}

bool writeRasterFile(const std::string& path, const std::vector<TestPage>& pages) {
  const std::vector<unsigned char> bytes = makeRasterStream(pages);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
