// With none of the receipt options (PaperCutMode above 0, CashDrawer,
// TrimBlank, StatusCheck, the printable width) in the PPD or the job, the
// printer gets the bytes it got before those options existed: each stream,
// without the status queries, is compared with a golden file made by the
// filter before them (tests/filter/golden/<case>.bin).
//
// To make the golden files again, from a build of that earlier filter:
//   RV_GOLDEN_FILTER=/path/to/rastertovantrel RV_UPDATE_GOLDEN=1 filter_tests --gtest_filter='UnchangedStream*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter_run_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct StreamCase {
  const char* name;
  std::vector<TestPage> pages;
  PpdDefaults options;
};

std::vector<StreamCase> streamCases() {
  return {
      {"gray_floyd_steinberg_two_copies",
       {makePatternPage(makePageHeader(200, 150, 8, CUPS_CSPACE_K, 2))},
       {{"Imagealgorithm", 7}}},
      {"rgb_ordered_dither_long_tear_off",
       {makePatternPage(makePageHeader(100, 60, 8, CUPS_CSPACE_RGB), 3)},
       {{"Imagealgorithm", 2}, {"MediaType", 2}, {"AfterFeed", -1}}},
      {"rgb_otsu_feed_40_inverted",
       {makePatternPage(makePageHeader(64, 40, 8, CUPS_CSPACE_RGB), 9)},
       {{"Openingfeed", 40}, {"Blackandwhiteinversion", 1}, {"PaperCutMode", 0}}},
      {"mono_page", {makePatternPage(makePageHeader(576, 100, 1, CUPS_CSPACE_K))}, {}},
      {"mono_then_gray_threshold",
       {makePatternPage(makePageHeader(100, 20, 1, CUPS_CSPACE_K), 1),
        makePatternPage(makePageHeader(96, 30, 8, CUPS_CSPACE_K), 2)},
       {{"Imagealgorithm", 10}, {"MediaType", 3}}},
  };
}

std::string goldenPath(const std::string& name) {
  return std::string(RV_SOURCE_DIR) + "/tests/filter/golden/" + name + ".bin";
}

using UnchangedStreamTest = FilterRunTest;

TEST_F(UnchangedStreamTest, WithoutTheReceiptOptionsTheStreamIsAsBefore) {
  const char* goldenFilter = std::getenv("RV_GOLDEN_FILTER");
  const bool update = goldenFilter && std::getenv("RV_UPDATE_GOLDEN");
  for (const StreamCase& c : streamCases()) {
    SCOPED_TRACE(c.name);
    usePpdOptions(c.options);
    FilterRun run = runOf(c.pages);
    if (goldenFilter) run.executable = goldenFilter;
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Bytes got = bytesWithout(r.out, "status query");
    if (update) {
      std::ofstream(goldenPath(c.name), std::ios::binary)
          .write(reinterpret_cast<const char*>(got.data()), static_cast<std::streamsize>(got.size()));
      continue;
    }
    std::ifstream in(goldenPath(c.name), std::ios::binary);
    ASSERT_TRUE(in) << goldenPath(c.name);
    const Bytes want((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << (std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
    EXPECT_EQ(commandSummary(parsePrinterStream(got)), commandSummary(parsePrinterStream(want)));
  }
}

}  // namespace
