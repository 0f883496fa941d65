// Speed of the image-library routines that the page pipeline does not use:
// scaling, rotation, the adaptive and block thresholds, the two blur filters
// and the two further Floyd-Steinberg binarizers, on a 576 x 2000 receipt
// picture of noise and gradients.
//
// Counter: MPix = megapixels of the source picture per second. The routines'
// DEBUG lines go to standard error: run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "image/adaptive_threshold.h"
#include "image/bitmap_pack.h"
#include "image/block_threshold.h"
#include "image/blur.h"
#include "image/floyd_steinberg_variants.h"
#include "image/rotate.h"
#include "image/scale.h"
#include "printer/image_settings.h"

namespace {

constexpr int32_t kWidth = 576;
constexpr int32_t kHeight = 2000;

// Fills ten bands of 200 rows that alternate between gradient and noise: rows 0 to 199 are
// gradient, 200 to 399 noise. The fixed seed gives every run the same bytes, so timings stay
// comparable.
std::vector<uint8_t> MakePicture() {
  const int64_t stride = PagePictureStride(kWidth);
  std::vector<uint8_t> p(static_cast<size_t>(stride * kHeight));
  std::mt19937 rng(1);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* q = &p[static_cast<size_t>(y * stride + 3 * x)];
      const bool noise = (y / 200) % 2 == 1;
      // Drawn for gradient pixels too, so the noise at a pixel depends only on its position; the
      // low three bytes become the three channels.
      const uint32_t n = rng();
      // The first channel runs from 0 at x = 0 to 254 at x = 575 and the third mirrors it, while
      // the second restarts at 0 every 256 rows.
      q[0] = noise ? static_cast<uint8_t>(n) : static_cast<uint8_t>(x * 255 / kWidth);
      q[1] = noise ? static_cast<uint8_t>(n >> 8) : static_cast<uint8_t>(y);
      q[2] = noise ? static_cast<uint8_t>(n >> 16) : static_cast<uint8_t>(255 - x * 255 / kWidth);
    }
  return p;
}

// Built on the first call and then shared by every benchmark, so a routine that writes in place
// must work on a copy, as BM_Blur does.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> picture = MakePicture();
  return picture;
}

// Call after the timing loop. One iteration counts as 576 * 2000 / 1e6 = 1.152 megapixels of
// source, whatever the size of the output; at 10 ms per iteration the counter shows 115.2.
void SetRate(benchmark::State& state) {
  state.counters["MPix"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Zoom(benchmark::State& state) {
  const int bilinear = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int w = 0, h = 0, rowBytes = 0;
    unsigned char* out = f_Zoom(Picture().data(), kWidth, kHeight, 0, &w, &h, 0.66f, 0.66f, &rowBytes, bilinear);
    benchmark::DoNotOptimize(out);
    // The caller owns the returned buffer. It is freed inside the loop, so the measured time
    // includes the release and memory does not grow with the iteration count.
    std::free(out);
  }
  SetRate(state);
}
BENCHMARK(BM_Zoom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state) {
  const int bilinear = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int w = 0, h = 0, rowBytes = 0;
    unsigned char* out = f_Rotate(Picture().data(), kWidth, kHeight, static_cast<int>(PagePictureStride(kWidth)), 30,
                                  &w, &h, &rowBytes, bilinear);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  SetRate(state);
}
BENCHMARK(BM_Rotate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

template <bool (*Filter)(int32_t, int32_t, uint8_t*)>
void BM_Blur(benchmark::State& state) {
  std::vector<uint8_t> work = Picture();
  for (auto _ : state) {
    // The filter overwrites its input, so each iteration starts from the original picture, copied
    // with the clock stopped; otherwise later iterations would blur an already blurred one. The
    // vector already has the right size, so the copy reuses its storage.
    state.PauseTiming();
    work = Picture();
    state.ResumeTiming();
    benchmark::DoNotOptimize(Filter(kWidth, kHeight, work.data()));
  }
  SetRate(state);
}
BENCHMARK_TEMPLATE(BM_Blur, GaussianBlur)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Blur, GaussianBlurFast)->Unit(benchmark::kMillisecond);

template <bool (*Binarize)(int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*)>
void BM_Binarizer(benchmark::State& state) {
  std::vector<uint8_t> bin(static_cast<size_t>(WitsStep(kWidth) * kHeight));
  for (auto _ : state) {
    // Passed by pointer, so it is set again for each call and nothing a call stores there reaches
    // the next.
    int32_t size = static_cast<int32_t>(bin.size());
    benchmark::DoNotOptimize(Binarize(kWidth, kHeight, Picture().data(), 12, bin.data(), &size));
  }
  SetRate(state);
}
BENCHMARK_TEMPLATE(BM_Binarizer, InterlImageAdaptiveThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Binarizer, ErrorDiffusionFloydSteinberg)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Binarizer, FloydSteinberg)->Unit(benchmark::kMillisecond);

void BM_Minicut(benchmark::State& state) {
  // The one argument serves as both window dimensions, 8 x 8 or 64 x 64, to show how the time
  // depends on window size.
  const int64_t window = state.range(0);
  std::vector<uint8_t> bin(static_cast<size_t>(WitsStep(kWidth) * kHeight));
  for (auto _ : state) {
    int32_t size = static_cast<int32_t>(bin.size());
    benchmark::DoNotOptimize(
        minicut(Picture().data(), 12, kWidth, kHeight, window, window, 0.5f, 20, bin.data(), &size));
  }
  SetRate(state);
}
BENCHMARK(BM_Minicut)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
