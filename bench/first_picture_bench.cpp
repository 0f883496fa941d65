// Time from the filter's start to the first picture byte: the wait a
// cashier feels before a receipt starts to print.
//
// Each iteration runs the filter as a child process (tools/filter_harness)
// with the shipped 80 mm printer description, one receipt page of 8-bit
// gray on standard input and a printer that answers every status query at
// once. The time measured is from the start of the child to the read that
// brings the first byte of its first GS v 0 picture; the counter
// to_last_byte_s is the time to the filter's last output byte.
//
// Pages: "receipt" is a 72 x 120 mm receipt (576 x 960 dots: a logo, a
// photo and text lines); "long_page" is the same receipt in the middle of
// the shipped default 1000 mm receipt page (576 x 7992 dots), as the
// rasterizers deliver a short document on a long page.
//
// The filter under test is the one built beside this program. With
// RV_BASELINE_FILTER=/path/to/rastertovantrel in the environment, the same
// cases run for that filter too, side by side in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "filter_harness.h"
#include "test_raster.h"

namespace {

constexpr unsigned kWidth = 576;
constexpr unsigned kReceiptRows = 960;
constexpr unsigned kLongPageRows = 7992;

// One gray receipt (K: 0 white, 255 black) of kReceiptRows rows, placed at
// row `top` of a page of `rows` rows.
TestPage makeReceiptPage(unsigned rows, unsigned top) {
  TestPage page;
  page.header = makePageHeader(kWidth, rows, 8, CUPS_CSPACE_K);
  page.data.assign(static_cast<size_t>(kWidth) * rows, 0);
  std::mt19937 random(120);
  auto dot = [&](unsigned x, unsigned y) -> unsigned char& { return page.data[(top + y) * kWidth + x]; };
  // Logo: a black disc.
  for (unsigned y = 0; y < 120; ++y)
    for (unsigned x = 0; x < 120; ++x)
      if ((x - 60.0) * (x - 60.0) + (y - 60.0) * (y - 60.0) < 55.0 * 55.0) dot(x + 20, y + 20) = 255;
  // Photo: a gray ramp with a bright sun and noise.
  for (unsigned y = 0; y < 300; ++y)
    for (unsigned x = 0; x < 500; ++x) {
      double k = 40 + 160.0 * y / 300;
      if ((x - 350.0) * (x - 350.0) + (y - 80.0) * (y - 80.0) < 40.0 * 40.0) k = 10;
      k += static_cast<int>(random() % 17) - 8;
      dot(x + 38, y + 180) = static_cast<unsigned char>(std::fmin(255.0, std::fmax(0.0, k)));
    }
  // Text: lines of letter-sized black blocks.
  for (unsigned line = 0; line < 18; ++line)
    for (unsigned letter = 0; letter < 40; ++letter) {
      if (random() % 7 == 0) continue;
      const unsigned x0 = 20 + letter * 13, y0 = 520 + line * 24;
      for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 9; ++x)
          if ((x + y + letter) % 3 != 0) dot(x0 + x, y0 + y) = 255;
    }
  return page;
}

const std::vector<unsigned char>& rasterFor(bool longPage) {
  static const std::vector<unsigned char> receipt = makeRasterStream({makeReceiptPage(kReceiptRows, 0)});
  static const std::vector<unsigned char> onLongPage =
      makeRasterStream({makeReceiptPage(kLongPageRows, (kLongPageRows - kReceiptRows) / 2)});
  return longPage ? onLongPage : receipt;
}

void BM_FirstPicture(benchmark::State& state, std::string filter, bool longPage) {
  const int statusCheck = static_cast<int>(state.range(0));
  FilterRun run;
  run.executable = filter;
  run.options = "StatusCheck=" + std::to_string(statusCheck);
  run.stdinBytes = rasterFor(longPage);
  run.env = {"PPD=" RV_BINARY_DIR "/ppd/vtp80.ppd"};
  run.printer = steadyPrinter(PrinterCondition::kNormal);
  run.answerDelayMs = 0;
  double toLastByte = 0;
  for (auto _ : state) {
    const FilterResult result = runFilter(run);
    if (result.exitStatus != 0 || result.firstPictureSeconds < 0) {
      state.SkipWithError(("the filter printed no picture; exit " + std::to_string(result.exitStatus)).c_str());
      break;
    }
    state.SetIterationTime(result.firstPictureSeconds);
    toLastByte += result.lastOutputSeconds;
  }
  state.counters["to_last_byte_s"] = benchmark::Counter(toLastByte, benchmark::Counter::kAvgIterations);
}

void registerFilter(const std::string& name, const std::string& filter) {
  for (const bool longPage : {false, true}) {
    const std::string title = "BM_FirstPicture/" + name + (longPage ? "/long_page" : "/receipt");
    benchmark::RegisterBenchmark(title.c_str(), BM_FirstPicture, filter, longPage)
        ->ArgName("StatusCheck")
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerFilter("built", RV_FILTER_PATH);
  if (const char* baseline = std::getenv("RV_BASELINE_FILTER")) registerFilter("baseline", baseline);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
