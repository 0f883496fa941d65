// The application's page work against the filter itself: for the same page
// and settings, the bytes of a copy sent through a recording sink equal what
// the filter sends, the receipt options' cut, drawer and trimming included;
// pages worked on several threads at once come out as one at a time; then
// the receipt options on their own.
#include "printer_app/page_work.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../filter/filter_run_support.h"
#include "printer_app/raster_job.h"

namespace {

using Bytes = std::vector<unsigned char>;

class QuietEvents : public EncoderEvents {
 public:
  void log(const char*) override {}
  bool canceled() override { return false; }
};

// One copy of the page, as the application sends it, recorded.
bool encodePage(PagePicture& picture, const PageSettings& settings, Bytes* copy, std::string* error) {
  PackedPage packed;
  if (!preparePage(picture, settings, &packed, error)) return false;
  MemorySink sink;
  QuietEvents events;
  if (sendPageCopy(sink, events, packed, settings) != EncodeResult::kSent) {
    *error = "the encoder did not send the copy";
    return false;
  }
  *copy = sink.bytes;
  return true;
}

// The page picture the application builds from the lines of `page`.
PagePicture pictureOf(const TestPage& page) {
  const cups_page_header2_t& h = page.header;
  PagePicture picture;
  EXPECT_TRUE(resizePagePicture(picture, static_cast<int32_t>(h.cupsWidth), static_cast<int32_t>(h.cupsHeight)));
  const int bytesPerDot = h.cupsColorSpace == CUPS_CSPACE_K ? 1 : 3;
  const LineWindow window = lineWindowFor(static_cast<int>(h.cupsWidth), static_cast<int>(h.cupsWidth));
  for (unsigned y = 0; y < h.cupsHeight; ++y)
    lineToPictureRow(page.data.data() + static_cast<size_t>(y) * h.cupsBytesPerLine, window, bytesPerDot,
                     h.cupsColorSpace == CUPS_CSPACE_K, pagePictureRow(picture, static_cast<int32_t>(y)));
  return picture;
}

// A page with dark and light parts, so that every method has work to do;
// its first and last `whiteRows` rows are white.
TestPage gradientPage(unsigned width, unsigned height, cups_cspace_t space, unsigned whiteRows = 0) {
  TestPage page;
  page.header = makePageHeader(width, height, 8, space);
  page.data.assign(static_cast<size_t>(page.header.cupsBytesPerLine) * height, 0);
  const unsigned dot = space == CUPS_CSPACE_K ? 1 : 3;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (unsigned c = 0; c < dot; ++c)
        page.data[y * page.header.cupsBytesPerLine + x * dot + c] =
            static_cast<unsigned char>((x * 255 / width + y * 3 + c * 40) & 0xFF);
  const unsigned char white = space == CUPS_CSPACE_K ? 0 : 255;
  for (unsigned y = 0; y < height; ++y)
    if (y < whiteRows || y + whiteRows >= height)
      std::fill_n(page.data.begin() + static_cast<long>(y * page.header.cupsBytesPerLine), width * dot, white);
  return page;
}

struct SameBytesCase {
  const char* name;
  cups_cspace_t space;
  PpdDefaults ppd;        // filter options over the test PPD's defaults
  PageSettings settings;  // the same choices for the application
};

PageSettings settingsOf(const PpdDefaults& ppd) {
  PpdDefaults all = defaultPpdOptions();
  for (const auto& [k, v] : ppd) all[k] = v;
  PageSettings s;
  s.paperMode = all["MediaType"];
  s.density = all["Density"];
  s.openingFeed = all["Openingfeed"];
  s.brightness = all["Brightness"];
  s.contrast = all["Contrast"];
  s.method = all["Imagealgorithm"];
  s.threshold = all["Threshold"];
  s.horizontalOffset = all["HorizontalOffset"];
  s.verticalOffset = all["VerticalOffset"];
  s.inversion = all["Blackandwhiteinversion"];
  s.cutMode = all["PaperCutMode"];
  s.afterFeed = all["AfterFeed"];
  s.cashDrawer = all["CashDrawer"];
  s.trimBlank = all["TrimBlank"];
  return s;
}

class PageWorkTest : public FilterRunTest {};

// The copy, and the job's start and end bytes, against the filter's stream:
// the start bytes just before the copy, the end bytes last.
TEST_F(PageWorkTest, CopyBytesEqualTheFilters) {
  struct Case {
    const char* name;
    PpdDefaults ppd;
    unsigned whiteRows = 0;  // of the 40 rows, at the top and at the bottom
  };
  const std::vector<Case> cases = {
      {"otsu, defaults", {}},
      {"ordered 8x8", {{"Imagealgorithm", 2}}},
      {"ordered 16x16", {{"Imagealgorithm", 3}}},
      {"floyd-steinberg, brightness, contrast", {{"Imagealgorithm", 7}, {"Brightness", 10}, {"Contrast", -1}}},
      {"burkes, offsets", {{"Imagealgorithm", 8}, {"HorizontalOffset", 1}, {"VerticalOffset", -1}}},
      {"sierra, inversion", {{"Imagealgorithm", 9}, {"Blackandwhiteinversion", 1}}},
      {"fixed threshold, label paper", {{"Imagealgorithm", 10}, {"Threshold", 100}, {"MediaType", 3}}},
      {"stucki, long feed, no after feed", {{"Imagealgorithm", 11}, {"MediaType", 2}, {"AfterFeed", -1}}},
      {"otsu, manual threshold, density", {{"Threshold", 40}, {"Density", 7}, {"Openingfeed", 40}}},
      {"partial cut after the job, drawer 1 at the start", {{"PaperCutMode", 1}, {"CashDrawer", 1}}},
      {"full cut after the job, drawer 2 at the end", {{"PaperCutMode", 2}, {"CashDrawer", 4}}},
      {"partial cut after each page, drawer 1 at the end", {{"PaperCutMode", 3}, {"CashDrawer", 2}}},
      {"full cut after each page, drawer 2 at the start, no after feed",
       {{"PaperCutMode", 4}, {"CashDrawer", 3}, {"AfterFeed", -1}}},
      {"white margins kept", {{"TrimBlank", 0}, {"Imagealgorithm", 10}}, 8},
      {"white bottom left out", {{"TrimBlank", 1}, {"Imagealgorithm", 10}}, 8},
      {"white top and bottom left out, inversion, cut",
       {{"TrimBlank", 2}, {"Imagealgorithm", 7}, {"Blackandwhiteinversion", 1}, {"PaperCutMode", 4}}, 8},
      {"white top and bottom left out, long feed", {{"TrimBlank", 2}, {"Imagealgorithm", 10}, {"MediaType", 2}}, 8},
      {"white page trimmed: its blank rows fed, then the cut",
       {{"TrimBlank", 2}, {"Imagealgorithm", 10}, {"PaperCutMode", 3}}, 20},
  };
  for (cups_cspace_t space : {CUPS_CSPACE_K, CUPS_CSPACE_RGB}) {
    for (const auto& [name, ppd, whiteRows] : cases) {
      SCOPED_TRACE(std::string(name) + (space == CUPS_CSPACE_K ? ", gray page" : ", RGB page"));
      usePpdOptions(ppd);
      const TestPage page = gradientPage(96, 40, space, whiteRows);
      const FilterResult run = runFilter(runOf({page}));
      ASSERT_EQ(run.exitStatus, 0) << run.err;

      PagePicture picture = pictureOf(page);
      Bytes copy;
      std::string error;
      const PageSettings settings = settingsOf(ppd);
      ASSERT_TRUE(encodePage(picture, settings, &copy, &error)) << error;

      // The copy starts with the initialise that the density command follows.
      size_t start = run.out.bytes.size();
      for (size_t i = 0; i + 1 < run.out.commands.size(); ++i)
        if (run.out.commands[i] == "init" && run.out.commands[i + 1].rfind("density", 0) == 0) {
          start = run.out.offsets[i];
          break;
        }
      ASSERT_LE(start + copy.size(), run.out.bytes.size());
      const Bytes sent(run.out.bytes.begin() + static_cast<long>(start),
                       run.out.bytes.begin() + static_cast<long>(start + copy.size()));
      size_t at = 0;
      while (at < copy.size() && sent[at] == copy[at]) ++at;
      EXPECT_EQ(at, copy.size()) << "the copy (" << copy.size() << " bytes) differs from the filter's at byte " << at
                                 << ": " << (at < copy.size() ? int(sent[at]) : -1) << " vs "
                                 << (at < copy.size() ? int(copy[at]) : -1);

      const Bytes jobStart = jobStartBytes(settings), jobEnd = jobEndBytes(settings);
      ASSERT_GE(start, jobStart.size());
      EXPECT_EQ(Bytes(run.out.bytes.begin() + static_cast<long>(start - jobStart.size()),
                      run.out.bytes.begin() + static_cast<long>(start)),
                jobStart);
      // After the copy the filter sends, besides its status queries, just
      // the job's end bytes: a cut after the page belongs to the copy.
      Bytes afterCopy;
      bool copyEndsACommand = start + copy.size() == run.out.parsed;
      for (size_t i = 0; i < run.out.commands.size(); ++i) {
        const size_t from = run.out.offsets[i];
        const size_t to = i + 1 < run.out.commands.size() ? run.out.offsets[i + 1] : run.out.parsed;
        if (from == start + copy.size()) copyEndsACommand = true;
        if (from >= start + copy.size() && run.out.commands[i] != "status query")
          afterCopy.insert(afterCopy.end(), run.out.bytes.begin() + static_cast<long>(from),
                           run.out.bytes.begin() + static_cast<long>(to));
      }
      EXPECT_TRUE(copyEndsACommand) << commandSummary(run.out);
      EXPECT_EQ(afterCopy, jobEnd) << commandSummary(run.out);
    }
  }
}

// Rows of the raster images in `copy` (1D 76 30 00 xL xH yL yH ...).
int rasterRows(const Bytes& copy) {
  int rows = 0;
  for (size_t i = 0; i + 8 <= copy.size();) {
    if (copy[i] == 0x1D && copy[i + 1] == 0x76 && copy[i + 2] == 0x30) {
      const int bytes = copy[i + 4] | copy[i + 5] << 8, n = copy[i + 6] | copy[i + 7] << 8;
      rows += n;
      i += 8 + static_cast<size_t>(bytes) * n;
    } else {
      ++i;
    }
  }
  return rows;
}

TEST(PageWork, PagesWorkedOnAtOnceComeOutAsOneAtATime) {
  const int32_t methods[] = {0, 2, 3, 7, 8, 9, 10, 11};
  const TestPage page = gradientPage(200, 90, CUPS_CSPACE_RGB);
  auto copyFor = [&page](int32_t method, Bytes* out) {
    PagePicture picture = pictureOf(page);
    PageSettings s;
    s.method = method;
    s.threshold = method == 10 ? 100 : 0;
    s.brightness = method;
    std::string error;
    encodePage(picture, s, out, &error);
  };
  Bytes alone[8], together[8];
  for (int i = 0; i < 8; ++i) copyFor(methods[i], &alone[i]);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(copyFor, methods[i], &together[i]);
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(methods[i]);
    ASSERT_FALSE(alone[i].empty());
    EXPECT_TRUE(together[i] == alone[i]);
  }
}

TEST(PageWork, TrimmingLeavesOutWhiteRowsAtTheChosenEnds) {
  struct Case {
    int trim;
    int rows;  // raster rows sent: picture rows kept + 120 blank rows
  } cases[] = {{0, 100 + 120}, {1, 60 + 120}, {2, 30 + 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE("TrimBlank " + std::to_string(c.trim));
    PagePicture picture;
    ASSERT_TRUE(resizePagePicture(picture, 64, 100));
    for (int y = 30; y < 60; ++y) std::fill_n(pagePictureRow(picture, y), 3 * 64, 0);  // black band
    PageSettings s;
    s.method = 10;
    s.threshold = 128;
    s.trimBlank = c.trim;
    Bytes copy;
    std::string error;
    ASSERT_TRUE(encodePage(picture, s, &copy, &error)) << error;
    EXPECT_EQ(rasterRows(copy), c.rows);
  }
}

// As the filter does, the paper mode's blank rows of a page without a dot
// are fed (ESC J 120) rather than sent.
TEST(PageWork, AWhitePageTrimmedSendsNoPicture) {
  PagePicture picture;
  ASSERT_TRUE(resizePagePicture(picture, 64, 50));
  PageSettings s;
  s.trimBlank = 2;
  Bytes copy;
  std::string error;
  ASSERT_TRUE(encodePage(picture, s, &copy, &error)) << error;
  EXPECT_EQ(rasterRows(copy), 0);
  EXPECT_EQ(copy, (Bytes{0x1B, 0x40, 0x1D, 0x83, 4, 0x1B, 0x61, 1, 0x1B, 0x4A, 120}));
}

TEST(PageWork, CutAndDrawerBytesComeWhereTheirModesPutThem) {
  struct Case {
    int cut, drawer;
    Bytes start, end, pageTail;
  } cases[] = {
      {0, 0, {}, {}, {}},
      {1, 0, {}, {0x1D, 0x56, 0x42, 0x00}, {}},
      {2, 0, {}, {0x1D, 0x56, 0x41, 0x00}, {}},
      {3, 0, {}, {}, {0x1D, 0x56, 0x42, 0x00}},
      {4, 0, {}, {}, {0x1D, 0x56, 0x41, 0x00}},
      {0, 1, {0x1B, 0x70, 0, 25, 250}, {}, {}},
      {0, 2, {}, {0x1B, 0x70, 0, 25, 250}, {}},
      {0, 3, {0x1B, 0x70, 1, 25, 250}, {}, {}},
      {2, 4, {}, {0x1D, 0x56, 0x41, 0x00, 0x1B, 0x70, 1, 25, 250}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cut " + std::to_string(c.cut) + ", drawer " + std::to_string(c.drawer));
    PageSettings s;
    s.cutMode = c.cut;
    s.cashDrawer = c.drawer;
    EXPECT_EQ(jobStartBytes(s), c.start);
    EXPECT_EQ(jobEndBytes(s), c.end);
    PagePicture picture;
    ASSERT_TRUE(resizePagePicture(picture, 32, 8));
    Bytes copy;
    std::string error;
    ASSERT_TRUE(encodePage(picture, s, &copy, &error)) << error;
    const Bytes tail(copy.end() - static_cast<long>(c.pageTail.size()), copy.end());
    EXPECT_EQ(tail, c.pageTail);
  }
}

TEST(PageWork, RefusesUnknownMethodsAndImpossiblePages) {
  PagePicture picture;
  ASSERT_TRUE(resizePagePicture(picture, 16, 4));
  PageSettings s;
  s.method = 5;
  Bytes copy;
  std::string error;
  EXPECT_FALSE(encodePage(picture, s, &copy, &error));
  EXPECT_EQ(error, "Binarization method 5 is unknown.");
  EXPECT_TRUE(copy.empty());

  PagePicture empty;
  EXPECT_FALSE(encodePage(empty, PageSettings{}, &copy, &error));
  EXPECT_EQ(error, "The page is empty.");
  EXPECT_FALSE(resizePagePicture(empty, 0, 10));
  EXPECT_FALSE(resizePagePicture(empty, 600000, 10));  // rows wider than a raster image
  EXPECT_FALSE(resizePagePicture(empty, 576, -1));
}

}  // namespace
