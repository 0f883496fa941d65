#include "image/bitmap_pack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

int64_t PagePictureStride(int32_t width) {
  if (width <= 0) return 0;
  return (static_cast<int64_t>(width) * 24 + 31) / 32 * 4;
}

int32_t WitsStep(int32_t width) {
  if (width <= 0) return 0;
  return static_cast<int32_t>((static_cast<int64_t>(width) + 31) / 32 * 4);
}

uint8_t* NewWorkPicture(int32_t width, int64_t rows) {
  if (width < 0 || rows < 0) return nullptr;
  const int64_t bytes = static_cast<int64_t>(width) * rows;  // both below 2^32: no overflow
  if (rows > std::numeric_limits<int32_t>::max() || bytes > std::numeric_limits<int32_t>::max()) {
    return nullptr;
  }
  return static_cast<uint8_t*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
}

void FreeWorkPicture(uint8_t* picture) { std::free(picture); }

bool CreatDataBin(const uint8_t* picture, int32_t width, int32_t rows, uint8_t* DataBin, int32_t* size) {
  // The row step follows the arithmetic of the packed layout for any width;
  // for negative widths it is 0 or negative and no pixel is read.
  const int64_t witsStep = (static_cast<int64_t>(width) + 31) / 32 * 4;
  if (picture == nullptr || DataBin == nullptr) {
    std::fputs("DEBUG: CreatDataBin pImageDate==NULL\r\n", stderr);
    if (size != nullptr) *size = 0;
    return false;
  }
  if (size == nullptr) return false;
  const int64_t n = witsStep * rows;
  if (n < 0 || n != *size) {
    std::fprintf(stderr,
                 "DEBUG: CreatDataBin witsStep*nHeightAcual!= * DataBinSize witsStep=%d,nHeightAcual=%d "
                 "*DataBinSize=%d\r\n",
                 static_cast<int>(witsStep), rows, *size);
    return false;
  }
  std::memset(DataBin, 0xFF, static_cast<size_t>(n));
  if (width > 0) {
    for (int64_t y = 0; y < rows; ++y) {
      const uint8_t* in = picture + y * width;
      uint8_t* out = DataBin + y * witsStep;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
        if (in[x] == 0) {
          out[x >> 3] = static_cast<uint8_t>(out[x >> 3] & ~mask);
        } else if (in[x] == 255) {
          out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | mask);
        }
      }
    }
  }
  *size = static_cast<int32_t>(n);
  std::fprintf(stderr, "DEBUG: CreatDataBin DataBinSize=%d\r\n", *size);
  return true;
}

void TrueCollorRGBToBGR(int32_t width, int32_t height, uint8_t* picture) {
  if (picture == nullptr || width <= 0 || height <= 0) return;
  const int64_t stride = PagePictureStride(width);
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* pixel = picture + y * stride;
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      const uint8_t first = pixel[0];
      pixel[0] = pixel[2];
      pixel[2] = first;
    }
  }
}

void DoTurnOver(uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return;
  for (int32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
}
