#include "image/bitmap_pack.h"

#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "image/picture_size.h"
#include "image/uniform_bytes.h"

int64_t PagePictureStride(int32_t width) {
  if (width <= 0) return 0;
  return (static_cast<int64_t>(width) * 24 + 31) / 32 * 4;
}

int32_t WitsStep(int32_t width) {
  if (width <= 0) return 0;
  return static_cast<int32_t>((static_cast<int64_t>(width) + 31) / 32 * 4);
}

uint8_t* NewWorkPicture(int32_t width, int64_t rows) {
  size_t bytes = 0;
  if (!workPictureBytes(width, rows, 1, &bytes)) return nullptr;
  return static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
}

void FreeWorkPicture(uint8_t* picture) { std::free(picture); }

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PackLevels reads 8 values as one little-endian word");

// Eight values to one byte, the first value in the most significant bit:
// bit 7 of every byte becomes "value != 0", then a multiply gathers those
// bits (value i lands on bit 63 - i; the partial products never overlap).
inline uint8_t packEight(const uint8_t* levels) {
  uint64_t word;
  std::memcpy(&word, levels, sizeof word);
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t nonZero = (((word & kLow7) + kLow7) | word) & ~kLow7;
  return static_cast<uint8_t>(((nonZero >> 7) * 0x8040201008040201ull) >> 56);
}

}  // namespace

void PackLevels(const uint8_t* levels, int32_t count, uint8_t* out) {
  if (count <= 0) return;
  const int32_t whole = count / 8;
  for (int32_t i = 0; i < whole; ++i) out[i] = packEight(levels + 8 * i);
  const int32_t rest = count - 8 * whole;
  if (rest > 0) {
    uint8_t byte = 0xFF;
    for (int32_t x = 0; x < rest; ++x)
      if (levels[8 * whole + x] == 0) byte = static_cast<uint8_t>(byte & ~(0x80u >> x));
    out[whole] = byte;
  }
}

void PackTwoLevelRow(const uint8_t* levels, int32_t width, uint8_t* out) {
  if (width <= 0) return;
  PackLevels(levels, width, out);
  const int32_t used = (width + 7) / 8;
  std::memset(out + used, 0xFF, static_cast<size_t>(WitsStep(width) - used));
}

bool PackingAccepted(int32_t width, int32_t rows, const uint8_t* DataBin, int32_t* size) {
  const int64_t witsStep = (static_cast<int64_t>(width) + 31) / 32 * 4;
  if (DataBin == nullptr) {
    logLine("DEBUG: CreatDataBin pImageDate==NULL\r\n");
    if (size != nullptr) *size = 0;
    return false;
  }
  if (size == nullptr) return false;
  const int64_t n = witsStep * rows;
  if (n < 0 || n != *size) {
    logLine(
        "DEBUG: CreatDataBin witsStep*nHeightAcual!= * DataBinSize witsStep=%d,nHeightAcual=%d "
        "*DataBinSize=%d\r\n",
        static_cast<int>(witsStep), rows, *size);
    return false;
  }
  return true;
}

void PackingDone(int32_t width, int32_t rows, int32_t* size) {
  const int64_t witsStep = (static_cast<int64_t>(width) + 31) / 32 * 4;
  *size = static_cast<int32_t>(witsStep * rows);
  logLine("DEBUG: CreatDataBin DataBinSize=%d\r\n", *size);
}

bool CreatDataBin(const uint8_t* picture, int32_t width, int32_t rows, uint8_t* DataBin, int32_t* size) {
  if (picture == nullptr) {
    logLine("DEBUG: CreatDataBin pImageDate==NULL\r\n");
    if (size != nullptr) *size = 0;
    return false;
  }
  if (!PackingAccepted(width, rows, DataBin, size)) return false;
  // The row step follows the arithmetic of the packed layout for any width;
  // for negative widths it is 0 or negative and no pixel is read.
  const int64_t witsStep = (static_cast<int64_t>(width) + 31) / 32 * 4;
  std::memset(DataBin, 0xFF, static_cast<size_t>(witsStep * rows));
  if (width > 0)
    for (int64_t y = 0; y < rows; ++y) PackTwoLevelRow(picture + y * width, width, DataBin + y * witsStep);
  PackingDone(width, rows, size);
  return true;
}

void TrueCollorRGBToBGR(int32_t width, int32_t height, uint8_t* picture) {
  if (picture == nullptr || width <= 0 || height <= 0) return;
  const int64_t stride = PagePictureStride(width);
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* pixel = picture + y * stride;
    // Swapping equal bytes changes nothing: a row of one value (blank
    // paper, any gray row) stays as it is.
    if (AllBytesAre(pixel, rowBytes, pixel[0])) continue;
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
