// Each binarizer the filter's Imagealgorithm codes select, and tone +
// offset + red/blue swap, side by side with a plain implementation of the
// same kernel written here: plain loops over whole-page buffers, the same
// arithmetic, the same output (checked before timing). Pages: a 576 x 4000
// photo and a 576 x 4000 receipt (white paper, black text), 120 blank rows.
//
//   binarizer_plain_bench --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// Counters: MPix = megapixels per second. With --peak instead, every
// binarizer runs once in its own child process on a 576 x 4000 and a
// 576 x 65535 photo page and the growth of the child's peak resident size
// during the call is printed (the binarizer's own extra memory).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/bitmap_pack.h"
#include "image/error_diffusion.h"
#include "image/offset.h"
#include "image/ordered_dither.h"
#include "image/otsu.h"
#include "image/threshold.h"
#include "image/tone.h"
#include "printer/image_settings.h"

namespace {

constexpr int32_t kWidth = 576;
constexpr int32_t kHeight = 4000;
constexpr int32_t kBlankRows = 120;
constexpr int32_t kCode = 12;
constexpr int32_t kManual = 0;  // no Threshold option: Otsu searches, Threshold cuts at 0

// Row size of a 24-bit page, padded up to 4 bytes. 576 dots give 1728, exactly 3 x 576, so the
// calls below that pass 3 * width as the stride agree with it; 577 dots would give 1732 against
// 1731 and break that match.
int64_t strideOf(int32_t w) { return (static_cast<int64_t>(w) * 24 + 31) / 32 * 4; }
// The one-bit counterpart: 576 dots pack into 72 bytes, again a multiple of 4.
int32_t stepOf(int32_t w) { return (w + 31) / 32 * 4; }

struct Page {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

// Sky-to-ground shading, a bright disc, hills and sensor noise.
Page makePhoto(int32_t width, int32_t height) {
  Page page{width, height, std::vector<uint8_t>(static_cast<size_t>(strideOf(width) * height), 0)};
  // The fixed seed, and taking the raw generator output modulo 17 instead of a library
  // distribution, gives the same noise on every run.
  std::mt19937 random(576);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // v restarts every 4000 rows, so the 65535-row page repeats the scene instead of stretching
      // it; only the noise runs on.
      const double u = double(x) / width, v = double(y % 4000) / 4000;
      const double hill = 0.55 + 0.08 * std::sin(u * 11.0) + 0.04 * std::sin(u * 37.0 + v * 90.0);
      // The factor 7 is close to 4000 / 576, which keeps the disc round on paper: a radius of 0.1
      // is about 57 dots across and 57 rows down.
      const double dx = u - 0.7, dy = (v - 0.15) * 7.0;
      double r = 120 + 120 * v, g = 160 + 80 * v, b = 235;
      if (dx * dx + dy * dy < 0.01) r = 255, g = 240, b = 190;
      if (v > hill) r = 60 + 90 * (v - hill), g = 110 + 60 * std::sin(u * 20.0), b = 50;
      const int noise = static_cast<int>(random() % 17) - 8;
      uint8_t* p = &page.bytes[static_cast<size_t>(y * strideOf(width) + 3 * x)];
      // Bytes are stored blue, green, red. The clamp has to come before the cast: the disc's red
      // of 255 plus noise of 8 is 263, which does not fit a byte.
      p[0] = static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, b + noise)));
      p[1] = static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, g + noise)));
      p[2] = static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, r + noise)));
    }
  return page;
}

// White paper with lines of black glyph strokes and a ruled line per block.
Page makeReceipt(int32_t width, int32_t height) {
  Page page{width, height, std::vector<uint8_t>(static_cast<size_t>(strideOf(width) * height), 255)};
  for (int32_t y = 0; y < height; ++y) {
    // Text lines are 28 rows high and every twelfth one (line % 12 == 11) holds the ruled line
    // instead of glyphs.
    const int32_t line = y / 28, inLine = y % 28;
    for (int32_t x = 16; x < width - 16; ++x) {
      const int32_t glyph = x / 14, inGlyph = x % 14;
      // A glyph cell is 14 dots wide with ink in the first 10: two-dot stems at columns 0-1 and
      // 8-9, joined by bars at rows 6, 13 and 21. The modulo 9 term leaves about one cell in nine
      // empty, like spaces between words.
      const bool text = line % 12 != 11 && inLine >= 6 && inLine < 22 && inGlyph < 10 && (glyph * 7 + line) % 9 != 0 &&
                        ((inGlyph < 2 || inGlyph > 7) || inLine == 6 || inLine == 13 || inLine == 21);
      const bool rule = line % 12 == 11 && inLine == 14;
      if (text || rule) std::memset(&page.bytes[static_cast<size_t>(y * strideOf(width) + 3 * x)], 0, 3);
    }
  }
  return page;
}

// Both pages are built on the first call and then shared read-only. The runners call this before
// their timed loop, so building them is never measured, and code that works in place must copy the
// bytes first.
const Page& pageFor(int kind) {
  static const Page photo = makePhoto(kWidth, kHeight);
  static const Page receipt = makeReceipt(kWidth, kHeight);
  return kind == 0 ? photo : receipt;
}

// ---------------------------------------------------------------------------
// Plain kernels.

uint8_t plainGray(const uint8_t* p, int first) {
  // `first` is the index of the byte weighted as blue. For bytes {235, 160, 120}, 0 gives gray 157
  // and 2 gives 173, so the callers' choice changes the output.
  const float fr = p[2 - first], fg = p[1], fb = p[first];
  // The brackets and the single-precision constants fix the rounding order; regrouping the sum
  // could move a gray by one and fail the comparison with the project's output. Adding 0.5 before
  // the truncating cast rounds to nearest.
  const float sum = ((0.2126f * fr + 0.7152f * fg) + 0.0722f * fb) + 0.5f;
  return static_cast<uint8_t>(static_cast<int>(sum));
}

// The plane has no row padding, so later code indexes it with y * width and not with strideOf.
std::vector<uint8_t> plainGrayPlane(const Page& page, int first) {
  std::vector<uint8_t> gray(static_cast<size_t>(page.width) * page.height);
  for (int32_t y = 0; y < page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x)
      gray[static_cast<size_t>(y) * page.width + x] = plainGray(&page.bytes[y * strideOf(page.width) + 3 * x], first);
  return gray;
}

// Two-level plane (0 black, else white) into packed rows, blank rows white.
void plainPack(const uint8_t* levels, int32_t width, int32_t height, int32_t blank, uint8_t* out) {
  const int32_t step = stepOf(width);
  // All bits start as 1, which is white, so the padding bits and the blank rows after the picture
  // need no further work. Black dots clear their bit, leftmost dot in the top bit: x = 10 clears
  // 0x20 in byte 1.
  std::memset(out, 0xFF, static_cast<size_t>(step) * (height + blank));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (levels[static_cast<size_t>(y) * width + x] == 0)
        out[y * step + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

uint8_t plainSingleOtsu(const std::vector<uint8_t>& gray) {
  int32_t hist[256] = {};
  for (uint8_t g : gray) ++hist[g];
  bool mid = false;
  for (int k = 1; k <= 254; ++k) mid = mid || hist[k] > 0;
  // A page with only grays 0 and 255 skips the search. The receipt page is such a page, so its
  // Otsu timing covers the histogram and the cut but not the 256 x 256 loop.
  if (!mid) return 128;
  float p[256];
  for (int k = 0; k < 256; ++k) p[k] = static_cast<float>(hist[k]) / static_cast<float>(gray.size());
  float best = 0.0f;
  int chosen = 0;
  // Tries every cut and sums both classes afresh each time. The lower class includes t itself, in
  // line with the later test g > t for white.
  for (int t = 0; t < 256; ++t) {
    float w0 = 0, u0 = 0, w1 = 0, u1 = 0;
    for (int k = 0; k < 256; ++k) {
      if (k <= t) {
        w0 += p[k];
        u0 += static_cast<float>(k) * p[k];
      } else {
        w1 += p[k];
        u1 += static_cast<float>(k) * p[k];
      }
    }
    // With an empty class this divides 0 by 0, and the resulting NaN makes the comparison below
    // false, so such a cut is never chosen. A guard is not needed, but compiling with fast-math
    // assumptions would remove this protection.
    const float uT = u0 + u1, d0 = u0 / w0 - uT, d1 = u1 / w1 - uT;
    const float variance = (w0 * d0) * d0 + (w1 * d1) * d1;
    if (variance > best) best = variance, chosen = t;
  }
  return static_cast<uint8_t>(chosen);
}

// Finds the cut in one pass with running sums in double precision. It is a separate search from
// plainSingleOtsu: the arithmetic differs, and there is no early exit for two-level pages.
uint8_t plainDoubleOtsu(const std::vector<uint8_t>& gray) {
  int64_t hist[256] = {};
  for (uint8_t g : gray) ++hist[g];
  const int64_t n = static_cast<int64_t>(gray.size());
  double total = 0;
  for (int k = 0; k < 256; ++k) total += static_cast<double>(k) * hist[k];
  int64_t wB = 0;
  double sB = 0, best = 0;
  int chosen = 0;
  for (int t = 0; t < 256; ++t) {
    wB += hist[t];
    // Skipping the sum below loses nothing: while the lower class is empty hist[t] is 0, and once
    // the upper class is empty no later cut gets scored.
    if (wB == 0 || n - wB == 0) continue;
    sB += static_cast<double>(t) * hist[t];
    const double mB = sB / wB, mF = (total - sB) / (n - wB);
    const double score = ((static_cast<double>(wB) * static_cast<double>(n - wB)) * (mB - mF)) * (mB - mF);
    // The strict comparison keeps the lowest of equal cuts. With half the dots at 50 and half at
    // 200, every t from 50 to 199 scores the same and 50 is returned.
    if (score > best) best = score, chosen = t;
  }
  return static_cast<uint8_t>(chosen);
}

bool plainOtsu(const Page& page, uint8_t* out) {
  std::vector<uint8_t> gray = plainGrayPlane(page, 0);
  const uint8_t t = plainSingleOtsu(gray);
  for (uint8_t& g : gray) g = g > t ? 255 : 0;
  plainPack(gray.data(), page.width, page.height, kBlankRows, out);
  return true;
}

bool plainThreshold(const Page& page, uint8_t* out) {
  // Index 2 weights the first byte as red, the reverse of the other kernels here, to follow the
  // arithmetic of the project's threshold.
  std::vector<uint8_t> gray = plainGrayPlane(page, 2);
  const uint8_t t = static_cast<uint8_t>(kManual);
  // With the cut at 0 only gray 0 prints black; gray 1 is already white.
  for (uint8_t& g : gray) g = g > t ? 255 : 0;
  plainPack(gray.data(), page.width, page.height, kBlankRows, out);
  return true;
}

template <int N>
bool plainBayer(const int32_t (&pattern)[N][N], const Page& page, uint8_t* out) {
  std::vector<uint8_t> gray = plainGrayPlane(page, 0);
  for (int32_t y = 0; y < page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x) {
      uint8_t& g = gray[static_cast<size_t>(y) * page.width + x];
      // The column selects the first index of the pattern, so swapping the two would transpose the
      // matrix. Equality counts as white here, whereas the threshold kernels need a gray above the
      // cut.
      g = g >= pattern[x % N][y % N] ? 255 : 0;
    }
  plainPack(gray.data(), page.width, page.height, kBlankRows, out);
  return true;
}
bool plainBayer8(const Page& page, uint8_t* out) { return plainBayer(BAYER_PATTERN_8X8, page, out); }
bool plainBayer16(const Page& page, uint8_t* out) { return plainBayer(BAYER_PATTERN_16X16, page, out); }

// Error diffusion over a whole float page: each tap's share is
// double(e) x weight / divisor, added in double and rounded to float.
struct PlainTap {
  // Offset of the receiving dot from the current one, and the numerator of its share.
  int dx, dy, w;
};
template <size_t T>
bool plainDiffuse(const PlainTap (&taps)[T], int divisor, int fixedThreshold, const Page& page, uint8_t* out) {
  const std::vector<uint8_t> gray = plainGrayPlane(page, 0);
  // A negative fixedThreshold asks for the Otsu search, which sees the original grays, before any
  // error has been spread.
  const uint8_t t = fixedThreshold >= 0 ? static_cast<uint8_t>(fixedThreshold) : plainDoubleOtsu(gray);
  const int32_t w = page.width, h = page.height;
  std::vector<float> v(gray.begin(), gray.end());
  // The reach of the kernel to each side and downwards, taken from the taps themselves, decides
  // which border dots can spread error.
  int left = 0, right = 0, below = 0;
  for (const PlainTap& tap : taps)
    left = std::max(left, -tap.dx), right = std::max(right, tap.dx), below = std::max(below, tap.dy);
  std::vector<uint8_t> levels(gray.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      float* here = &v[static_cast<size_t>(y) * w + x];
      const float value = *here;
      const float level = value > t ? 255.0f : 0.0f;
      levels[static_cast<size_t>(y) * w + x] = value > t ? 255 : 0;
      // A dot that cannot serve every tap is still cut to black or white, but its whole error is
      // dropped. For kFs that means the first and last column and the last row; for kSierra two
      // columns each side and two rows. The test also keeps the tap pointers inside the plane.
      if (y + below >= h || x < left || x + right >= w) continue;
      const float e = value - level;
      if (e == 0.0f) continue;
      for (const PlainTap& tap : taps) {
        // The taps point only right or down, so dots already decided never change. Example for
        // Burkes: value 100 under cut 137 prints black, e is 100, and the right neighbour gains
        // 100 x 8 / 32 = 25. Sums are not clamped and may leave 0..255.
        float* n = here + static_cast<ptrdiff_t>(tap.dy) * w + tap.dx;
        *n = static_cast<float>(static_cast<double>(*n) + static_cast<double>(e) * tap.w / divisor);
      }
    }
  plainPack(levels.data(), w, h, kBlankRows, out);
  return true;
}
// In each table the weights add up to the divisor its wrapper passes (16, 32, 32 and 42), so an
// interior dot hands on its full error. Change a weight and its divisor together.
constexpr PlainTap kFs[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
constexpr PlainTap kBurkes[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
constexpr PlainTap kSierra[] = {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                                {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
constexpr PlainTap kStucki[] = {{1, 0, 8}, {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                                {2, 1, 2}, {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
bool plainFs(const Page& p, uint8_t* o) { return plainDiffuse(kFs, 16, -1, p, o); }
bool plainBurkes(const Page& p, uint8_t* o) { return plainDiffuse(kBurkes, 32, 137, p, o); }
bool plainSierra(const Page& p, uint8_t* o) { return plainDiffuse(kSierra, 32, -1, p, o); }
bool plainStucki(const Page& p, uint8_t* o) { return plainDiffuse(kStucki, 42, -1, p, o); }

// ---------------------------------------------------------------------------

bool projectThreshold(int32_t w, int32_t h, int32_t h0, const uint8_t* p, int32_t c, uint8_t* d, int32_t* s) {
  // Binds the manual threshold so that the function fits the Binarizer signature used in the
  // table; projectOtsu does the same.
  return ThresholdWith(kManual, w, h, h0, p, c, d, s);
}
bool projectOtsu(int32_t w, int32_t h, int32_t h0, const uint8_t* p, int32_t c, uint8_t* d, int32_t* s) {
  return TrueCollorBitToOnebitWith(kManual, w, h, h0, p, c, d, s);
}

// Pairs a project binarizer with the plain kernel that must reproduce its output byte for byte.
struct Method {
  const char* name;
  Binarizer project;
  bool (*plain)(const Page&, uint8_t*);
};
const Method kMethods[] = {
    {"0_otsu", projectOtsu, plainOtsu},
    {"2_bayer8", makeDitherBayer8, plainBayer8},
    {"3_bayer16", makeDitherBayer16, plainBayer16},
    {"7_floyd_steinberg", ErrorDiffusionFloydSteinberg7351, plainFs},
    {"8_burkes", ErrorDiffusionBurkes, plainBurkes},
    {"9_sierra", ErrorDiffusionSierra, plainSierra},
    {"11_stucki", ErrorDiffusionStucki, plainStucki},
    {"10_threshold", projectThreshold, plainThreshold},
};

// Covers picture and blank rows: 72 x 4120 = 296,640 bytes for the standard page. Both sides of
// the comparison must use this size.
int32_t dataBinSize(const Page& p) { return stepOf(p.width) * (p.height + kBlankRows); }

void setRate(benchmark::State& state, const Page& p) {
  // One iteration is 2.304 megapixels; the flag multiplies by the iteration count and divides by
  // the elapsed time, so 10 ms per page reads as 230.4.
  state.counters["MPix"] =
      benchmark::Counter(double(p.width) * p.height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void runProject(benchmark::State& state, const Method& m, int kind) {
  const Page& p = pageFor(kind);
  std::vector<uint8_t> out(static_cast<size_t>(dataBinSize(p)));
  for (auto _ : state) {
    // Passed by non-const pointer, so it is set anew for each call.
    int32_t size = dataBinSize(p);
    if (!m.project(p.width, p.height, kBlankRows, p.bytes.data(), kCode, out.data(), &size))
      state.SkipWithError("binarizer failed");
    benchmark::DoNotOptimize(out.data());
  }
  setRate(state, p);
}

void runPlain(benchmark::State& state, const Method& m, int kind) {
  const Page& p = pageFor(kind);
  std::vector<uint8_t> out(static_cast<size_t>(dataBinSize(p))), check(out.size());
  int32_t size = dataBinSize(p);
  m.project(p.width, p.height, kBlankRows, p.bytes.data(), kCode, check.data(), &size);
  m.plain(p, out.data());
  // Compares the whole buffers, blank rows and padding bits included, so a timing is reported only
  // for kernels that do the same work.
  if (out != check) {
    state.SkipWithError("the plain kernel's output differs from the project's");
    return;
  }
  for (auto _ : state) {
    m.plain(p, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  setRate(state, p);
}

// Tone (brightness 10, contrast 20), offset (24 dots right, 24 rows up) and
// the red/blue swap, in place, repeated on the same page (their cost does
// not depend on the bytes).
void plainToneOffsetSwap(uint8_t* pixels, int32_t w, int32_t h) {
  unsigned char table[256];
  const float c = 20 / 100.0f, s = 1.0f / (1.0f - c);
  for (int i = 0; i < 256; ++i) {
    // Brightness first, then contrast around 127.5 with a slope of 1.25: byte 100 becomes 110,
    // then 105.625, stored as 105.
    const int b = std::min(255, std::max(0, i + 10));
    const float j = (static_cast<float>(b) - 127.5f) * s + 127.5f;
    table[i] = static_cast<unsigned char>(!(j > 0.0f) ? 0 : j > 255.0f ? 255 : static_cast<int>(j));
  }
  const int64_t stride = strideOf(w);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < 3 * w; ++i) pixels[y * stride + i] = table[pixels[y * stride + i]];
  // Rows must go from the top down: each one reads the row 24 below, which is still unmoved at
  // that point. The last 24 rows have no source and turn white, as do the first 72 bytes (24 dots)
  // of the others.
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = pixels + y * stride;
    if (y + 24 < h) {
      std::memmove(row + 72, pixels + (y + 24) * stride, static_cast<size_t>(3 * (w - 24)));
      std::memset(row, 255, 72);
    } else {
      std::memset(row, 255, static_cast<size_t>(3 * w));
    }
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) std::swap(pixels[y * stride + 3 * x], pixels[y * stride + 3 * x + 2]);
}

// Tone alone with any brightness b and contrast c: the table of the
// curve in single precision, then one look-up per byte.
void plainTone(uint8_t* pixels, int32_t w, int32_t h, int b, int c) {
  unsigned char table[256];
  const float cf = c / 100.0f;
  for (int i = 0; i < 256; ++i) {
    // The order of the steps depends on the sign of the contrast. Positive: brightness, clamp,
    // then the curve, so {20, 30} maps 100 to 120 and then to 116. Zero or negative: the curve,
    // truncated, then brightness, so {-20, -30} maps 100 to 108 and then to 88.
    if (c > 0) {
      const int bright = std::min(255, std::max(0, i + b));
      // At 100 the slope's divisor would be zero, so the curve becomes a plain step at 127.
      if (c >= 100) {
        table[i] = bright > 127 ? 255 : 0;
        continue;
      }
      const float j = (static_cast<float>(bright) - 127.5f) * (1.0f / (1.0f - cf)) + 127.5f;
      table[i] = static_cast<unsigned char>(!(j > 0.0f) ? 0 : j > 255.0f ? 255 : static_cast<int>(j));
    } else {
      const float v = (static_cast<float>(i) - 127.5f) * (1.0f + cf) + 127.5f;
      const int t = !(v > 0.0f) ? 0 : v > 255.0f ? 255 : static_cast<int>(v);
      table[i] = static_cast<unsigned char>(std::min(255, std::max(0, t + b)));
    }
  }
  const int64_t stride = strideOf(w);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < 3 * w; ++i) pixels[y * stride + i] = table[pixels[y * stride + i]];
}

// Tone settings of the tone-only cases: brightness and contrast.
struct ToneSetting {
  int brightness, contrast;
};
// One pair with positive and one with negative contrast, so both branches of plainTone get checked
// and timed.
constexpr ToneSetting kToneSettings[] = {{20, 30}, {-20, -30}};

// The page is restored from a copy before each call (outside the timed
// region): repeated in place, the curve would drive every byte to a few
// values.
void runToneOnly(benchmark::State& state, bool plain, int kind, ToneSetting t) {
  const Page& p = pageFor(kind);
  std::vector<uint8_t> a = p.bytes, b = p.bytes;
  f_BrightContrastPS(a.data(), p.width, p.height, 3 * p.width, t.brightness, t.contrast);
  plainTone(b.data(), p.width, p.height, t.brightness, t.contrast);
  if (a != b) {
    state.SkipWithError("the plain tone differs from the project's");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(a.data(), p.bytes.data(), a.size());
    state.ResumeTiming();
    if (plain)
      plainTone(a.data(), p.width, p.height, t.brightness, t.contrast);
    else
      f_BrightContrastPS(a.data(), p.width, p.height, 3 * p.width, t.brightness, t.contrast);
    benchmark::DoNotOptimize(a.data());
  }
  setRate(state, p);
}

void projectToneOffsetSwap(uint8_t* pixels, int32_t w, int32_t h) {
  f_BrightContrastPS(pixels, w, h, 3 * w, 10, 20);
  f_XYOfffset(pixels, w, h, 3 * w, 24, 24);
  TrueCollorRGBToBGR(w, h, pixels);
}

void runTone(benchmark::State& state, bool plain, int kind) {
  const Page& p = pageFor(kind);
  std::vector<uint8_t> a = p.bytes, b = p.bytes;
  // The loop below goes on with this already processed copy. Each call moves the picture 24 dots
  // right, so after 24 calls it has left the 576-dot page and only white remains.
  projectToneOffsetSwap(a.data(), p.width, p.height);
  plainToneOffsetSwap(b.data(), p.width, p.height);
  if (a != b) {
    state.SkipWithError("the plain tone, offset and swap differ from the project's");
    return;
  }
  for (auto _ : state) {
    if (plain)
      plainToneOffsetSwap(a.data(), p.width, p.height);
    else
      projectToneOffsetSwap(a.data(), p.width, p.height);
    benchmark::DoNotOptimize(a.data());
  }
  setRate(state, p);
}

// Indexed by the same kind that pageFor takes.
const char* kKinds[] = {"photo", "receipt"};

void registerAll() {
  for (int kind = 0; kind < 2; ++kind) {
    for (const Method& m : kMethods) {
      const std::string base = std::string(m.name) + "/" + kKinds[kind];
      // The lambda runs after registerAll has returned. Holding m by reference works because
      // kMethods has static storage; kind is a loop variable and must be captured by value.
      benchmark::RegisterBenchmark((base + "/project").c_str(), [&m, kind](benchmark::State& s) {
        runProject(s, m, kind);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((base + "/plain").c_str(), [&m, kind](benchmark::State& s) {
        runPlain(s, m, kind);
      })->Unit(benchmark::kMillisecond);
    }
    for (const ToneSetting& t : kToneSettings) {
      const std::string tone =
          "tone_b" + std::to_string(t.brightness) + "_c" + std::to_string(t.contrast) + "/" + kKinds[kind];
      benchmark::RegisterBenchmark((tone + "/project").c_str(), [kind, t](benchmark::State& s) {
        runToneOnly(s, false, kind, t);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((tone + "/plain").c_str(), [kind, t](benchmark::State& s) {
        runToneOnly(s, true, kind, t);
      })->Unit(benchmark::kMillisecond);
    }
    const std::string base = std::string("tone_offset_swap/") + kKinds[kind];
    benchmark::RegisterBenchmark((base + "/project").c_str(), [kind](benchmark::State& s) {
      runTone(s, false, kind);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/plain").c_str(), [kind](benchmark::State& s) {
      runTone(s, true, kind);
    })->Unit(benchmark::kMillisecond);
  }
}

// Peak resident kilobytes of this process so far.
long peakKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

int measurePeaks() {
  std::printf("%-20s %8s %14s %14s\n", "method", "rows", "before_kB", "binarizer_kB");
  for (const int32_t height : {kHeight, 65535})
    for (const Method& m : kMethods) {
      // Without this flush the child would inherit any buffered text and print it a second time.
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        const Page p = makePhoto(kWidth, height);
        std::vector<uint8_t> out(static_cast<size_t>(dataBinSize(p)), 1);  // touched: counted before
        // Page and output buffer already exist here, so they are part of the baseline. The
        // difference shows only growth beyond the earlier peak.
        const long before = peakKb();
        int32_t size = dataBinSize(p);
        const bool ok = m.project(p.width, p.height, kBlankRows, p.bytes.data(), kCode, out.data(), &size);
        std::printf("%-20s %8d %14ld %14ld%s\n", m.name, height, before, peakKb() - before, ok ? "" : " FAILED");
        std::fflush(stdout);
        // _exit skips the parent's exit handlers and does not flush stdio, hence the explicit
        // flush before it.
        _exit(ok ? 0 : 1);
      }
      int status = 0;
      // Waiting here runs the children one at a time and keeps the table rows in order.
      waitpid(child, &status, 0);
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Recognized only as the first argument and handled before the benchmark library sees the
  // command line, so no benchmark is registered in this mode.
  if (argc > 1 && std::strcmp(argv[1], "--peak") == 0) return measurePeaks();
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
