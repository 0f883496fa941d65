#include "image/gray.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/uniform_bytes.h"

namespace {

// Normalises the gamma-corrected formula so that white comes out just below
// 255: 1 / (1 + 1.5^2.2 + 0.6^2.2)^(1/2.2) in single precision.
constexpr float k = 0.5473731f;

// Exponents of the gamma-corrected formula, held in single precision.
constexpr float kGamma = 2.2f;
constexpr float kInverseGamma = 0.45454545f;

// Truncation toward zero of a non-negative value that fits a byte.
inline uint8_t TruncToByte(double value) { return static_cast<uint8_t>(static_cast<int>(value)); }

}  // namespace

void RGB2GrayTypical(uint8_t* out, uint8_t first, uint8_t second, uint8_t third) {
  const double b = first, g = second, r = third;
  *out = TruncToByte(0.114 * b + (0.299 * r + 0.587 * g));
}

void RGB2GrayAverage(uint8_t* out, uint8_t first, uint8_t second, uint8_t third) {
  *out = static_cast<uint8_t>((first + second + third) / 3);
}

void RGB2GrayWeightedAverage(uint8_t* out, uint8_t first, uint8_t second, uint8_t third) {
  const double b = first, g = second, r = third;
  *out = TruncToByte((0.3 * r + (0.11 * b + 0.59 * g)) / 3);
}

void RGB2GrayInPhotoShop(uint8_t* out, uint8_t first, uint8_t second, uint8_t third) {
  const double b = first, g = second, r = third;
  const double sum = 0.0753 * std::pow(b, 2.2) + (0.6274 * std::pow(g, 2.2) + 0.2973 * std::pow(r, 2.2));
  *out = TruncToByte(std::pow(sum, 1 / 2.2));
}

void rgb2GrayGammaCorrection(uint8_t* out, uint8_t first, uint8_t second, uint8_t third) {
  const float g15 = 1.5f * static_cast<float>(second);
  const float b06 = 0.6f * static_cast<float>(first);
  const double sum = (std::pow(static_cast<double>(third), static_cast<double>(kGamma)) +
                      std::pow(static_cast<double>(g15), static_cast<double>(kGamma))) +
                     std::pow(static_cast<double>(b06), static_cast<double>(kGamma));
  *out = TruncToByte(static_cast<double>(k) * std::pow(sum, static_cast<double>(kInverseGamma)));
}

void rgb2GrayLuminance(uint8_t* out, uint8_t first, uint8_t second, uint8_t third) {
  const uint8_t lo = std::min({first, second, third});
  const uint8_t hi = std::max({first, second, third});
  *out = TruncToByte((static_cast<double>(lo) + static_cast<double>(hi)) * 0.5);
}

void rgb2GrayHQLuminance(uint8_t* out, uint8_t first, uint8_t second, uint8_t third) {
  const unsigned sum = 74u * first + 732u * second + 218u * third;
  *out = static_cast<uint8_t>(sum >> 10);
}

void rgb2GrayChanelBlue(uint8_t* out, uint8_t first, uint8_t, uint8_t) { *out = first; }

void rgb2GrayChanelRed(uint8_t* out, uint8_t, uint8_t, uint8_t third) { *out = third; }

void rgb2GrayChanelGreen(uint8_t* out, uint8_t, uint8_t second, uint8_t) { *out = second; }

namespace {

// BT.709 luma of code 12: single precision throughout, every product and
// sum rounded to float, then rounded half up by truncation.
inline uint8_t luma709(uint8_t b, uint8_t g, uint8_t r) {
  const float fr = r, fg = g, fb = b;
  const float sum = ((0.2126f * fr + 0.7152f * fg) + 0.0722f * fb) + 0.5f;
  return static_cast<uint8_t>(static_cast<int>(sum));
}

// weight x v for every byte value v, rounded to float as the product in
// luma709 is: a table holds the very float the multiplication gives.
struct ProductTable {
  float of[256];
};
constexpr ProductTable productsOf(float weight) {
  ProductTable t{};
  for (int v = 0; v < 256; ++v) t.of[v] = weight * static_cast<float>(v);
  return t;
}
constexpr ProductTable kRed709 = productsOf(0.2126f);
constexpr ProductTable kGreen709 = productsOf(0.7152f);
constexpr ProductTable kBlue709 = productsOf(0.0722f);
static_assert(kRed709.of[255] == 0.2126f * 255.0f && kBlue709.of[1] == 0.0722f);

// Code 12 over a run of pixels, the products read from the tables and
// summed in luma709's order; `first` is the index of the byte weighted as
// blue.
template <int first>
void luma709Row(const uint8_t* pixels, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i, pixels += 3) {
    const float sum = ((kRed709.of[pixels[2 - first]] + kGreen709.of[pixels[1]]) + kBlue709.of[pixels[first]]) + 0.5f;
    out[i] = static_cast<uint8_t>(static_cast<int>(sum));
  }
}

}  // namespace

namespace {

void grayEachPixel(const uint8_t* pixels, int32_t count, int32_t code, GrayChannelOrder order, uint8_t* out) {
  const bool byte0First = order == GrayChannelOrder::Byte0First;
  if (code == 12) {
    if (byte0First)
      luma709Row<0>(pixels, count, out);
    else
      luma709Row<2>(pixels, count, out);
    return;
  }
  const int first = byte0First ? 0 : 2;
  for (int32_t i = 0; i < count; ++i, pixels += 3) RGB2Gray(&out[i], pixels[first], pixels[1], pixels[2 - first], code);
}

}  // namespace

void GrayRow(const uint8_t* pixels, int32_t count, int32_t code, GrayChannelOrder order, uint8_t* out) {
  // Every code grays a pixel from its own three bytes alone: a run whose
  // bytes are all one value (blank paper) is grayed once.
  if (count > 1 && AllBytesAre(pixels, 3 * static_cast<size_t>(count), pixels[0])) {
    grayEachPixel(pixels, 1, code, order, out);
    std::memset(out + 1, out[0], static_cast<size_t>(count) - 1);
    return;
  }
  grayEachPixel(pixels, count, code, order, out);
}

void RGB2Gray(uint8_t* out, int32_t first, int32_t second, int32_t third, int32_t code) {
  const uint8_t b = static_cast<uint8_t>(first);
  const uint8_t g = static_cast<uint8_t>(second);
  const uint8_t r = static_cast<uint8_t>(third);
  switch (static_cast<uint32_t>(code)) {
    case 1: RGB2GrayAverage(out, b, g, r); return;
    case 2: RGB2GrayWeightedAverage(out, b, g, r); return;
    case 3: RGB2GrayInPhotoShop(out, b, g, r); return;
    case 4: rgb2GrayGammaCorrection(out, b, g, r); return;
    case 5: rgb2GrayLuminance(out, b, g, r); return;
    case 6: rgb2GrayHQLuminance(out, b, g, r); return;
    case 7: rgb2GrayChanelBlue(out, b, g, r); return;
    case 8: rgb2GrayChanelRed(out, b, g, r); return;
    case 9: rgb2GrayChanelGreen(out, b, g, r); return;
    case 10: *out = std::max({b, g, r}); return;
    case 11: *out = std::min({b, g, r}); return;
    case 12: *out = luma709(b, g, r); return;
    case 13: *out = (b == 0 && g == 0 && r == 0) ? 0 : 255; return;
    default: RGB2GrayTypical(out, b, g, r); return;
  }
}

float lightness(int32_t first, int32_t second, int32_t third) {
  const double qb = static_cast<float>(first) / 425.0f;
  const double qg = static_cast<float>(second) / 170.0f;
  const double qr = static_cast<float>(static_cast<uint8_t>(third)) / 255.0f;
  const double sum = std::pow(qb, static_cast<double>(kGamma)) +
                     (std::pow(qg, static_cast<double>(kGamma)) + std::pow(qr, static_cast<double>(kGamma)));
  return static_cast<float>(static_cast<double>(k) * std::pow(sum, static_cast<double>(kInverseGamma)));
}

double MyPow(double base, double power) { return std::pow(base, power); }
