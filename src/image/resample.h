// Helpers shared by scaling and rotation: the size of a resampled picture,
// the bilinear sum and the clamp of a sampled value to a byte. Pure
// functions; any thread may call them.
#pragma once

#include <cmath>

namespace resample {

// trunc(v) as an int in *out; false when it is negative, not a number or
// too large for 3 x the size to fit an int.
inline bool truncatedSize(float v, int* out) {
  const float t = std::trunc(v);
  if (!(t >= 0.0f) || t >= 715827882.0f) return false;
  *out = static_cast<int>(t);
  return true;
}

// A sampled value as a byte: below 0 gives 0, 255 and above 255, else
// truncation toward zero.
inline unsigned char clampToByte(float v) {
  if (v < 0.0f) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(static_cast<int>(v));
}

// The bilinear mix of four neighbours, u across (p00 to p10) and v down
// (p00 to p01), in single precision and in this order of operations.
inline float bilinearSum(float p00, float p01, float p10, float p11, float u, float v) {
  return ((1.0f - u) * (1.0f - v) * p00 + (1.0f - u) * v * p01) + u * (1.0f - v) * p10 + u * v * p11;
}

}  // namespace resample
