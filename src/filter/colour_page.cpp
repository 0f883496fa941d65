#include "filter/colour_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cups/raster.h>

#include "filter/job_messages.h"
#include "filter/raster_input.h"
#include "image/bitmap_pack.h"
#include "printer/commands.h"

namespace {

// Brings the page buffer into the layout of the page picture: 3 bytes per
// dot, rows PagePictureStride(width) apart. A colour space K page holds one
// byte per dot (255 = full black); each dot becomes three bytes 255 - k. An
// RGB page whose rows lie further apart than that is closed up. Other dot
// sizes are refused. Row y of the result never reaches past the start of
// stored row y + 1, so the rows are converted in order, each through a copy
// of its stored bytes.
bool makePagePicture(const RasterPage& page) {
  const cups_page_header2_t& h = *page.header;
  const int32_t width = static_cast<int32_t>(h.cupsWidth);
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  const size_t stored = static_cast<size_t>(page.actualWidth);
  const uint32_t space = rawHeaderField(h.cupsColorSpace);
  const bool gray = space == CUPS_CSPACE_K;
  const unsigned dotBits = gray ? 8 : 24;
  if (h.cupsBitsPerPixel != dotBits) {
    finalMessage("ERROR: Pages of 8 bits per colour in colour space %u need %u bits per dot, not %u.\n", space, dotBits,
                 h.cupsBitsPerPixel);
    return false;
  }
  if (stride > stored) {
    finalMessage("ERROR: Page rows of %zu bytes cannot hold %u dots of 3 bytes.\n", stored, h.cupsWidth);
    return false;
  }
  if (!gray && stride == stored) return true;

  const size_t sourceBytes = gray ? static_cast<size_t>(width) : stride;
  unsigned char* row = static_cast<unsigned char*>(std::malloc(sourceBytes > 0 ? sourceBytes : 1));
  if (!row) {
    finalMessage("ERROR: Unable to allocate %zu bytes to convert the page.\n", sourceBytes);
    return false;
  }
  for (size_t y = 0; y < h.cupsHeight; ++y) {
    std::memcpy(row, page.buffer + y * stored, sourceBytes);
    unsigned char* out = page.buffer + y * stride;
    if (!gray) {
      std::memcpy(out, row, stride);
      continue;
    }
    for (size_t x = 0; x < sourceBytes; ++x) {
      const unsigned char v = static_cast<unsigned char>(255 - row[x]);
      out[3 * x] = v;
      out[3 * x + 1] = v;
      out[3 * x + 2] = v;
    }
    std::memset(out + 3 * sourceBytes, 0, stride - 3 * sourceBytes);
  }
  std::free(row);
  if (gray)
    jobMessage("DEBUG: Page in colour space K: %u x %u gray dots made into the page picture.\n", h.cupsWidth,
               h.cupsHeight);
  return true;
}

}  // namespace

PageResult printColourPage(ReceiptJob& job, const RasterPage& page) {
  const cups_page_header2_t& h = *page.header;
  const uint64_t witsStep = ((static_cast<uint64_t>(h.cupsWidth) + 31) >> 3) & ~uint64_t{3};
  if (witsStep > kMaxRasterBytesPerRow) {
    finalMessage("ERROR: Rows of %u dots need %llu bytes, more than the %u a raster image can hold.\n", h.cupsWidth,
                 static_cast<unsigned long long>(witsStep), kMaxRasterBytesPerRow);
    return PageResult::kFailed;
  }
  if (!makePagePicture(page)) return PageResult::kFailed;
  return job.printColourPage(page.buffer, static_cast<int32_t>(h.cupsWidth), static_cast<int32_t>(h.cupsHeight),
                             static_cast<int>(h.NumCopies));
}
