#include "image/tone.h"

#include <cstddef>

#include "image/bitmap_pack.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RV_TONE_AVX2 1
#endif

namespace {

// value + offset clamped to 0..255, without overflow for any int32 offset.
int32_t addClamped(int32_t value, int32_t offset) {
  const int64_t sum = static_cast<int64_t>(value) + offset;
  return sum < 0 ? 0 : (sum > 255 ? 255 : static_cast<int32_t>(sum));
}

// Clamps to 0..255 and truncates toward zero.
int32_t clampFloatToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value > 255.0f) return 255;
  return static_cast<int32_t>(value);
}

void mapOneByOne(unsigned char* bytes, size_t count, const unsigned char table[256]) {
  for (size_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

#ifdef RV_TONE_AVX2

// The table as 16 rows of 16 entries, row k holding entries 16k..16k+15,
// each row in both 16-byte lanes of a 256-bit register (vpshufb looks up
// within a lane).
struct TableRows {
  __m256i row[16];
};

__attribute__((target("avx2"))) TableRows tableRows(const unsigned char table[256]) {
  TableRows rows;
  for (int k = 0; k < 16; ++k)
    rows.row[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  return rows;
}

// Looks up 32 bytes at once: every row is looked up at the low four bits
// of each byte, then the high four bits pick the row, one bit at a time
// (bit 4 pairs rows 2j and 2j + 1, bit 5 the pairs, and so on). vpblendvb
// takes its choice from bit 7 of each byte, so each bit is first shifted
// up to bit 7 (a left shift of 16-bit lanes by n moves bit 7 - n of each
// byte to bit 7 of the same byte). The result of each byte is exactly
// table[byte].
__attribute__((target("avx2"))) void mapThirtyTwoAtATime(unsigned char* bytes, size_t count,
                                                         const unsigned char table[256]) {
  const TableRows rows = tableRows(table);
  const __m256i lowBits = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const __m256i column = _mm256_and_si256(in, lowBits);
    __m256i v[16];
    for (int k = 0; k < 16; ++k) v[k] = _mm256_shuffle_epi8(rows.row[k], column);
    const __m256i bit4 = _mm256_slli_epi16(in, 3);
    for (int k = 0; k < 8; ++k) v[k] = _mm256_blendv_epi8(v[2 * k], v[2 * k + 1], bit4);
    const __m256i bit5 = _mm256_slli_epi16(in, 2);
    for (int k = 0; k < 4; ++k) v[k] = _mm256_blendv_epi8(v[2 * k], v[2 * k + 1], bit5);
    const __m256i bit6 = _mm256_slli_epi16(in, 1);
    for (int k = 0; k < 2; ++k) v[k] = _mm256_blendv_epi8(v[2 * k], v[2 * k + 1], bit6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm256_blendv_epi8(v[0], v[1], in));
  }
  mapOneByOne(bytes + i, count - i, table);
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

}  // namespace

void MapBytesThroughTableWith(bool wide, unsigned char* bytes, size_t count, const unsigned char table[256]) {
#ifdef RV_TONE_AVX2
  if (wide && hasAvx2()) {
    mapThirtyTwoAtATime(bytes, count, table);
    return;
  }
#else
  (void)wide;
#endif
  mapOneByOne(bytes, count, table);
}

void MapBytesThroughTable(unsigned char* bytes, size_t count, const unsigned char table[256]) {
  MapBytesThroughTableWith(true, bytes, count, table);
}

void BuildBrightContrastTable(int32_t brightness, int32_t contrast, unsigned char table[256]) {
  const float c = static_cast<float>(contrast) / 100.0f;
  if (contrast > 0) {
    // Brightness first, then contrast around the middle gray.
    if (contrast >= 100) {
      for (int32_t i = 0; i < 256; ++i) {
        const int32_t h = addClamped(i, brightness);
        table[i] = static_cast<unsigned char>(h > 127 ? 255 : 0);
      }
      return;
    }
    const float s = 1.0f / (1.0f - c);
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t h = addClamped(i, brightness);
      const float j = (static_cast<float>(h) - 127.5f) * s + 127.5f;
      table[i] = static_cast<unsigned char>(clampFloatToByte(j));
    }
    return;
  }
  // Contrast first, then brightness.
  const float gain = 1.0f + c;
  for (int32_t i = 0; i < 256; ++i) {
    const float v = (static_cast<float>(i) - 127.5f) * gain + 127.5f;
    table[i] = static_cast<unsigned char>(addClamped(clampFloatToByte(v), brightness));
  }
}

int f_BrightContrastPS(unsigned char* pixels, int32_t width, int32_t height, int32_t /*unused*/, int32_t brightness,
                       int32_t contrast) {
  if (brightness == 0 && contrast == 0) return 0;
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;
  unsigned char table[256];
  BuildBrightContrastTable(brightness, contrast, table);
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // Rows without padding (3 x width a multiple of 4) are one run of bytes.
  if (rowBytes == stride) {
    MapBytesThroughTable(pixels, rowBytes * static_cast<size_t>(height), table);
    return 0;
  }
  for (int32_t y = 0; y < height; ++y) MapBytesThroughTable(pixels + static_cast<size_t>(y) * stride, rowBytes, table);
  return 0;
}
