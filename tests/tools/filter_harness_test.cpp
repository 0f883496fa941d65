// The filter harness's child environment: a run's own entries win over the
// inherited ones and over its own earlier entries.
#include "filter_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(FilterHarness, RunEnvironmentWinsOverTheInheritedOne) {
  setenv("RASTERTOVANTREL_POLL_MS", "5000", 1);  // as a developer's shell might export it
  setenv("RV_HARNESS_KEEP", "inherited", 1);
  FilterRun run;
  run.executable = "/usr/bin/printenv";  // prints every entry of each name, in order
  run.args = {"RASTERTOVANTREL_POLL_MS", "RV_HARNESS_TWICE", "RV_HARNESS_KEEP"};
  run.env = {"RASTERTOVANTREL_POLL_MS=10", "RV_HARNESS_TWICE=first", "RV_HARNESS_TWICE=second"};
  run.backChannel = BackChannelKind::kClosed;
  const FilterResult r = runFilter(run);
  unsetenv("RASTERTOVANTREL_POLL_MS");
  unsetenv("RV_HARNESS_KEEP");
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(std::string(r.out.bytes.begin(), r.out.bytes.end()), "10\nsecond\ninherited\n");
}

TEST(FilterHarness, ProgramThatCannotStartIsReportedNotHung) {
  FilterRun run;
  run.executable = "/nonexistent/rastertovantrel";
  run.backChannel = BackChannelKind::kClosed;
  const FilterResult r = runFilter(run);
  EXPECT_EQ(r.exitStatus, 127);
  EXPECT_FALSE(r.timedOut);
}

}  // namespace
