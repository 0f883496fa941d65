// Raster test pages read back through libcups as the filter reads them.
#include "test_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Read position in a vector it does not own; the vector must outlive the raster stream that reads
// through it.
struct Reader {
  const std::vector<unsigned char>* bytes;
  size_t pos = 0;
};

// The read callback for cupsRasterOpenIO. A request beyond the end gets the bytes that are left,
// then 0, which marks the end of the data.
ssize_t readFromVector(void* ctx, unsigned char* buffer, size_t bytes) {
  auto* r = static_cast<Reader*>(ctx);
  const size_t n = std::min(bytes, r->bytes->size() - r->pos);
  std::copy(r->bytes->begin() + static_cast<long>(r->pos), r->bytes->begin() + static_cast<long>(r->pos + n), buffer);
  r->pos += n;
  return static_cast<ssize_t>(n);
}

TEST(TestRaster, PagesReadBackAsWritten) {
  const TestPage mono = makePatternPage(makePageHeader(100, 3, 1, CUPS_CSPACE_K, 2), 5);
  const TestPage rgb = makePatternPage(makePageHeader(101, 2, 8, CUPS_CSPACE_RGB));
  // Lines are padded to whole bytes: 100 one-bit pixels need 12.5 bytes, so 13, while 101 RGB
  // pixels take exactly 303.
  EXPECT_EQ(mono.header.cupsBytesPerLine, 13u);
  EXPECT_EQ(rgb.header.cupsBytesPerLine, 303u);
  EXPECT_EQ(rgb.header.cupsBitsPerPixel, 24u);
  // Index 13 + 1 is the second byte of the second line; its value is 7 + 13 + 5 = 25.
  EXPECT_EQ(mono.data[13 + 1], static_cast<unsigned char>(1 * 7 + 1 * 13 + 5));

  const std::vector<unsigned char> stream = makeRasterStream({mono, rgb});
  Reader reader{&stream};
  cups_raster_t* r = cupsRasterOpenIO(readFromVector, &reader, CUPS_RASTER_READ);
  for (const TestPage* page : {&mono, &rgb}) {
    cups_page_header2_t h;
    ASSERT_TRUE(cupsRasterReadHeader2(r, &h));
    EXPECT_EQ(h.cupsWidth, page->header.cupsWidth);
    EXPECT_EQ(h.cupsHeight, page->header.cupsHeight);
    EXPECT_EQ(h.cupsBitsPerColor, page->header.cupsBitsPerColor);
    EXPECT_EQ(h.cupsColorSpace, page->header.cupsColorSpace);
    EXPECT_EQ(h.NumCopies, page->header.NumCopies);
    std::vector<unsigned char> data(page->data.size());
    // Lines are read one at a time at the stride from the header just read, as a filter would.
    for (size_t y = 0; y < h.cupsHeight; ++y)
      ASSERT_EQ(cupsRasterReadPixels(r, data.data() + y * h.cupsBytesPerLine, h.cupsBytesPerLine), h.cupsBytesPerLine);
    EXPECT_EQ(data, page->data);
  }
  // No third header may follow the two pages.
  cups_page_header2_t h;
  EXPECT_FALSE(cupsRasterReadHeader2(r, &h));
  cupsRasterClose(r);
}

}  // namespace
