// Shared set-up of the filter tests: a temporary folder with the test PPD,
// and a FilterRun with short time bounds that runs the built filter.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "filter_harness.h"
#include "test_ppd.h"
#include "test_raster.h"

class FilterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rv-filter-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(writeTestPpd(ppdPath(), defaultPpdOptions()));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string ppdPath() const { return dir_ + "/test.ppd"; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Rewrites the PPD with `changes` applied over the default options.
  // `extra` lines go into the PPD as they stand.
  void usePpdOptions(const PpdDefaults& changes, const std::string& extra = "") {
    PpdDefaults options = defaultPpdOptions();
    for (const auto& [k, v] : changes) options[k] = v;
    ASSERT_TRUE(writeTestPpd(ppdPath(), options, extra));
  }

  // A run of the filter on `pages` through standard input, against a
  // printer that always answers "normal". Poll 10 ms, answers awaited
  // 300 ms, silence limit 600 ms, 10 ms after an answer reporting a fault.
  FilterRun runOf(const std::vector<TestPage>& pages) const {
    FilterRun run;
    run.executable = RV_FILTER_PATH;
    run.stdinBytes = makeRasterStream(pages);
    run.env = {"PPD=" + ppdPath(),
               "RASTERTOVANTREL_POLL_MS=10",
               "RASTERTOVANTREL_ANSWER_MS=300",
               "RASTERTOVANTREL_SILENCE_MS=600",
               "RASTERTOVANTREL_COPY_ANSWER_MS=300",
               "RASTERTOVANTREL_FAULT_POLL_MS=10"};
    run.printer = steadyPrinter(PrinterCondition::kNormal);
    return run;
  }

  std::string dir_;
};

// The commands of `stream` without the monitor's status queries.
inline std::vector<std::string> printingCommands(const PrinterStream& stream) {
  std::vector<std::string> out;
  for (const std::string& c : stream.commands)
    if (c != "status query") out.push_back(c);
  return out;
}

// Index of the first line of `err` equal to `line`, or -1.
inline int lineIndex(const std::string& err, const std::string& line) {
  const std::vector<std::string> lines = splitLines(err);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<int>(i);
  return -1;
}
