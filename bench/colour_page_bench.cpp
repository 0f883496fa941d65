// Cost of the whole 8-bit page path (printColourPage) for one 576 x 4000
// photo-like page per binarization method: tone, offset, red/blue swap,
// binarization, inversion, the command buffer and one copy written to
// /dev/null. The back channel is absent and the printer counts as ready, so
// no status poll or wait takes part.
//
// Counters: MPix = megapixels per second; peak_rss_MB = the process's peak
// resident size so far (run one method per process, with
// --benchmark_filter, to read a method's own peak).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <cups/raster.h>

#include "filter/colour_page.h"
#include "filter/receipt_job.h"
#include "printer/settings.h"

namespace {

constexpr unsigned kWidth = 576, kHeight = 4000;
constexpr size_t kStride = ((kWidth * 24 + 31) / 32) * 4;

// Sky-to-ground shading, a bright disc, hills and sensor noise, stored as
// the raster delivers it (red, green, blue).
std::vector<unsigned char> makePhotoPage() {
  std::vector<unsigned char> page(kStride * kHeight, 0);
  std::mt19937 random(576);
  for (unsigned y = 0; y < kHeight; ++y)
    for (unsigned x = 0; x < kWidth; ++x) {
      const double u = double(x) / kWidth, v = double(y) / kHeight;
      const double hill = 0.55 + 0.08 * std::sin(u * 11.0) + 0.04 * std::sin(u * 37.0 + v * 90.0);
      const double dx = u - 0.7, dy = (v - 0.15) * 7.0;
      double r = 120 + 120 * v, g = 160 + 80 * v, b = 235;
      if (dx * dx + dy * dy < 0.01) r = 255, g = 240, b = 190;
      if (v > hill) r = 60 + 90 * (v - hill), g = 110 + 60 * std::sin(u * 20.0), b = 50;
      const int noise = static_cast<int>(random() % 17) - 8;
      unsigned char* p = &page[y * kStride + 3 * x];
      p[0] = static_cast<unsigned char>(std::fmin(255.0, std::fmax(0.0, r + noise)));
      p[1] = static_cast<unsigned char>(std::fmin(255.0, std::fmax(0.0, g + noise)));
      p[2] = static_cast<unsigned char>(std::fmin(255.0, std::fmax(0.0, b + noise)));
    }
  return page;
}

// Points standard output and standard error at /dev/null for its lifetime.
class QuietOutput {
 public:
  QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
  }

 private:
  int savedOut_, savedErr_;
};

double peakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ColourPage(benchmark::State& state) {
  static const std::vector<unsigned char> photo = makePhotoPage();
  std::vector<unsigned char> buffer(photo.size());

  // No back channel (fd 3 write-only) and a ready printer: nothing waits.
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 3);
  if (null != 3) close(null);
  PrintSession session;
  session.isPrinterStatusOK.store(true);
  const int32_t method = static_cast<int32_t>(state.range(0));
  settingsThermalSensitivity = {0, 4, 2, 0, 0, method, method == 0 ? 0 : 128, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0};
  FilterReceiptJob receipt(session);

  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.cupsWidth = kWidth;
  header.cupsHeight = kHeight;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 24;
  header.cupsBytesPerLine = kWidth * 3;
  header.cupsColorSpace = CUPS_CSPACE_RGB;
  header.NumCopies = 1;
  const RasterPage page{&header, buffer.data(), static_cast<int32_t>(kStride)};

  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer.data(), photo.data(), photo.size());
    state.ResumeTiming();
    PageResult result;
    {
      QuietOutput quiet;
      result = printColourPage(receipt.job, page);
    }
    if (result != PageResult::kPrinted) state.SkipWithError("the page was not printed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["MPix"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MB"] = peakRssMB();
}

// The methods: 0 Otsu, 2 and 3 ordered dithering, 7, 8, 9, 11 error
// diffusion, 10 fixed threshold.
BENCHMARK(BM_ColourPage)
    ->ArgName("method")
    ->Arg(0)
    ->Arg(2)
    ->Arg(3)
    ->Arg(7)
    ->Arg(8)
    ->Arg(9)
    ->Arg(10)
    ->Arg(11)
    ->Unit(benchmark::kMillisecond);

// Only the page copy that every iteration above also pays for (untimed
// there): the process's peak without the page path.
void BM_PageCopyOnly(benchmark::State& state) {
  static const std::vector<unsigned char> photo = makePhotoPage();
  std::vector<unsigned char> buffer(photo.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), photo.data(), photo.size());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_PageCopyOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
