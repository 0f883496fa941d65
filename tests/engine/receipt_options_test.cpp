// The receipt option codes and what each sends, including codes outside
// the printer descriptions' choices.
#include "engine/receipt_options.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceiptOptions, EachCodeChoosesItsCutAndDrawer) {
  const struct {
    int32_t code;
    // No row expects both cuts: codes 1 and 2 cut after the job, 3 and 4 after each page.
    PaperCut afterJob, afterPage;
    // Drawer number, 0 for no pulse: code 3 expects drawer 2 at the start and none at the end.
    int startDrawer, endDrawer;
  } kCases[] = {
      {0, PaperCut::kNone, PaperCut::kNone, 0, 0},  {1, PaperCut::kPartial, PaperCut::kNone, 1, 0},
      {2, PaperCut::kFull, PaperCut::kNone, 0, 1},  {3, PaperCut::kNone, PaperCut::kPartial, 2, 0},
      {4, PaperCut::kNone, PaperCut::kFull, 0, 2},  {5, PaperCut::kNone, PaperCut::kNone, 0, 0},
      {-1, PaperCut::kNone, PaperCut::kNone, 0, 0},
  };
  // Cut and drawer are separate settings; one code is passed to both only to share the table.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(cutAfterJob(c.code), c.afterJob);
    EXPECT_EQ(cutAfterEachPage(c.code), c.afterPage);
    EXPECT_EQ(drawerAtJobStart(c.code), c.startDrawer);
    EXPECT_EQ(drawerAtJobEnd(c.code), c.endDrawer);
  }
}

}  // namespace
