#include "image/error_diffusion.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "diag/log.h"
#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/gray.h"
#include "image/otsu.h"
#include "image/picture_size.h"
#include "image/uniform_bytes.h"

namespace {

// The four kernels, their taps fixed at compile time. The tap order is the
// order in which a pixel hands its error on.
struct FloydSteinbergTaps {
  static constexpr DiffusionTap taps[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
  static constexpr int32_t divisor = 16;
};
struct BurkesTaps {
  static constexpr DiffusionTap taps[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4},
                                          {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
  static constexpr int32_t divisor = 32;
};
struct SierraTaps {
  static constexpr DiffusionTap taps[] = {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                                          {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
  static constexpr int32_t divisor = 32;
};
struct StuckiTaps {
  static constexpr DiffusionTap taps[] = {{1, 0, 8}, {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                                          {2, 1, 2}, {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
  static constexpr int32_t divisor = 42;
};

constexpr bool isPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

constexpr DiffusionReach reachOf(const DiffusionTap* taps, int32_t count) {
  DiffusionReach reach{0, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    if (-taps[i].dx > reach.left) reach.left = -taps[i].dx;
    if (taps[i].dx > reach.right) reach.right = taps[i].dx;
    if (taps[i].dy > reach.below) reach.below = taps[i].dy;
  }
  return reach;
}

// What the compiler may know about a kernel K.
template <typename K>
struct Fixed {
  static constexpr int32_t count = static_cast<int32_t>(std::size(K::taps));
  static constexpr DiffusionReach reach = reachOf(K::taps, count);
  static constexpr bool weightsArePowersOfTwo = [] {
    for (const DiffusionTap& t : K::taps)
      if (!isPowerOfTwo(t.weight)) return false;
    return true;
  }();
  // The white paper tail (see diffusePageInto): the part of its weights a
  // dot of a window row can still receive from dots not yet visited, the
  // gain 1 / (1 - that), and a generous bound on what rounding the shares
  // into float adds to a dot per row (one rounding of at most 2^-17 near
  // 255 per tap; 2^-16 is used).
  static_assert(
      [] {
        int32_t all = 0;
        for (const DiffusionTap& t : K::taps) all += t.weight;
        return all == K::divisor;
      }(),
      "a dot hands on its whole error");
  static constexpr double tailGain = [] {
    int32_t open = 0;
    for (const DiffusionTap& t : K::taps)
      if (t.dy <= reach.below - 1) open += t.weight;
    return 1.0 / (1.0 - static_cast<double>(open) / K::divisor);
  }();
  static constexpr double roundingPerRow = count / 65536.0;
  // Small positive weights keep e x weight exact in double (see diffuseRow).
  static_assert([] {
    for (const DiffusionTap& t : K::taps)
      if (t.weight < 1 || t.weight > 64) return false;
    return true;
  }());
};

// The rows a pixel of row y can reach: rows[d] is row y + d.
constexpr int32_t kMaxBelow = 2;
using RowWindow = float * [kMaxBelow + 1];

// Visits row 0 of `rows` (width values): each value becomes level 0 or 255
// against `cut`, written to levels[x] as a byte when kBytes and back as a
// float when kFloats; inside the kernel's window (rowPasses and the columns
// it allows) its error e goes to each tap's neighbour as
//   neighbour = float(double(neighbour) + double(e) x weight / divisor x factor).
// The share is computed in fewer steps where that gives the same double:
// with a power-of-two divisor, e x (weight / divisor) is one multiply by an
// exact constant, and the product is exact (e has 24 significant bits, a
// weight of at most 64 adds 6, a power of two only moves the exponent), as
// e x weight / divisor is. With powers of two as weights, e / divisor x
// weight equals e x weight / divisor (scaling by a power of two is exact;
// the values stay far from overflow and underflow), so one division serves
// every tap. A factor of 1 is left out (x x 1 = x).
template <typename K, bool kUnitFactor, bool kBytes, bool kFloats>
void diffuseRow(const RowWindow& rows, int32_t width, bool rowPasses, float cut, double factor, uint8_t* levels) {
  constexpr DiffusionReach reach = Fixed<K>::reach;
  static_assert(reach.below <= kMaxBelow, "the window holds the rows a kernel reaches");
  float* const here = rows[0];
  const int32_t lastPassing = width - 1 - reach.right;
  for (int32_t x = 0; x < width; ++x) {
    const float value = here[x];
    const bool white = value > cut;
    const float level = white ? 255.0f : 0.0f;
    if constexpr (kFloats) here[x] = level;
    if constexpr (kBytes) levels[x] = white ? 255 : 0;
    if (!rowPasses || x < reach.left || x > lastPassing) continue;
    const float error = value - level;
    // A zero error adds a zero share to every neighbour, which changes at
    // most the sign of a zero value; no comparison or output can tell, so
    // the updates are skipped (most dots of a receipt are pure white).
    if (error == 0.0f) continue;
    const double e = error;
    [[maybe_unused]] double perWeight = 0.0;
    if constexpr (!isPowerOfTwo(K::divisor) && Fixed<K>::weightsArePowersOfTwo) perWeight = e / K::divisor;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            constexpr DiffusionTap tap = K::taps[I];
            double share;
            if constexpr (isPowerOfTwo(K::divisor))
              share = e * (static_cast<double>(tap.weight) / K::divisor);
            else if constexpr (Fixed<K>::weightsArePowersOfTwo)
              share = perWeight * tap.weight;
            else
              share = (e * tap.weight) / K::divisor;
            if constexpr (!kUnitFactor) share = share * factor;
            float* target = rows[tap.dy] + x + tap.dx;
            *target = static_cast<float>(static_cast<double>(*target) + share);
          }(),
          ...);
    }
    (std::make_index_sequence<Fixed<K>::count>{});
  }
}

template <typename K, bool kBytes, bool kFloats>
void diffuseRowWithFactor(const RowWindow& rows, int32_t width, bool rowPasses, float cut, double factor,
                          uint8_t* levels) {
  if (factor == 1.0)
    diffuseRow<K, true, kBytes, kFloats>(rows, width, rowPasses, cut, factor, levels);
  else
    diffuseRow<K, false, kBytes, kFloats>(rows, width, rowPasses, cut, factor, levels);
}

// The whole diffusion over a full picture of values (DiffuseErrors).
template <typename K>
void diffusePicture(float* values, int32_t width, int32_t height, float cut, double factor) {
  constexpr int32_t below = Fixed<K>::reach.below;
  const int64_t lastPassingRow = static_cast<int64_t>(height) - 1 - below;
  for (int32_t y = 0; y < height; ++y) {
    RowWindow rows;
    for (int32_t d = 0; d <= kMaxBelow; ++d)
      rows[d] = values + static_cast<int64_t>(y + (y + d < height ? d : 0)) * width;
    diffuseRowWithFactor<K, false, true>(rows, width, y <= lastPassingRow, cut, factor, nullptr);
  }
}

// True when each of the n values is exactly 0 or 255 (black or white
// with no error carried into it). Compares in blocks of 64, stopping after
// the first block that holds any other value; each block is one simple
// loop the compiler turns into vector compares.
bool onlyBlackAndWhite(const float* values, int32_t n) {
  int32_t x = 0;
  for (; x + 64 <= n; x += 64) {
    int32_t other = 0;
    for (int32_t j = 0; j < 64; ++j) other |= (values[x + j] != 0.0f) & (values[x + j] != 255.0f);
    if (other != 0) return false;
  }
  int32_t other = 0;
  for (; x < n; ++x) other |= (values[x] != 0.0f) & (values[x] != 255.0f);
  return other == 0;
}

// The first row of the page's white paper tail: every row from it on has
// all bytes 255 and grays to 255 (height when the last row does not).
int64_t whiteTailStart(const uint8_t* picture, int32_t width, int32_t height, int32_t code) {
  const uint8_t white[3] = {255, 255, 255};
  uint8_t gray = 0;
  GrayRow(white, 1, code, GrayChannelOrder::Byte0First, &gray);
  int64_t tail = height;
  if (gray != 255) return tail;
  const int64_t stride = PagePictureStride(width);
  while (tail > 0 && AllBytesAre(picture + (tail - 1) * stride, 3 * static_cast<size_t>(width), 255)) --tail;
  return tail;
}

// The largest |value - 255| in `n` values.
float largestDeviationFromWhite(const float* values, int64_t n) {
  float largest = 0.0f;
  for (int64_t i = 0; i < n; ++i) {
    const float d = values[i] > 255.0f ? values[i] - 255.0f : 255.0f - values[i];
    if (d > largest) largest = d;
  }
  return largest;
}

// The diffusion of a page picture into DataBin through a window of
// below + 1 rows of values: row y + below is grayed in just before row y is
// visited, row y is packed as soon as it is visited.
//
// Below the last inked row the paper is white (255) and its values differ
// from 255 only by the errors handed down. A dot that stays white passes on
// value - 255 (exact in float this close to 255); the shares a dot receives
// have weights that sum to at most 1 (x |factor| <= 1). So when, at row y,
// every value of the window rows y .. y + below - 1 is within M of 255, no
// later dot strays further than
//   gain x (M + rounding x rows left),
// where gain = 1 / (1 - w) and w is the largest part of its weights a window
// row's dot can still receive from dots not yet visited (those rows already
// hold the rest), and rounding bounds what the float additions into one dot
// add per row. When that is closer to 255 than the cut, every later dot is
// white: the rest of the page is written as white rows at once.
template <typename K>
void diffusePageInto(const uint8_t* picture, int32_t width, int32_t height, int32_t code, float cut, double factor,
                     float* window, int32_t windowRows, uint8_t* levels, uint8_t* DataBin) {
  constexpr int32_t below = Fixed<K>::reach.below;
  const int64_t stride = PagePictureStride(width);
  const int64_t step = WitsStep(width);
  auto slot = [&](int64_t y) { return window + (y % windowRows) * static_cast<int64_t>(width); };
  auto load = [&](int64_t y) {
    GrayRow(picture + y * stride, width, code, GrayChannelOrder::Byte0First, levels);
    float* values = slot(y);
    for (int32_t x = 0; x < width; ++x) values[x] = static_cast<float>(levels[x]);
  };
  const int64_t tail = cut < 255.0f && std::fabs(factor) <= 1.0 ? whiteTailStart(picture, width, height, code) : height;
  for (int64_t y = 0; y < below && y < height; ++y) load(y);
  const int64_t lastPassingRow = static_cast<int64_t>(height) - 1 - below;
  for (int64_t y = 0; y < height; ++y) {
    if (y >= tail && y + below < height) {
      // Rows y .. y + below - 1 hold what earlier rows handed down; row
      // y + below is white paper not yet loaded.
      float largest = 0.0f;
      for (int32_t d = 0; d < below; ++d) {
        const float l = largestDeviationFromWhite(slot(y + d), width);
        if (l > largest) largest = l;
      }
      const double stray = Fixed<K>::tailGain * (largest + Fixed<K>::roundingPerRow * static_cast<double>(height - y));
      if (stray < 255.0 - cut) {
        std::memset(levels, 255, static_cast<size_t>(width));
        PackTwoLevelRow(levels, width, DataBin + y * step);
        for (int64_t r = y + 1; r < height; ++r)
          std::memcpy(DataBin + r * step, DataBin + y * step, static_cast<size_t>(step));
        return;
      }
    }
    if (y + below < height) load(y + below);
    RowWindow rows;
    for (int32_t d = 0; d <= kMaxBelow; ++d) rows[d] = slot(y + (y + d < height ? d : 0));
    // A row of black and white with no error carried into it (blank paper,
    // or text without gray edges), cut below 255, keeps each value as its
    // level and hands on only zero errors, which change nothing (see
    // diffuseRow): its levels are set at once.
    if (cut < 255.0f && onlyBlackAndWhite(rows[0], width)) {
      const float* values = rows[0];
      for (int32_t x = 0; x < width; ++x) levels[x] = values[x] > cut ? 255 : 0;
    } else {
      diffuseRowWithFactor<K, true, false>(rows, width, y <= lastPassingRow, cut, factor, levels);
    }
    PackTwoLevelRow(levels, width, DataBin + y * step);
  }
}

// Which of the four kernels a DiffusionKernel is (kNone: one built
// elsewhere, run by the general loop).
enum class KnownKernel { kNone, kFloydSteinberg, kBurkes, kSierra, kStucki };

template <typename Value>
void loadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code, Value* values) {
  if (width <= 0 || height <= 0) return;
  const int64_t stride = PagePictureStride(width);
  uint8_t gray[1024];
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = picture + y * stride;
    Value* out = values + static_cast<int64_t>(y) * width;
    for (int32_t x0 = 0; x0 < width; x0 += 1024) {
      const int32_t count = width - x0 < 1024 ? width - x0 : 1024;
      GrayRow(row + 3 * static_cast<int64_t>(x0), count, code, GrayChannelOrder::Byte0First, gray);
      for (int32_t i = 0; i < count; ++i) out[x0 + i] = static_cast<Value>(gray[i]);
    }
  }
}

template <typename Value>
void storeTwoLevelPicture(const Value* values, int32_t width, int32_t height, int32_t height0, uint8_t* grayData) {
  if (width <= 0) return;
  const int64_t pictureBytes = static_cast<int64_t>(width) * (height > 0 ? height : 0);
  for (int64_t i = 0; i < pictureBytes; ++i) grayData[i] = static_cast<uint8_t>(static_cast<int32_t>(values[i]));
  const int64_t blankBytes = static_cast<int64_t>(width) * (height0 > 0 ? height0 : 0);
  for (int64_t i = 0; i < blankBytes; ++i) grayData[pictureBytes + i] = 255;
}

// The former general loop, for kernels that are not one of the four.
void diffuseAnyKernel(float* values, int32_t width, int32_t height, const DiffusionKernel& kernel, float cut,
                      double factor) {
  constexpr int32_t kMaxTaps = 16;
  const DiffusionReach reach = KernelReach(kernel);
  const int32_t divisor = kernel.divisor;
  const bool exactReciprocal = isPowerOfTwo(divisor);
  const double reciprocal = 1.0 / divisor;
  int64_t offsets[kMaxTaps];
  double weights[kMaxTaps];
  const int32_t tapCount = kernel.tapCount < kMaxTaps ? kernel.tapCount : kMaxTaps;
  for (int32_t i = 0; i < tapCount; ++i) {
    offsets[i] = static_cast<int64_t>(kernel.taps[i].dy) * width + kernel.taps[i].dx;
    weights[i] = kernel.taps[i].weight;
  }
  const int64_t lastPassing = static_cast<int64_t>(width) - 1 - reach.right;
  const int64_t lastPassingRow = static_cast<int64_t>(height) - 1 - reach.below;
  for (int32_t y = 0; y < height; ++y) {
    float* row = values + static_cast<int64_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const float value = row[x];
      const float level = value > cut ? 255.0f : 0.0f;
      row[x] = level;
      if (y > lastPassingRow || x < reach.left || x > lastPassing) continue;
      const float error = value - level;
      if (error == 0.0f) continue;
      float* here = row + x;
      for (int32_t i = 0; i < tapCount; ++i) {
        const double scaled = static_cast<double>(error) * weights[i];
        const double share = (exactReciprocal ? scaled * reciprocal : scaled / divisor) * factor;
        here[offsets[i]] = static_cast<float>(static_cast<double>(here[offsets[i]]) + share);
      }
    }
  }
}

template <typename K>
constexpr DiffusionKernel kernelOf() {
  return DiffusionKernel{K::taps, Fixed<K>::count, K::divisor};
}

}  // namespace

const DiffusionKernel kFloydSteinbergKernel = kernelOf<FloydSteinbergTaps>();
const DiffusionKernel kBurkesKernel = kernelOf<BurkesTaps>();
const DiffusionKernel kSierraKernel = kernelOf<SierraTaps>();
const DiffusionKernel kStuckiKernel = kernelOf<StuckiTaps>();

namespace {

KnownKernel knownKernel(const DiffusionKernel& kernel) {
  if (kernel.taps == FloydSteinbergTaps::taps && kernel.tapCount == 4 && kernel.divisor == 16)
    return KnownKernel::kFloydSteinberg;
  if (kernel.taps == BurkesTaps::taps && kernel.tapCount == 7 && kernel.divisor == 32) return KnownKernel::kBurkes;
  if (kernel.taps == SierraTaps::taps && kernel.tapCount == 10 && kernel.divisor == 32) return KnownKernel::kSierra;
  if (kernel.taps == StuckiTaps::taps && kernel.tapCount == 12 && kernel.divisor == 42) return KnownKernel::kStucki;
  return KnownKernel::kNone;
}

}  // namespace

DiffusionReach KernelReach(const DiffusionKernel& kernel) { return reachOf(kernel.taps, kernel.tapCount); }

double DitherActionFactorOf(int32_t ditherAction) {
  double factor = ditherAction * 0.01;
  if (factor < 0.0) factor = 0.0;
  if (factor > 1.0) factor = 1.0;
  return factor;
}

void LoadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code, float* values) {
  loadGrayValues(width, height, picture, code, values);
}

void LoadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code, int32_t* values) {
  loadGrayValues(width, height, picture, code, values);
}

void DiffuseErrors(float* values, int32_t width, int32_t height, const DiffusionKernel& kernel, uint8_t threshold,
                   double factor) {
  if (width <= 0 || height <= 0) return;
  const float cut = static_cast<float>(threshold);
  switch (knownKernel(kernel)) {
    case KnownKernel::kFloydSteinberg: diffusePicture<FloydSteinbergTaps>(values, width, height, cut, factor); return;
    case KnownKernel::kBurkes: diffusePicture<BurkesTaps>(values, width, height, cut, factor); return;
    case KnownKernel::kSierra: diffusePicture<SierraTaps>(values, width, height, cut, factor); return;
    case KnownKernel::kStucki: diffusePicture<StuckiTaps>(values, width, height, cut, factor); return;
    case KnownKernel::kNone: diffuseAnyKernel(values, width, height, kernel, cut, factor); return;
  }
}

void StoreTwoLevelPicture(const float* values, int32_t width, int32_t height, int32_t height0, uint8_t* grayData) {
  storeTwoLevelPicture(values, width, height, height0, grayData);
}

void StoreTwoLevelPicture(const int32_t* values, int32_t width, int32_t height, int32_t height0, uint8_t* grayData) {
  storeTwoLevelPicture(values, width, height, height0, grayData);
}

bool RunErrorDiffusionWith(const ErrorDiffusionMethod& method, double factor, int32_t width, int32_t height,
                           int32_t height0, const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size) {
  const int64_t rows = static_cast<int64_t>(height) + height0;
  const bool toScheduler = method.schedulerLog;
  if (toScheduler)
    logLine("DEBUG: actualHeight = %d,height = %d,height0 = %d.\n", static_cast<int32_t>(rows), height, height0);
  if (picture == nullptr) {
    *size = 0;
    if (toScheduler) logLine("DEBUG: TrueCollorBitData==NULL.\n");
    return false;
  }

  auto allocationFailed = [&]() {
    if (toScheduler)
      logLine("DEBUG: %s DibPixcel==NULL\r\n", method.name);
    else
      TraceLog("%s DibPixcel==NULL\r\n", method.name);
    *size = 0;
    return false;
  };

  // The values live in a window of rows; the sizes are checked as if the
  // whole picture of values and the two-level picture were allocated.
  const KnownKernel known = knownKernel(*method.kernel);
  const int32_t reachRows = KernelReach(*method.kernel).below + 1;
  const int32_t windowRows = known == KnownKernel::kNone || height < reachRows ? height : reachRows;
  size_t valueBytes = 0;
  size_t windowBytes = 0;
  float* window = nullptr;
  if (workPictureBytes(width, height, sizeof(float), &valueBytes) &&
      workPictureBytes(width, windowRows, sizeof(float), &windowBytes))
    window = static_cast<float*>(std::malloc(windowBytes > 0 ? windowBytes : 1));
  const int32_t pixelCount = static_cast<int32_t>(static_cast<int64_t>(width) * height);
  if (toScheduler) logLine("DEBUG: DibPixcel = %d,width = %d,height = %d.\n", pixelCount, width, height);
  if (window == nullptr) return allocationFailed();

  // Blank rows below a negative or overflowing row count cannot be laid out.
  size_t twoLevelBytes = 0;
  uint8_t* levels = nullptr;
  if (height >= 0 && height0 >= 0 && rows <= INT32_MAX && workPictureBytes(width, rows, 1, &twoLevelBytes))
    levels =
        static_cast<uint8_t*>(std::malloc(known == KnownKernel::kNone ? (twoLevelBytes ? twoLevelBytes : 1)
                                                                      : static_cast<size_t>(width > 0 ? width : 1)));
  if (toScheduler)
    logLine("DEBUG: DibPixcelInt = %d,width = %d,actualWidth = %d,height = %d.actualHeight = %d.\n", pixelCount, width,
            width, height, static_cast<int32_t>(rows));
  if (levels == nullptr) {
    std::free(window);
    return allocationFailed();
  }

  const uint8_t threshold = method.fixedThreshold >= 0 ? static_cast<uint8_t>(method.fixedThreshold)
                                                       : MonochromeConvertOtsu(width, height, picture, code);
  if (method.thresholdLine != nullptr) logLine(method.thresholdLine, threshold);

  bool packed = false;
  if (known == KnownKernel::kNone) {
    LoadGrayValues(width, height, picture, code, window);
    DiffuseErrors(window, width, height, *method.kernel, threshold, factor);
    StoreTwoLevelPicture(window, width, height, height0, levels);
    packed = CreatDataBin(levels, width, static_cast<int32_t>(rows), DataBin, size);
  } else if (PackingAccepted(width, static_cast<int32_t>(rows), DataBin, size)) {
    const float cut = static_cast<float>(threshold);
    if (width > 0) {
      switch (known) {
        case KnownKernel::kFloydSteinberg:
          diffusePageInto<FloydSteinbergTaps>(picture, width, height, code, cut, factor, window, windowRows, levels,
                                              DataBin);
          break;
        case KnownKernel::kBurkes:
          diffusePageInto<BurkesTaps>(picture, width, height, code, cut, factor, window, windowRows, levels, DataBin);
          break;
        case KnownKernel::kSierra:
          diffusePageInto<SierraTaps>(picture, width, height, code, cut, factor, window, windowRows, levels, DataBin);
          break;
        case KnownKernel::kStucki:
          diffusePageInto<StuckiTaps>(picture, width, height, code, cut, factor, window, windowRows, levels, DataBin);
          break;
        case KnownKernel::kNone: break;
      }
      const int64_t step = WitsStep(width);
      std::memset(DataBin + step * height, 0xFF, static_cast<size_t>(step * height0));
    }
    PackingDone(width, static_cast<int32_t>(rows), size);
    packed = true;
  }

  const char* label = method.packingName;
  if (toScheduler) {
    logLine("DEBUG: %s:after CreatDataBin\r\n", label);
    if (packed)
      logLine("DEBUG: %s:CreatDataBin sucess DataBinSize==%d\r\n", label, *size);
    else
      logLine("DEBUG: %s:CreatDataBin failed \r\n", label);
    logLine("DEBUG: %s:after GrayData\r\n", label);
  } else {
    TraceLog("%s:after CreatDataBin\r\n", label);
    if (!packed) TraceLog("%s:CreatDataBin failed \r\n", label);
    TraceLog("%s:after GrayData\r\n", label);
  }

  std::free(window);
  std::free(levels);
  return packed;
}

const ErrorDiffusionMethod kFloydSteinberg7351Method{"ErrorDiffusionFloydSteinberg7351",
                                                     "ErrorDiffusionFloydStein7351",
                                                     &kFloydSteinbergKernel,
                                                     -1,
                                                     "DEBUG: threshhold = %d.\n",
                                                     true};
const ErrorDiffusionMethod kBurkesMethod{"ErrorDiffusionBurkes",
                                         "ErrorDiffusionBurkes",
                                         &kBurkesKernel,
                                         137,
                                         "DEBUG: ErrorDiffusionBurkes:threshhold = %d.\n",
                                         false};
const ErrorDiffusionMethod kSierraMethod{
    "ErrorDiffusionSierra", "ErrorDiffusionSierra", &kSierraKernel, -1, nullptr, false};
const ErrorDiffusionMethod kStuckiMethod{
    "ErrorDiffusionStucki", "ErrorDiffusionStucki", &kStuckiKernel, -1, nullptr, false};
