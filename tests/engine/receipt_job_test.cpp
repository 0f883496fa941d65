// The receipt job's colour page in two steps (prepare once, send copies at
// any time), driven without a process: a recording sink, a printer link
// that counts what it is asked, and streams read back with the simulator's
// parser. Collated copies sent from prepared pages give the bytes of the
// same pages printed one copy at a time, cuts and drawer pulses included.
#include "engine/receipt_job.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/option_table.h"
#include "image/bitmap_pack.h"
#include "printer/printer_sink.h"
#include "printer_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

class RecordingEvents : public EncoderEvents {
 public:
  void log(const char*) override {}
  void error(const char* line) override { errors += line; }
  bool canceled() override { return cancelAfterCopies >= 0 && copiesSent >= cancelAfterCopies; }
  std::string errors;
  int copiesSent = 0;
  int cancelAfterCopies = -1;  // canceled once this many copies were answered; -1: never
};

// A printer that is always ready; it counts the waits, copies and ends.
class CountingLink : public PrinterLink {
 public:
  explicit CountingLink(RecordingEvents& events) : events_(events) {}
  bool waitUntilReady() override {
    ++waits;
    return !events_.canceled();
  }
  void copyBegins() override { ++copiesBegun; }
  CopyAnswer copyAnswer(int, int) override {
    ++events_.copiesSent;
    return CopyAnswer::kAnswered;
  }
  void copiesEnd() override { ++ends; }
  void pageBegins() override {}
  bool pageAnswer(bool) override { return true; }
  int waits = 0;
  int copiesBegun = 0;
  int ends = 0;

 private:
  RecordingEvents& events_;
};

// A sink that takes `acceptBlocks` blocks and refuses the rest.
class RefusingSink : public MemorySink {
 public:
  explicit RefusingSink(int acceptBlocks) : accept_(acceptBlocks) {}
  bool write(std::span<const ByteSpan> pieces) override {
    if (accept_-- <= 0) return false;
    return MemorySink::write(pieces);
  }

 private:
  int accept_;
};

// A page picture of `width` x `height` dots with a pattern that `salt`
// changes, so that every page prints differently.
struct Picture {
  int32_t width;
  int32_t height;
  Bytes pixels;
};

// A receipt job on a sink of type Sink (made from `sinkArgs`) and a printer
// that is always ready.
template <typename Sink = MemorySink>
struct JobRig {
  template <typename... SinkArgs>
  explicit JobRig(const ThermalSensitivitySettings& settings, SinkArgs... sinkArgs)
      : sink(sinkArgs...), job(settings, sink, link, events, commands) {}
  Sink sink;
  RecordingEvents events;
  CountingLink link{events};
  CommandBuffer commands{64};
  ReceiptJob job;
};

Picture pictureOf(int32_t width, int32_t height, unsigned salt) {
  Picture p{width, height, Bytes(static_cast<size_t>(PagePictureStride(width)) * static_cast<size_t>(height), 0)};
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < 3 * width; ++x)
      p.pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
          static_cast<unsigned char>((x * 7 + y * 13 + static_cast<int32_t>(salt) * 41) & 0xFF);
  return p;
}

ThermalSensitivitySettings settingsWith(int32_t cut, int32_t drawer) {
  ThermalSensitivitySettings s = receiptDefaults();
  s.paperCutMode = cut;
  s.cashDrawer = drawer;
  s.trimBlank = 0;
  s.printableWidth = 0;
  return s;
}

// The stream as tokens: R<rows> a raster picture, P/F a partial/full cut,
// D1/D2 a drawer pulse; the framing, feeds and other commands left out.
std::string tokens(const Bytes& bytes) {
  const PrinterStream stream = parsePrinterStream(bytes);
  std::string out;
  for (const std::string& c : stream.commands) {
    std::string t;
    if (c.rfind("raster ", 0) == 0)
      t.assign(1, 'R').append(std::to_string(std::strtol(c.c_str() + c.find('x') + 1, nullptr, 10)));
    else if (c.rfind("cut partial", 0) == 0)
      t = "P";
    else if (c.rfind("cut full", 0) == 0)
      t = "F";
    else if (c.rfind("drawer ", 0) == 0)
      t = "D" + c.substr(7, 1);
    else if (c.rfind("unknown", 0) == 0)
      t = "?";
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// Pages of 40, 25 and 33 rows, 72 dots wide.
std::vector<Picture> threePages() { return {pictureOf(72, 40, 1), pictureOf(72, 25, 2), pictureOf(72, 33, 3)}; }

// The collated stream as a job of pages of one copy each sends it: every
// copy of every page printed from a fresh picture with printColourPage.
Bytes onePageAtATime(const ThermalSensitivitySettings& settings, const std::vector<Picture>& pages, int copies) {
  JobRig<> rig(settings);
  for (int c = 0; c < copies; ++c)
    for (Picture page : pages)
      EXPECT_EQ(rig.job.printColourPage(page.pixels.data(), page.width, page.height, 1), PageResult::kPrinted);
  EXPECT_TRUE(rig.job.finish());
  return rig.sink.bytes;
}

TEST(ReceiptJobCopies, CollatedCopiesFromPreparedPagesGiveTheStreamOfOneCopyPages) {
  const struct Case {
    int32_t cut;
    int32_t drawer;
    const char* want;  // two copies of pages of 40, 25 and 33 rows
  } cases[] = {
      {0, 0, "R160 R145 R153 R160 R145 R153"},
      {1, 0, "R160 R145 R153 R160 R145 R153 P"},
      {2, 0, "R160 R145 R153 R160 R145 R153 F"},
      {3, 0, "R160 P R145 P R153 P R160 P R145 P R153 P"},
      {4, 0, "R160 F R145 F R153 F R160 F R145 F R153 F"},
      {3, 1, "D1 R160 P R145 P R153 P R160 P R145 P R153 P"},
      {4, 4, "R160 F R145 F R153 F R160 F R145 F R153 F D2"},
      {2, 3, "D2 R160 R145 R153 R160 R145 R153 F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PaperCutMode " + std::to_string(c.cut) + ", CashDrawer " + std::to_string(c.drawer));
    const ThermalSensitivitySettings settings = settingsWith(c.cut, c.drawer);
    JobRig<> rig(settings);
    std::vector<Picture> pages = threePages();
    std::vector<PreparedColourPage> prepared(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      ASSERT_TRUE(rig.job.prepareColourPage(pages[i].pixels.data(), pages[i].width, pages[i].height, &prepared[i]));
      EXPECT_GT(prepared[i].heldBytes(), 0u);
      ASSERT_EQ(rig.job.sendColourPage(prepared[i], 1), PageResult::kPrinted);
    }
    for (const PreparedColourPage& page : prepared) ASSERT_EQ(rig.job.sendColourPage(page, 1), PageResult::kPrinted);
    ASSERT_TRUE(rig.job.finish());
    EXPECT_EQ(tokens(rig.sink.bytes), c.want);
    EXPECT_TRUE(rig.sink.bytes == onePageAtATime(settings, threePages(), 2)) << "not the stream of one-copy pages";
    EXPECT_EQ(rig.link.copiesBegun, 6);
    EXPECT_EQ(rig.link.waits, 7) << "one readiness wait per copy and one at the job's end";
    EXPECT_EQ(rig.link.ends, 6);
    EXPECT_EQ(rig.events.errors, "");
  }
}

// Uncollated copies of a prepared page are printColourPage's, byte for
// byte; sending it once more repeats its copy exactly.
TEST(ReceiptJobCopies, PreparedPageSendsThePrintColourPageCopiesAndAgain) {
  for (const int32_t cut : {0, 3, 4}) {
    SCOPED_TRACE("PaperCutMode " + std::to_string(cut));
    const ThermalSensitivitySettings settings = settingsWith(cut, 0);
    Bytes printed;
    {
      JobRig<> rig(settings);
      Picture page = pictureOf(100, 30, 5);
      ASSERT_EQ(rig.job.printColourPage(page.pixels.data(), page.width, page.height, 3), PageResult::kPrinted);
      printed = rig.sink.bytes;
    }
    JobRig<> rig(settings);
    Picture page = pictureOf(100, 30, 5);
    PreparedColourPage prepared;
    ASSERT_TRUE(rig.job.prepareColourPage(page.pixels.data(), page.width, page.height, &prepared));
    EXPECT_TRUE(rig.sink.bytes.empty()) << "preparing sends nothing";
    ASSERT_EQ(rig.job.sendColourPage(prepared, 3), PageResult::kPrinted);
    EXPECT_TRUE(rig.sink.bytes == printed);
    EXPECT_EQ(rig.link.ends, 1);
    const size_t oneCopy = printed.size() / 3;
    ASSERT_EQ(rig.job.sendColourPage(prepared, 1), PageResult::kPrinted);
    ASSERT_EQ(rig.sink.bytes.size(), printed.size() + oneCopy);
    EXPECT_TRUE(Bytes(rig.sink.bytes.end() - static_cast<long>(oneCopy), rig.sink.bytes.end()) ==
                Bytes(printed.end() - static_cast<long>(oneCopy), printed.end()));
  }
}

// A page that cannot be prepared sends nothing and ends its copies for the
// link; a refused block or a cancel stops the copies where they are.
TEST(ReceiptJobCopies, FailuresAndCancelStopTheCopies) {
  {
    ThermalSensitivitySettings settings = settingsWith(3, 1);
    settings.binarizationAlgorithm = 1;  // selects no method
    JobRig<> rig(settings);
    Picture page = pictureOf(72, 20, 1);
    PreparedColourPage prepared;
    EXPECT_FALSE(rig.job.prepareColourPage(page.pixels.data(), page.width, page.height, &prepared));
    EXPECT_NE(rig.events.errors.find("ERROR: Imagealgorithm 1"), std::string::npos) << rig.events.errors;
    EXPECT_TRUE(rig.sink.bytes.empty());
    EXPECT_EQ(rig.link.ends, 1);
  }
  {
    // The first copy is framing, picture, feed and cut blocks; the second
    // copy's first block is refused.
    const ThermalSensitivitySettings settings = settingsWith(3, 0);
    JobRig<> probe(settings);
    Picture page = pictureOf(72, 20, 1);
    ASSERT_EQ(probe.job.printColourPage(page.pixels.data(), page.width, page.height, 1), PageResult::kPrinted);
    JobRig<RefusingSink> rig(settings, static_cast<int>(probe.sink.blockSizes.size()));
    page = pictureOf(72, 20, 1);
    PreparedColourPage prepared;
    ASSERT_TRUE(rig.job.prepareColourPage(page.pixels.data(), page.width, page.height, &prepared));
    EXPECT_EQ(rig.job.sendColourPage(prepared, 3), PageResult::kFailed);
    EXPECT_TRUE(rig.sink.bytes == probe.sink.bytes) << "one copy went out";
    EXPECT_EQ(rig.link.ends, 1);
  }
  {
    const ThermalSensitivitySettings settings = settingsWith(4, 0);
    JobRig<> rig(settings);
    rig.events.cancelAfterCopies = 2;
    Picture page = pictureOf(72, 20, 1);
    PreparedColourPage prepared;
    ASSERT_TRUE(rig.job.prepareColourPage(page.pixels.data(), page.width, page.height, &prepared));
    EXPECT_EQ(rig.job.sendColourPage(prepared, 5), PageResult::kCanceled);
    EXPECT_EQ(tokens(rig.sink.bytes), "R140 F R140 F");
    EXPECT_EQ(rig.job.sendColourPage(prepared, 1), PageResult::kCanceled);
    EXPECT_EQ(tokens(rig.sink.bytes), "R140 F R140 F") << "nothing is sent after the cancel";
  }
}

}  // namespace

namespace {

// A sink that also notes the offset of every receipt start.
class MarkingSink : public MemorySink {
 public:
  void receiptBegins() override { marks.push_back(bytes.size()); }
  std::vector<size_t> marks;
};

// Each copy is one receipt for a sink that keeps bytes to send them again:
// its start is marked before any of its bytes (the drawer pulse of the first
// one included), so the bytes between two marks are exactly one copy.
TEST(ReceiptJobCopies, EveryCopyIsMarkedAsAReceiptStartBeforeItsFirstByte) {
  for (const int32_t cut : {0, 4}) {
    SCOPED_TRACE("PaperCutMode " + std::to_string(cut));
    JobRig<MarkingSink> rig(settingsWith(cut, 1));
    Picture page = pictureOf(100, 30, 7);
    ASSERT_EQ(rig.job.printColourPage(page.pixels.data(), page.width, page.height, 3), PageResult::kPrinted);
    ASSERT_TRUE(rig.job.finish());
    const Bytes& all = rig.sink.bytes;
    ASSERT_EQ(rig.sink.marks.size(), 3u);
    EXPECT_EQ(rig.sink.marks[0], 0u);
    std::vector<std::string> segments;
    for (size_t i = 0; i < 3; ++i) {
      const size_t from = rig.sink.marks[i], to = i + 1 < 3 ? rig.sink.marks[i + 1] : all.size();
      ASSERT_LT(from, to);
      segments.push_back(tokens(Bytes(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to))));
    }
    // One picture, and the cut after it when the job cuts after each page.
    const std::string& copy = segments[2];
    EXPECT_EQ(copy.rfind('R', 0), 0u) << copy;
    EXPECT_EQ(copy.find(' ') == std::string::npos, cut == 0) << copy;
    if (cut == 4) {
      EXPECT_EQ(copy.substr(copy.size() - 2), " F");
    }
    EXPECT_EQ(segments[1], copy);
    EXPECT_EQ(segments[0], "D1 " + copy);
  }
}

}  // namespace
