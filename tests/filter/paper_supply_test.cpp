// The queue's paper count in the filter: kept across jobs in the cache
// folder, equal to the rows of paper the bytes sent move, started again by
// the paper-roll=new option and by paper out then paper present, reported
// as the queue's markers; a count that cannot be kept fails no job.
#include "filter/paper_supply.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/paper_count.h"
#include "filter_run_support.h"
#include "printer/status_reader.h"

namespace {

class PaperSupplyTest : public FilterRunTest {
 protected:
  FilterRun queueJob(const std::string& options = "") const {
    FilterRun run = runOf({makePatternPage(makePageHeader(576, 240, 8, CUPS_CSPACE_K), 3)});
    run.env.push_back("PRINTER=Kitchen bar");
    run.env.push_back("CUPS_CACHEDIR=" + dir_);
    run.options = options;
    return run;
  }
  std::string rollFile() const { return dir_ + "/rastertovantrel-Kitchen_bar.paper"; }
  PaperRoll keptRoll() const {
    PaperRoll roll{-1, 999999999};
    EXPECT_TRUE(loadPaperRoll(rollFile(), &roll));
    return roll;
  }
  static std::string markerLine(const PaperRoll& roll) {
    return "ATTR: marker-colors=none marker-levels=" + std::to_string(roll.percentLeft()) +
           " marker-low-levels=10 marker-high-levels=100 marker-names=Paper marker-types=other";
  }
};

TEST_F(PaperSupplyTest, CountIsKeptAcrossJobsAndEqualsThePaperTheBytesMove) {
  const FilterResult first = runFilter(queueJob());
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  const uint64_t firstUm = micrometresOfRows(first.out.rows.size(), 203);
  ASSERT_GT(first.out.rows.size(), 240u);
  PaperRoll roll = keptRoll();
  EXPECT_EQ(roll.lengthMm, 80000);  // the default of a 72 mm print width (80 mm roll)
  EXPECT_EQ(roll.usedUm, firstUm);
  EXPECT_EQ(countLines(first.err, markerLine(roll)), 1) << first.err;
  EXPECT_EQ(countLines(first.err, "STATE: -media-low-warning"), 1);
  // The markers come before the job's last word.
  EXPECT_LT(lineIndex(first.err, markerLine(roll)), lineIndex(first.err, "INFO: Ready to print."));

  const FilterResult second = runFilter(queueJob());
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  roll = keptRoll();
  EXPECT_EQ(roll.usedUm, firstUm + micrometresOfRows(second.out.rows.size(), 203));
}

TEST_F(PaperSupplyTest, RollOptionsNewRollAndLength) {
  ASSERT_TRUE(savePaperRoll(rollFile(), PaperRoll{80000, 79000000}));
  // Nearly used up: low.
  FilterResult r = runFilter(queueJob());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(countLines(r.err, "STATE: +media-low-warning"), 1) << r.err;
  EXPECT_EQ(countLines(r.err, markerLine(keptRoll())), 1) << r.err;
  EXPECT_EQ(keptRoll().percentLeft(), 1);

  r = runFilter(queueJob("paper-roll=new paper-roll-length=50"));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const PaperRoll roll = keptRoll();
  EXPECT_EQ(roll.lengthMm, 50000);
  EXPECT_EQ(roll.usedUm, micrometresOfRows(r.out.rows.size(), 203));
  EXPECT_EQ(countLines(r.err, "INFO: New paper roll: the paper count starts again."), 1);
  EXPECT_EQ(countLines(r.err, "STATE: -media-low-warning"), 1);

  // A length that is no length leaves the roll as it was, with a warning.
  r = runFilter(queueJob("paper-roll-length=lots"));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(keptRoll().lengthMm, 50000);
  EXPECT_NE(r.err.find("WARNING: paper-roll-length \"lots\""), std::string::npos) << r.err;
}

TEST_F(PaperSupplyTest, PaperOutThenPaperIsANewRoll) {
  ASSERT_TRUE(savePaperRoll(rollFile(), PaperRoll{80000, 40000000}));
  FilterRun run = queueJob();
  const unsigned char paperOut = statusByteWith(*statusConditionNamed("paper-out"));
  // Out of paper for the first 0.3 s of the job (the page waits), then paper.
  run.statusAt = [paperOut](double seconds, int) { return seconds < 0.3 ? paperOut : normalStatusByte(); };
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  ASSERT_NE(r.err.find("Out of paper."), std::string::npos) << r.err;
  EXPECT_EQ(keptRoll().usedUm, micrometresOfRows(r.out.rows.size(), 203)) << r.err;

  // Paper present throughout: the same roll.
  const FilterResult next = runFilter(queueJob());
  ASSERT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_EQ(keptRoll().usedUm,
            micrometresOfRows(r.out.rows.size(), 203) + micrometresOfRows(next.out.rows.size(), 203));
}

TEST_F(PaperSupplyTest, ACountThatCannotBeKeptFailsNoJobAndNoQueueMeansNoCount) {
  FilterRun run = queueJob();
  run.env.push_back("CUPS_CACHEDIR=" + dir_ + "/missing/folder");
  FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("DEBUG: Unable to keep the paper count in \"" + dir_ + "/missing/folder/"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ATTR: marker-colors=none marker-levels=99 "), std::string::npos) << r.err;

  // The filter run by hand (no queue): no file, no markers.
  FilterRun alone = runOf({makePatternPage(makePageHeader(576, 240, 8, CUPS_CSPACE_K), 3)});
  alone.env.push_back("CUPS_CACHEDIR=" + dir_);
  r = runFilter(alone);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("ATTR: marker"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("media-low"), std::string::npos) << r.err;
}

}  // namespace
