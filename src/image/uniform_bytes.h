// Whether a run of bytes holds one value only: the test behind the fast
// paths for blank rows (a row of one colour, such as white paper, is
// grayed, counted or swapped once instead of dot by dot, with the same
// result). Pure; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>

// True when each of the n bytes at p equals v (true for n == 0). Compares
// in blocks of 64 bytes, stopping after the first block that differs.
inline bool AllBytesAre(const uint8_t* p, size_t n, uint8_t v) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint8_t differ = 0;
    for (size_t j = 0; j < 64; ++j) differ |= static_cast<uint8_t>(p[i + j] ^ v);
    if (differ != 0) return false;
  }
  uint8_t differ = 0;
  for (; i < n; ++i) differ |= static_cast<uint8_t>(p[i] ^ v);
  return differ == 0;
}
