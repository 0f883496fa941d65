// Collated copies of the printer application on a receipt job that writes
// to memory: the order of the copies, the bytes against the same pages
// printed one copy at a time, the budget of kept pages (parts, pages
// printed with all their copies, the budget given back) and the stops.
#include "engine/collated_copies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/option_table.h"
#include "engine/page_picture.h"
#include "printer/printer_sink.h"
#include "printer_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

class JobEvents : public EncoderEvents {
 public:
  void log(const char*) override {}
  void error(const char* line) override { errors += line; }
  bool canceled() override { return canceledNow; }
  std::string errors;
  bool canceledNow = false;
};

class ReadyLink : public PrinterLink {
 public:
  bool waitUntilReady() override { return true; }
  void copyBegins() override {}
  CopyAnswer copyAnswer(int, int) override { return CopyAnswer::kNotAnswered; }
  void copiesEnd() override {}
  void pageBegins() override {}
  bool pageAnswer(bool) override { return true; }
};

// A sink that refuses every block once `refusing` is set.
class SwitchableSink : public MemorySink {
 public:
  bool write(std::span<const ByteSpan> pieces) override { return !refusing && MemorySink::write(pieces); }
  bool refusing = false;
};

// Page n (from 1) of the tests: 72 dots wide, 10 * (n + 1) rows, a pattern
// of its own.
PagePicture page(int n) {
  PagePicture p;
  EXPECT_TRUE(resizePagePicture(p, 72, 10 * (n + 1)));
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < 3 * p.width; ++x)
      pagePictureRow(p, y)[x] = static_cast<unsigned char>((x * 5 + y * 11 + n * 67) & 0xFF);
  return p;
}

ThermalSensitivitySettings settingsWithCut(int32_t cut) {
  ThermalSensitivitySettings s = receiptDefaults();
  s.paperCutMode = cut;
  s.paperMode = 3;  // no blank rows after the picture: a page's rows name it
  s.trimBlank = 0;
  s.printableWidth = 576;
  return s;
}

// The pages printed by the stream, by their rows (page n has 10 * (n + 1)),
// and the cuts: "1 P 2 P 1 P 2 P".
std::string order(const Bytes& bytes) {
  std::string out;
  for (const std::string& c : parsePrinterStream(bytes).commands) {
    std::string t;
    if (c.rfind("raster ", 0) == 0)
      t = std::to_string(std::strtol(c.c_str() + c.find('x') + 1, nullptr, 10) / 10 - 1);
    else if (c.rfind("cut ", 0) == 0)
      t.assign(1, c.rfind("cut partial", 0) == 0 ? 'P' : 'F');
    else if (c.rfind("unknown", 0) == 0)
      t = "?";
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// Pages `pages` in this order, one copy each, printed with printColourPage,
// then the job's end: the stream of a job of one-copy pages.
Bytes oneCopyPages(const ThermalSensitivitySettings& settings, const std::vector<int>& pages) {
  MemorySink sink;
  ReadyLink link;
  JobEvents events;
  CommandBuffer commands(64);
  ReceiptJob job(settings, sink, link, events, commands);
  for (int n : pages) {
    PagePicture p = page(n);
    EXPECT_EQ(job.printColourPage(p.pixels.data(), p.width, p.height, 1), PageResult::kPrinted);
  }
  EXPECT_TRUE(job.finish());
  return sink.bytes;
}

// A job of `pages` pages of `copies` collated copies on `budget`.
struct CollatedJob {
  CollatedJob(const ThermalSensitivitySettings& settings, int copies, KeptPagesBudget& budget)
      : job(settings, sink, link, events, commands), collated(job, copies, events, budget) {}
  PageResult print(int n) {
    PagePicture p = page(n);
    return collated.printPage(p.pixels.data(), p.width, p.height);
  }
  SwitchableSink sink;
  ReadyLink link;
  JobEvents events;
  CommandBuffer commands{64};
  ReceiptJob job;
  CollatedCopies collated;
};

// The page size the budget counts for page n.
size_t heldBytesOf(int n) {
  MemorySink sink;
  ReadyLink link;
  JobEvents events;
  CommandBuffer commands(64);
  ReceiptJob job(settingsWithCut(0), sink, link, events, commands);
  PagePicture p = page(n);
  PreparedColourPage prepared;
  EXPECT_TRUE(job.prepareColourPage(p.pixels.data(), p.width, p.height, &prepared));
  return prepared.heldBytes();
}

TEST(CollatedCopies, PagesComeOutInSetsWithTheirCutsAsOneCopyPagesGiveThem) {
  const struct {
    int32_t cut;
    int copies;
    const char* want;
  } cases[] = {
      {3, 2, "1 P 2 P 3 P 1 P 2 P 3 P"},
      {4, 3, "1 F 2 F 3 F 1 F 2 F 3 F 1 F 2 F 3 F"},
      {1, 2, "1 2 3 1 2 3 P"},
      {2, 2, "1 2 3 1 2 3 F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("PaperCutMode " + std::to_string(c.cut) + ", " + std::to_string(c.copies) + " copies");
    KeptPagesBudget budget(kKeptPagesBudgetBytes);
    const ThermalSensitivitySettings settings = settingsWithCut(c.cut);
    CollatedJob j(settings, c.copies, budget);
    for (int n = 1; n <= 3; ++n) {
      ASSERT_EQ(j.print(n), PageResult::kPrinted);
      EXPECT_TRUE(j.collated.pageKept());
      EXPECT_EQ(j.collated.note(), "");
    }
    EXPECT_EQ(j.collated.keptPages(), 3u);
    EXPECT_EQ(budget.used(), heldBytesOf(1) + heldBytesOf(2) + heldBytesOf(3));
    ASSERT_EQ(j.collated.sendKeptCopies(), PageResult::kPrinted);
    EXPECT_EQ(budget.used(), 0u) << "the kept pages are freed";
    ASSERT_TRUE(j.job.finish());
    EXPECT_EQ(order(j.sink.bytes), c.want);
    std::vector<int> stream;
    for (int k = 0; k < c.copies; ++k) stream.insert(stream.end(), {1, 2, 3});
    EXPECT_TRUE(j.sink.bytes == oneCopyPages(settings, stream)) << "not the bytes of one-copy pages";
  }
}

TEST(CollatedCopies, ABudgetTooSmallForTheJobCollatesItInParts) {
  const ThermalSensitivitySettings settings = settingsWithCut(3);
  {
    // Room for pages 1 and 3, not for 1, 2 and 3: the second copies of
    // pages 1 and 2 go out before page 3, which starts the next part.
    KeptPagesBudget budget(heldBytesOf(1) + heldBytesOf(3));
    CollatedJob j(settings, 2, budget);
    ASSERT_EQ(j.print(1), PageResult::kPrinted);
    ASSERT_EQ(j.print(2), PageResult::kPrinted);
    ASSERT_EQ(j.print(3), PageResult::kPrinted);
    EXPECT_TRUE(j.collated.pageKept());
    EXPECT_EQ(j.collated.note(),
              "Too many pages to collate at once: pages 1 to 2 were printed with all their copies before page 3 (the "
              "kept pages may hold 1 kB).");
    ASSERT_EQ(j.print(1), PageResult::kPrinted);
    EXPECT_TRUE(j.collated.pageKept());
    EXPECT_EQ(j.collated.note(), "");
    ASSERT_EQ(j.collated.sendKeptCopies(), PageResult::kPrinted);
    EXPECT_EQ(order(j.sink.bytes), "1 P 2 P 1 P 2 P 3 P 1 P 3 P 1 P");
    EXPECT_EQ(budget.used(), 0u);
  }
  {
    // Page 3 fits no budget that page 1 fits: it goes out with both copies
    // at once; page 4 is kept again.
    KeptPagesBudget budget(heldBytesOf(2));
    CollatedJob j(settings, 2, budget);
    ASSERT_EQ(j.print(1), PageResult::kPrinted);
    ASSERT_EQ(j.print(3), PageResult::kPrinted);
    EXPECT_FALSE(j.collated.pageKept());
    EXPECT_EQ(j.collated.note(),
              "Too many pages to collate at once: page 1 was printed with all its copies before page 2 (the kept "
              "pages may hold 1 kB). Page 2 (1 kB) does not fit in the memory for collated copies: its 2 copies were "
              "printed together.");
    EXPECT_EQ(j.collated.keptPages(), 0u);
    ASSERT_EQ(j.print(1), PageResult::kPrinted);
    EXPECT_TRUE(j.collated.pageKept());
    ASSERT_EQ(j.collated.sendKeptCopies(), PageResult::kPrinted);
    EXPECT_EQ(order(j.sink.bytes), "1 P 1 P 3 P 3 P 1 P 1 P");
    EXPECT_EQ(budget.used(), 0u);
  }
  {
    // Two jobs share the budget: while one keeps its page, the other's
    // page finds no room and prints with its copies together.
    KeptPagesBudget budget(heldBytesOf(2));
    CollatedJob first(settings, 2, budget);
    CollatedJob second(settings, 3, budget);
    ASSERT_EQ(first.print(2), PageResult::kPrinted);
    EXPECT_TRUE(first.collated.pageKept());
    ASSERT_EQ(second.print(1), PageResult::kPrinted);
    EXPECT_FALSE(second.collated.pageKept());
    EXPECT_NE(second.collated.note().find("its 3 copies were printed together"), std::string::npos);
    EXPECT_EQ(order(second.sink.bytes), "1 P 1 P 1 P");
    ASSERT_EQ(first.collated.sendKeptCopies(), PageResult::kPrinted);
    ASSERT_EQ(second.print(2), PageResult::kPrinted);
    EXPECT_TRUE(second.collated.pageKept()) << "the room came back";
  }
  EXPECT_EQ(KeptPagesBudget::shared().limit(), kKeptPagesBudgetBytes);
}

TEST(CollatedCopies, CancelAndFailedCopiesStopTheKeptCopies) {
  const ThermalSensitivitySettings settings = settingsWithCut(4);
  {
    KeptPagesBudget budget(kKeptPagesBudgetBytes);
    CollatedJob j(settings, 3, budget);
    ASSERT_EQ(j.print(1), PageResult::kPrinted);
    ASSERT_EQ(j.print(2), PageResult::kPrinted);
    j.events.canceledNow = true;
    EXPECT_EQ(j.collated.sendKeptCopies(), PageResult::kCanceled);
    EXPECT_EQ(order(j.sink.bytes), "1 F 2 F") << "no copy after the cancel";
    EXPECT_EQ(j.collated.stoppedPage(), 1);
    EXPECT_EQ(j.collated.stoppedCopy(), 2);
    EXPECT_EQ(budget.used(), 0u);
  }
  {
    KeptPagesBudget budget(kKeptPagesBudgetBytes);
    CollatedJob j(settings, 2, budget);
    ASSERT_EQ(j.print(1), PageResult::kPrinted);
    ASSERT_EQ(j.print(2), PageResult::kPrinted);
    j.sink.refusing = true;
    EXPECT_EQ(j.collated.sendKeptCopies(), PageResult::kFailed);
    EXPECT_EQ(j.collated.stoppedPage(), 1);
    EXPECT_EQ(j.collated.stoppedCopy(), 2);
    EXPECT_EQ(order(j.sink.bytes), "1 F 2 F");
    EXPECT_EQ(budget.used(), 0u);
  }
  {
    // A job that ends before its kept copies (failed, canceled) frees them.
    KeptPagesBudget budget(kKeptPagesBudgetBytes);
    {
      CollatedJob j(settings, 2, budget);
      ASSERT_EQ(j.print(1), PageResult::kPrinted);
      j.sink.refusing = true;
      EXPECT_EQ(j.print(2), PageResult::kFailed);
      EXPECT_EQ(j.collated.stoppedPage(), 2);
      EXPECT_EQ(j.collated.stoppedCopy(), 1);
      EXPECT_EQ(budget.used(), heldBytesOf(1));
    }
    EXPECT_EQ(budget.used(), 0u);
  }
}

TEST(KeptPagesBudget, TakesOnlyWhatIsLeft) {
  KeptPagesBudget budget(100);
  EXPECT_TRUE(budget.take(60));
  EXPECT_FALSE(budget.take(41));
  EXPECT_TRUE(budget.take(40));
  EXPECT_FALSE(budget.take(1));
  budget.giveBack(60);
  EXPECT_FALSE(budget.take(61));
  EXPECT_TRUE(budget.take(60));
  EXPECT_FALSE(budget.take(SIZE_MAX));
  EXPECT_EQ(budget.used(), 100u);
}

}  // namespace

namespace {

// Kept pages within the server's budget: a kept page takes from both, is
// refused when the server's budget has no room now (nobody waits for it),
// and gives back to both; makeRoom sends the kept copies as a part of
// their own before the job waits for memory.
TEST(CollatedCopies, KeptPagesTakeFromTheServersBudgetAndMakeRoomBeforeAWait) {
  MemoryBudget server(1000);
  KeptPagesBudget kept(600, &server);
  EXPECT_TRUE(kept.take(500));
  EXPECT_EQ(server.used(), 500u);
  ASSERT_TRUE(server.tryReserve(450));
  EXPECT_FALSE(kept.take(60)) << "the server's budget has 50 left";
  EXPECT_EQ(kept.used(), 500u);
  EXPECT_TRUE(kept.take(50));
  kept.giveBack(550);
  EXPECT_EQ(kept.used(), 0u);
  EXPECT_EQ(server.used(), 450u);
  server.release(450);

  const ThermalSensitivitySettings settings = settingsWithCut(3);
  MemoryBudget roomy(size_t{1} << 20);
  KeptPagesBudget budget(size_t{1} << 20, &roomy);
  CollatedJob j(settings, 2, budget);
  EXPECT_EQ(j.collated.makeRoom(), PageResult::kPrinted);
  EXPECT_EQ(j.collated.note(), "") << "nothing kept: nothing to say";
  ASSERT_EQ(j.print(1), PageResult::kPrinted);
  ASSERT_EQ(j.print(2), PageResult::kPrinted);
  EXPECT_EQ(roomy.used(), heldBytesOf(1) + heldBytesOf(2));
  ASSERT_EQ(j.collated.makeRoom(), PageResult::kPrinted);
  EXPECT_EQ(j.collated.note(),
            "Too many pages to collate at once: pages 1 to 2 were printed with all their copies before page 3 (the "
            "server's memory was in use by other jobs).");
  EXPECT_EQ(j.collated.keptPages(), 0u);
  EXPECT_EQ(roomy.used(), 0u);
  EXPECT_EQ(budget.used(), 0u);
  ASSERT_EQ(j.print(3), PageResult::kPrinted);
  EXPECT_TRUE(j.collated.pageKept());
  ASSERT_EQ(j.collated.sendKeptCopies(), PageResult::kPrinted);
  EXPECT_EQ(order(j.sink.bytes), "1 P 2 P 1 P 2 P 3 P 3 P");
}

}  // namespace
