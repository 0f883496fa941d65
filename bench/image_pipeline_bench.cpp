// Speed of the colour page pipeline: the tone, offset and red/blue swap
// steps and every binarizer the filter's Imagealgorithm codes select, on a
// 576 x 4000 receipt and a 2400 x 3300 page (text blocks and a photo area).
//
// Counters: MPix = megapixels of the page per second (one call per page);
// work_MB = heap the step itself allocates for one page (the diffusion's
// window of rows; the other binarizers allocate nothing),
// page_MB / databin_MB = the caller's page picture and packed picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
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

constexpr int32_t kGrayCode = 12;
constexpr int32_t kBlankRows = 120;  // height0 of the default paper mode

struct PageSize {
  int32_t width, height;
};
constexpr PageSize kPages[] = {{576, 4000}, {2400, 3300}};

struct PagePicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

// White paper with rows of glyph-like strokes, a ruled line every block and
// a colour photo (smooth shading plus sensor noise) in the upper third.
PagePicture makeReceipt(int32_t width, int32_t height) {
  PagePicture page{width, height, {}};
  const int64_t stride = PagePictureStride(width);
  page.bytes.assign(static_cast<size_t>(stride * height), 255);
  std::mt19937 random(4000);
  const int32_t photoTop = height / 20, photoBottom = photoTop + height / 3;
  const int32_t photoLeft = width / 10, photoRight = width - width / 10;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = page.bytes.data() + y * stride;
    const bool inPhotoRows = y >= photoTop && y < photoBottom;
    const int32_t line = y / 24, inLine = y % 24;
    const bool textLine = !inPhotoRows && line % 10 != 9 && inLine >= 4 && inLine < 20;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * x;
      if (inPhotoRows && x >= photoLeft && x < photoRight) {
        const double u = double(x - photoLeft) / (photoRight - photoLeft);
        const double v = double(y - photoTop) / (photoBottom - photoTop);
        const int noise = static_cast<int>(random() % 21) - 10;
        const double base = 128 + 90 * std::sin(6.0 * u + 2.0 * v) * std::cos(3.0 * v);
        for (int c = 0; c < 3; ++c) {
          const int value = static_cast<int>(base + 25 * c * (u - 0.5)) + noise;
          p[c] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        }
      } else if (textLine) {
        // 12-pixel glyph cells; a few cells per line stay empty (spaces).
        const uint32_t glyph = static_cast<uint32_t>(line * 7919 + (x / 12) * 104729);
        const int32_t gx = x % 12, gy = inLine - 4;
        const bool space = glyph % 7 == 0 || x / 12 > width / 12 - 3;
        const bool stroke = !space && gx >= 1 && gx <= 9 && ((glyph >> (gx % 5 + gy % 3)) & 1) &&
                            (gx == 1 || gx == 9 || gy == 0 || gy == 7 || gy == 15);
        if (stroke) p[0] = p[1] = p[2] = 25;
      } else if (!inPhotoRows && line % 10 == 9 && inLine == 12) {
        p[0] = p[1] = p[2] = 60;  // ruled line between blocks
      }
    }
  }
  return page;
}

// Pages are made on first use, so a run filtered to one case holds one page.
const PagePicture& page(const benchmark::State& state) {
  static PagePicture pages[std::size(kPages)];
  const int32_t width = static_cast<int32_t>(state.range(0));
  size_t index = 0;
  while (index + 1 < std::size(kPages) && kPages[index].width != width) ++index;
  if (pages[index].bytes.empty()) pages[index] = makeReceipt(kPages[index].width, kPages[index].height);
  return pages[index];
}

void setCounters(benchmark::State& state, const PagePicture& p, double workBytes) {
  const double pixels = double(p.width) * p.height;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
  state.counters["MPix"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["page_MB"] = double(p.bytes.size()) / 1e6;
  state.counters["databin_MB"] = double(WitsStep(p.width)) * (p.height + kBlankRows) / 1e6;
  state.counters["work_MB"] = workBytes / 1e6;
}

// windowRows: rows of floats the binarizer keeps (0 for none); the
// diffusion also keeps one row of bytes.
void runBinarizer(benchmark::State& state, Binarizer binarizer, int windowRows) {
  const PagePicture& p = page(state);
  const int32_t rows = p.height + kBlankRows;
  const int32_t dataBinSize = WitsStep(p.width) * rows;
  std::vector<uint8_t> dataBin(static_cast<size_t>(dataBinSize));
  for (auto _ : state) {
    int32_t size = dataBinSize;
    const bool ok = binarizer(p.width, p.height, kBlankRows, p.bytes.data(), kGrayCode, dataBin.data(), &size);
    if (!ok) state.SkipWithError("binarizer failed");
    benchmark::DoNotOptimize(dataBin.data());
  }
  setCounters(state, p, windowRows > 0 ? double(p.width) * (windowRows * sizeof(float) + 1) : 0.0);
}

void BM_Otsu(benchmark::State& s) { runBinarizer(s, TrueCollorBitToOnebit, 0); }
void BM_FixedThreshold(benchmark::State& s) { runBinarizer(s, Threshold, 0); }
void BM_Bayer8(benchmark::State& s) { runBinarizer(s, makeDitherBayer8, 0); }
void BM_Bayer16(benchmark::State& s) { runBinarizer(s, makeDitherBayer16, 0); }
void BM_FloydSteinberg7351(benchmark::State& s) { runBinarizer(s, ErrorDiffusionFloydSteinberg7351, 2); }
void BM_Burkes(benchmark::State& s) { runBinarizer(s, ErrorDiffusionBurkes, 2); }
void BM_Sierra(benchmark::State& s) { runBinarizer(s, ErrorDiffusionSierra, 3); }
void BM_Stucki(benchmark::State& s) { runBinarizer(s, ErrorDiffusionStucki, 3); }

// The in-place steps change the picture, so each call gets a fresh copy
// (copied outside the timed region).
template <typename Step>
void runInPlace(benchmark::State& state, Step step) {
  const PagePicture& p = page(state);
  std::vector<uint8_t> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = p.bytes;
    state.ResumeTiming();
    step(p.width, p.height, work.data());
    benchmark::DoNotOptimize(work.data());
  }
  setCounters(state, p, 0);
}

void BM_BrightContrast(benchmark::State& s) {
  runInPlace(s, [](int32_t w, int32_t h, uint8_t* pic) { f_BrightContrastPS(pic, w, h, w * 3, 20, 30); });
}
void BM_Offset(benchmark::State& s) {
  runInPlace(s, [](int32_t w, int32_t h, uint8_t* pic) { f_XYOfffset(pic, w, h, w * 3, 24, 48); });
}
void BM_SwapRedBlue(benchmark::State& s) {
  runInPlace(s, [](int32_t w, int32_t h, uint8_t* pic) { TrueCollorRGBToBGR(w, h, pic); });
}
void BM_ToneOffsetSwap(benchmark::State& s) {
  runInPlace(s, [](int32_t w, int32_t h, uint8_t* pic) {
    f_BrightContrastPS(pic, w, h, w * 3, 20, 30);
    f_XYOfffset(pic, w, h, w * 3, 24, 48);
    TrueCollorRGBToBGR(w, h, pic);
  });
}

void pages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
  for (const PageSize& size : kPages) b->Args({size.width, size.height});
}

BENCHMARK(BM_BrightContrast)->Apply(pages);
BENCHMARK(BM_Offset)->Apply(pages);
BENCHMARK(BM_SwapRedBlue)->Apply(pages);
BENCHMARK(BM_ToneOffsetSwap)->Apply(pages);
BENCHMARK(BM_Otsu)->Apply(pages);
BENCHMARK(BM_FixedThreshold)->Apply(pages);
BENCHMARK(BM_Bayer8)->Apply(pages);
BENCHMARK(BM_Bayer16)->Apply(pages);
BENCHMARK(BM_FloydSteinberg7351)->Apply(pages);
BENCHMARK(BM_Burkes)->Apply(pages);
BENCHMARK(BM_Sierra)->Apply(pages);
BENCHMARK(BM_Stucki)->Apply(pages);

}  // namespace

// The binarizers write DEBUG lines for the scheduler on every call; they go
// to /dev/null here so that only the results reach the terminal.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
