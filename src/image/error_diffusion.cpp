#include "image/error_diffusion.h"

#include <cstdio>
#include <cstdlib>

#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/gray.h"
#include "image/otsu.h"
#include "printer/settings.h"

namespace {

const DiffusionTap kFloydSteinbergTaps[] = {
    {1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
const DiffusionTap kBurkesTaps[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
const DiffusionTap kSierraTaps[] = {
    {1, 0, 5}, {2, 0, 3},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
    {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}};
const DiffusionTap kStuckiTaps[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}};

template <size_t N>
constexpr DiffusionKernel kernelOf(const DiffusionTap (&taps)[N], int32_t divisor) {
  return DiffusionKernel{taps, static_cast<int32_t>(N), divisor};
}

constexpr int32_t kMaxTaps = 16;

template <typename Value>
void loadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code,
                    Value* values) {
  if (width <= 0 || height <= 0) return;
  const int64_t stride = PagePictureStride(width);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = picture + y * stride;
    Value* out = values + static_cast<int64_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t gray = 0;
      RGB2Gray(&gray, row[3 * x], row[3 * x + 1], row[3 * x + 2], code);
      out[x] = static_cast<Value>(gray);
    }
  }
}

template <typename Value>
void storeTwoLevelPicture(const Value* values, int32_t width, int32_t height, int32_t height0,
                          uint8_t* grayData) {
  if (width <= 0) return;
  const int64_t pictureBytes = static_cast<int64_t>(width) * (height > 0 ? height : 0);
  for (int64_t i = 0; i < pictureBytes; ++i)
    grayData[i] = static_cast<uint8_t>(static_cast<int32_t>(values[i]));
  const int64_t blankBytes = static_cast<int64_t>(width) * (height0 > 0 ? height0 : 0);
  for (int64_t i = 0; i < blankBytes; ++i) grayData[pictureBytes + i] = 255;
}

}  // namespace

const DiffusionKernel kFloydSteinbergKernel = kernelOf(kFloydSteinbergTaps, 16);
const DiffusionKernel kBurkesKernel = kernelOf(kBurkesTaps, 32);
const DiffusionKernel kSierraKernel = kernelOf(kSierraTaps, 32);
const DiffusionKernel kStuckiKernel = kernelOf(kStuckiTaps, 42);

DiffusionReach KernelReach(const DiffusionKernel& kernel) {
  DiffusionReach reach{0, 0, 0};
  for (int32_t i = 0; i < kernel.tapCount; ++i) {
    const DiffusionTap& tap = kernel.taps[i];
    if (-tap.dx > reach.left) reach.left = -tap.dx;
    if (tap.dx > reach.right) reach.right = tap.dx;
    if (tap.dy > reach.below) reach.below = tap.dy;
  }
  return reach;
}

double DitherActionFactor() {
  double factor = GetnDitherAction() * 0.01;
  if (factor < 0.0) factor = 0.0;
  if (factor > 1.0) factor = 1.0;
  return factor;
}

void* AllocateValueBuffer(int32_t width, int32_t height, size_t valueSize) {
  if (width < 0 || height < 0) return nullptr;
  size_t count = 0;
  size_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &count) ||
      count > static_cast<size_t>(INT32_MAX) || __builtin_mul_overflow(count, valueSize, &bytes))
    return nullptr;
  return std::malloc(bytes > 0 ? bytes : 1);
}

void LoadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code,
                    float* values) {
  loadGrayValues(width, height, picture, code, values);
}

void LoadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code,
                    int32_t* values) {
  loadGrayValues(width, height, picture, code, values);
}

void DiffuseErrors(float* values, int32_t width, int32_t height, const DiffusionKernel& kernel,
                   uint8_t threshold, double factor) {
  if (width <= 0 || height <= 0) return;
  const DiffusionReach reach = KernelReach(kernel);
  const float cut = static_cast<float>(threshold);
  // A power-of-two divisor is applied as its exact reciprocal, which gives
  // the same double as the division.
  const int32_t divisor = kernel.divisor;
  const bool exactReciprocal = divisor > 0 && (divisor & (divisor - 1)) == 0;
  const double reciprocal = 1.0 / divisor;
  int64_t offsets[kMaxTaps];
  double weights[kMaxTaps];
  const int32_t tapCount = kernel.tapCount < kMaxTaps ? kernel.tapCount : kMaxTaps;
  for (int32_t i = 0; i < tapCount; ++i) {
    offsets[i] = static_cast<int64_t>(kernel.taps[i].dy) * width + kernel.taps[i].dx;
    weights[i] = kernel.taps[i].weight;
  }
  const int64_t firstPassing = reach.left;
  const int64_t lastPassing = static_cast<int64_t>(width) - 1 - reach.right;
  const int64_t lastPassingRow = static_cast<int64_t>(height) - 1 - reach.below;

  for (int32_t y = 0; y < height; ++y) {
    float* row = values + static_cast<int64_t>(y) * width;
    const bool rowPasses = y <= lastPassingRow;
    for (int32_t x = 0; x < width; ++x) {
      const float value = row[x];
      const float level = value > cut ? 255.0f : 0.0f;
      row[x] = level;
      if (!rowPasses || x < firstPassing || x > lastPassing) continue;
      const float error = value - level;
      // A zero error adds a zero share to every neighbour, which changes at
      // most the sign of a zero value; no comparison or output can tell, so
      // the updates are skipped (most pixels of a page are pure white).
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

void StoreTwoLevelPicture(const float* values, int32_t width, int32_t height, int32_t height0,
                          uint8_t* grayData) {
  storeTwoLevelPicture(values, width, height, height0, grayData);
}

void StoreTwoLevelPicture(const int32_t* values, int32_t width, int32_t height, int32_t height0,
                          uint8_t* grayData) {
  storeTwoLevelPicture(values, width, height, height0, grayData);
}

bool RunErrorDiffusion(const ErrorDiffusionMethod& method, int32_t width, int32_t height,
                       int32_t height0, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                       int32_t* size) {
  const int64_t rows = static_cast<int64_t>(height) + height0;
  const bool toScheduler = method.schedulerLog;
  if (toScheduler)
    std::fprintf(stderr, "DEBUG: actualHeight = %d,height = %d,height0 = %d.\n",
                 static_cast<int32_t>(rows), height, height0);
  if (picture == nullptr) {
    *size = 0;
    if (toScheduler) std::fputs("DEBUG: TrueCollorBitData==NULL.\n", stderr);
    return false;
  }

  auto allocationFailed = [&]() {
    if (toScheduler)
      std::fprintf(stderr, "DEBUG: %s DibPixcel==NULL\r\n", method.name);
    else
      TraceLog("%s DibPixcel==NULL\r\n", method.name);
    *size = 0;
    return false;
  };

  float* values = static_cast<float*>(AllocateValueBuffer(width, height, sizeof(float)));
  const int32_t pixelCount = static_cast<int32_t>(static_cast<int64_t>(width) * height);
  if (toScheduler)
    std::fprintf(stderr, "DEBUG: DibPixcel = %d,width = %d,height = %d.\n", pixelCount, width,
                 height);
  if (values == nullptr) return allocationFailed();

  // Blank rows below a negative or overflowing row count cannot be laid out.
  uint8_t* grayData = nullptr;
  if (height >= 0 && height0 >= 0 && rows <= INT32_MAX) grayData = NewWorkPicture(width, rows);
  if (toScheduler)
    std::fprintf(stderr,
                 "DEBUG: DibPixcelInt = %d,width = %d,actualWidth = %d,height = %d.actualHeight = "
                 "%d.\n",
                 pixelCount, width, width, height, static_cast<int32_t>(rows));
  if (grayData == nullptr) {
    std::free(values);
    return allocationFailed();
  }

  const double factor = DitherActionFactor();
  LoadGrayValues(width, height, picture, code, values);
  const uint8_t threshold = method.fixedThreshold >= 0
                                ? static_cast<uint8_t>(method.fixedThreshold)
                                : MonochromeConvertOtsu(width, height, picture, code);
  if (method.thresholdLine != nullptr) std::fprintf(stderr, method.thresholdLine, threshold);

  DiffuseErrors(values, width, height, *method.kernel, threshold, factor);
  StoreTwoLevelPicture(values, width, height, height0, grayData);
  const bool packed = CreatDataBin(grayData, width, static_cast<int32_t>(rows), DataBin, size);

  const char* label = method.packingName;
  if (toScheduler) {
    std::fprintf(stderr, "DEBUG: %s:after CreatDataBin\r\n", label);
    if (packed)
      std::fprintf(stderr, "DEBUG: %s:CreatDataBin sucess DataBinSize==%d\r\n", label, *size);
    else
      std::fprintf(stderr, "DEBUG: %s:CreatDataBin failed \r\n", label);
    std::fprintf(stderr, "DEBUG: %s:after GrayData\r\n", label);
  } else {
    TraceLog("%s:after CreatDataBin\r\n", label);
    if (!packed) TraceLog("%s:CreatDataBin failed \r\n", label);
    TraceLog("%s:after GrayData\r\n", label);
  }

  std::free(values);
  FreeWorkPicture(grayData);
  return packed;
}

namespace {

const ErrorDiffusionMethod kFloydSteinberg7351Method{
    "ErrorDiffusionFloydSteinberg7351", "ErrorDiffusionFloydStein7351", &kFloydSteinbergKernel,
    -1, "DEBUG: threshhold = %d.\n", true};
const ErrorDiffusionMethod kBurkesMethod{"ErrorDiffusionBurkes", "ErrorDiffusionBurkes",
                                         &kBurkesKernel, 137,
                                         "DEBUG: ErrorDiffusionBurkes:threshhold = %d.\n", false};
const ErrorDiffusionMethod kSierraMethod{"ErrorDiffusionSierra", "ErrorDiffusionSierra",
                                         &kSierraKernel, -1, nullptr, false};
const ErrorDiffusionMethod kStuckiMethod{"ErrorDiffusionStucki", "ErrorDiffusionStucki",
                                         &kStuckiKernel, -1, nullptr, false};

}  // namespace

bool ErrorDiffusionFloydSteinberg7351(int32_t width, int32_t height, int32_t height0,
                                      const uint8_t* picture, int32_t code, uint8_t* DataBin,
                                      int32_t* size) {
  return RunErrorDiffusion(kFloydSteinberg7351Method, width, height, height0, picture, code,
                           DataBin, size);
}

bool ErrorDiffusionBurkes(int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                          int32_t code, uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusion(kBurkesMethod, width, height, height0, picture, code, DataBin, size);
}

bool ErrorDiffusionSierra(int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                          int32_t code, uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusion(kSierraMethod, width, height, height0, picture, code, DataBin, size);
}

bool ErrorDiffusionStucki(int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                          int32_t code, uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusion(kStuckiMethod, width, height, height0, picture, code, DataBin, size);
}
