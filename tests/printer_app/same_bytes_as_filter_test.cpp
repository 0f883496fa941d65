// The application's pages against the filter itself: through the receipt
// job, as the application enters it, a page gives the bytes the filter sends
// for it (the whole job: drawer pulses, copies, cuts), with chosen options
// over a test PPD and with the application's own defaults against the
// shipped printer description; pages worked on several threads at once
// come out as one at a time; then the receipt options on their own.
#include "engine/page_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../filter/filter_run_support.h"
#include "engine/option_table.h"
#include "engine/receipt_job.h"
#include "printer_app/drivers.h"
#include "printer_app/raster_page.h"
#include "printer_app/vendor_options.h"

namespace {

using Bytes = std::vector<unsigned char>;

class QuietEvents : public EncoderEvents {
 public:
  void log(const char*) override {}
  void error(const char* line) override { errors += line; }
  bool canceled() override { return false; }
  std::string errors;
};

// A printer that is always ready and answers every copy.
class ReadyLink : public PrinterLink {
 public:
  bool waitUntilReady() override {
    ++waits;
    return true;
  }
  void copyBegins() override {}
  CopyAnswer copyAnswer(int, int) override { return CopyAnswer::kAnswered; }
  void copiesEnd() override {}
  void pageBegins() override {}
  bool pageAnswer(bool) override { return true; }
  int waits = 0;
};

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

// The whole job of one colour page of `copies` copies as the application
// sends it through the receipt job, recorded. *error gets the job's
// "ERROR: " line when the page fails.
bool appJob(PagePicture& picture, const ThermalSensitivitySettings& settings, int copies, Bytes* out,
            std::string* error) {
  MemorySink sink;
  ReadyLink link;
  QuietEvents events;
  CommandBuffer commands(64);
  ReceiptJob job(settings, sink, link, events, commands);
  const PageResult result = job.printColourPage(picture.pixels.data(), picture.width, picture.height, copies);
  *error = events.errors;
  if (result != PageResult::kPrinted) return false;
  if (!job.finish()) {
    *error = "the job did not finish";
    return false;
  }
  *out = sink.bytes;
  return true;
}

// What the filter sent, without what is not the receipt job's: the status
// queries and the initialise that the page loop sends at each page start.
Bytes jobBytesOf(const PrinterStream& out) {
  Bytes bytes;
  bool pageStartSkipped = false;
  for (size_t i = 0; i < out.commands.size(); ++i) {
    if (out.commands[i] == "status query") continue;
    if (!pageStartSkipped && out.commands[i] == "init") {
      pageStartSkipped = true;
      continue;
    }
    const size_t to = i + 1 < out.commands.size() ? out.offsets[i + 1] : out.parsed;
    bytes.insert(bytes.end(), out.bytes.begin() + static_cast<long>(out.offsets[i]),
                 out.bytes.begin() + static_cast<long>(to));
  }
  return bytes;
}

// Where two streams first differ, for the failure message.
std::string firstDifference(const Bytes& a, const Bytes& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "equal";
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(at) + ": " + (at < a.size() ? std::to_string(a[at]) : "end") + " vs " +
         (at < b.size() ? std::to_string(b[at]) : "end");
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

// The settings the test PPD gives the filter, `ppd` over its defaults; an
// option the PPD leaves out reads -1, as in the filter.
ThermalSensitivitySettings settingsOf(const PpdDefaults& ppd) {
  PpdDefaults all = defaultPpdOptions();
  for (const auto& [k, v] : ppd) all[k] = v;
  ThermalSensitivitySettings s{};
  for (const ReceiptOption& o : receiptOptions()) {
    const auto found = all.find(o.ppdKeyword);
    s.*o.field = found == all.end() || found->second == -1 ? -1 : found->second;
  }
  s.printableWidth = -1;
  return s;
}

class SameBytesAsFilterTest : public FilterRunTest {};

TEST_F(SameBytesAsFilterTest, JobBytesEqualTheFilters) {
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
       {{"TrimBlank", 2}, {"Imagealgorithm", 7}, {"Blackandwhiteinversion", 1}, {"PaperCutMode", 4}},
       8},
      {"white top and bottom left out, long feed", {{"TrimBlank", 2}, {"Imagealgorithm", 10}, {"MediaType", 2}}, 8},
      {"white page trimmed: its blank rows fed, then the cut",
       {{"TrimBlank", 2}, {"Imagealgorithm", 10}, {"PaperCutMode", 3}},
       20},
  };
  for (cups_cspace_t space : {CUPS_CSPACE_K, CUPS_CSPACE_RGB}) {
    for (const auto& [name, ppd, whiteRows] : cases) {
      SCOPED_TRACE(std::string(name) + (space == CUPS_CSPACE_K ? ", gray page" : ", RGB page"));
      usePpdOptions(ppd);
      const TestPage page = gradientPage(96, 40, space, whiteRows);
      const FilterResult run = runFilter(runOf({page}));
      ASSERT_EQ(run.exitStatus, 0) << run.err;

      PagePicture picture = pictureOf(page);
      Bytes app;
      std::string error;
      ASSERT_TRUE(appJob(picture, settingsOf(ppd), 1, &app, &error)) << error;
      const Bytes filter = jobBytesOf(run.out);
      EXPECT_TRUE(app == filter) << firstDifference(app, filter) << "\n" << commandSummary(run.out);
    }
  }
}

// With no option chosen anywhere, the application's defaults (its vendor
// attributes' "-default" values and the model's head width) print what the
// filter prints with the shipped printer description: the same cut after
// the job, the same blank rows left out, the same method.
TEST(SameBytesAsFilterDefaults, ApplicationDefaultsGiveTheFiltersBytesWithTheShippedPpd) {
  const struct {
    const char* ppd;
    const char* driver;
    unsigned width;
    unsigned copies;
  } models[] = {{"vtp80.ppd", "vantrel_tp80", 576, 2}, {"vtp58.ppd", "vantrel_tp58", 384, 1}};
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  addVendorOptions(&data, &attrs);
  for (const auto& m : models) {
    const PrinterModel* model = printerModelForDriver(m.driver);
    ASSERT_NE(model, nullptr) << m.driver;
    for (cups_cspace_t space : {CUPS_CSPACE_K, CUPS_CSPACE_RGB}) {
      SCOPED_TRACE(std::string(m.ppd) + (space == CUPS_CSPACE_K ? ", gray page" : ", RGB page"));
      TestPage page = gradientPage(m.width, 60, space, 10);
      page.header.NumCopies = m.copies;
      FilterRun run;
      run.executable = RV_FILTER_PATH;
      run.stdinBytes = makeRasterStream({page});
      run.env = {"PPD=" + std::string(RV_BINARY_DIR) + "/ppd/" + m.ppd, "RASTERTOVANTREL_POLL_MS=10",
                 "RASTERTOVANTREL_ANSWER_MS=300", "RASTERTOVANTREL_SILENCE_MS=600",
                 "RASTERTOVANTREL_COPY_ANSWER_MS=300"};
      run.printer = steadyPrinter(PrinterCondition::kNormal);
      const FilterResult filterRun = runFilter(run);
      ASSERT_EQ(filterRun.exitStatus, 0) << filterRun.err;
      ASSERT_EQ(filterRun.out.cuts.size(), 1u) << "the shipped default cuts once, after the job";

      ThermalSensitivitySettings settings = receiptSettingsForJob(attrs, nullptr);
      settings.printableWidth = model->dots;
      PagePicture picture = pictureOf(page);
      Bytes app;
      std::string error;
      ASSERT_TRUE(appJob(picture, settings, static_cast<int>(m.copies), &app, &error)) << error;
      const Bytes filter = jobBytesOf(filterRun.out);
      EXPECT_TRUE(app == filter) << firstDifference(app, filter) << "\n" << commandSummary(filterRun.out);
    }
  }
  ippDelete(attrs);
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

TEST(SameBytesAsFilter, PagesWorkedOnAtOnceComeOutAsOneAtATime) {
  const int32_t methods[] = {0, 2, 3, 7, 8, 9, 10, 11};
  const TestPage page = gradientPage(200, 90, CUPS_CSPACE_RGB);
  auto jobFor = [&page](int32_t method, Bytes* out) {
    PagePicture picture = pictureOf(page);
    ThermalSensitivitySettings s = receiptDefaults();
    s.binarizationAlgorithm = method;
    s.threshholdByManual = method == 10 ? 100 : 0;
    s.brightness = method;
    std::string error;
    appJob(picture, s, 1, out, &error);
  };
  Bytes alone[8], together[8];
  for (int i = 0; i < 8; ++i) jobFor(methods[i], &alone[i]);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(jobFor, methods[i], &together[i]);
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(methods[i]);
    ASSERT_FALSE(alone[i].empty());
    EXPECT_TRUE(together[i] == alone[i]);
  }
}

TEST(SameBytesAsFilter, TrimmingLeavesOutWhiteRowsAtTheChosenEnds) {
  struct Case {
    int trim;
    int rows;  // raster rows sent: picture rows kept + 120 blank rows
  } cases[] = {{0, 100 + 120}, {1, 60 + 120}, {2, 30 + 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE("TrimBlank " + std::to_string(c.trim));
    PagePicture picture;
    ASSERT_TRUE(resizePagePicture(picture, 64, 100));
    for (int y = 30; y < 60; ++y) std::fill_n(pagePictureRow(picture, y), 3 * 64, 0);  // black band
    ThermalSensitivitySettings s = receiptDefaults();
    s.binarizationAlgorithm = 10;
    s.threshholdByManual = 128;
    s.trimBlank = c.trim;
    Bytes job;
    std::string error;
    ASSERT_TRUE(appJob(picture, s, 1, &job, &error)) << error;
    EXPECT_EQ(rasterRows(job), c.rows);
  }
}

// As the filter does, the paper mode's blank rows of a page without a dot
// are fed (ESC J 120) rather than sent; the default cut after the job ends it.
TEST(SameBytesAsFilter, AWhitePageTrimmedSendsNoPicture) {
  PagePicture picture;
  ASSERT_TRUE(resizePagePicture(picture, 64, 50));
  const ThermalSensitivitySettings s = receiptDefaults();
  Bytes job;
  std::string error;
  ASSERT_TRUE(appJob(picture, s, 1, &job, &error)) << error;
  EXPECT_EQ(rasterRows(job), 0);
  EXPECT_EQ(job, (Bytes{0x1B, 0x40, 0x1D, 0x83, 4, 0x1B, 0x61, 1, 0x1B, 0x4A, 120, 0x1D, 0x56, 0x42, 0x00}));
}

TEST(SameBytesAsFilter, CutAndDrawerBytesComeWhereTheirModesPutThem) {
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
    ThermalSensitivitySettings s = receiptDefaults();
    s.paperCutMode = c.cut;
    s.cashDrawer = c.drawer;
    PagePicture picture;
    ASSERT_TRUE(resizePagePicture(picture, 32, 8));
    Bytes job;
    std::string error;
    ASSERT_TRUE(appJob(picture, s, 1, &job, &error)) << error;
    ASSERT_GE(job.size(), c.start.size() + c.end.size() + c.pageTail.size() + 2);
    EXPECT_EQ(Bytes(job.begin(), job.begin() + static_cast<long>(c.start.size())), c.start);
    EXPECT_EQ(job[c.start.size()], 0x1B);  // the copy's initialise follows at once
    EXPECT_EQ(job[c.start.size() + 1], 0x40);
    EXPECT_EQ(Bytes(job.end() - static_cast<long>(c.end.size()), job.end()), c.end);
    const auto copyEnd = job.end() - static_cast<long>(c.end.size());
    EXPECT_EQ(Bytes(copyEnd - static_cast<long>(c.pageTail.size()), copyEnd), c.pageTail);
  }
}

TEST(SameBytesAsFilter, RefusesUnknownMethodsAndImpossiblePages) {
  PagePicture picture;
  ASSERT_TRUE(resizePagePicture(picture, 16, 4));
  ThermalSensitivitySettings s = receiptDefaults();
  s.binarizationAlgorithm = 5;
  Bytes job;
  std::string error;
  EXPECT_FALSE(appJob(picture, s, 1, &job, &error));
  EXPECT_EQ(error, "ERROR: Imagealgorithm 5 selects no binarization method.\n");
  EXPECT_TRUE(job.empty());

  PagePicture empty;
  EXPECT_FALSE(appJob(empty, receiptDefaults(), 1, &job, &error));
  EXPECT_EQ(error, "ERROR: A page of 0 x 0 dots gives a packed picture of 0 bytes; nothing to print.\n");
  EXPECT_FALSE(resizePagePicture(empty, 0, 10));
  EXPECT_FALSE(resizePagePicture(empty, 600000, 10));  // rows wider than a raster image
  EXPECT_FALSE(resizePagePicture(empty, 576, -1));
}

}  // namespace

namespace {

// The picture of a gray page (its lines read as colour space K when
// `blackIsHigh`, else as sGray) as the application collected it before:
// three bytes per dot from the first line; or as it does now: one byte per
// dot, then grown into the RGB picture in place.
PagePicture grayPageAs(const TestPage& page, bool blackIsHigh, bool oneBytePerDot) {
  const cups_page_header2_t& h = page.header;
  PagePicture picture;
  EXPECT_TRUE(resizePagePicture(picture, static_cast<int32_t>(h.cupsWidth), static_cast<int32_t>(h.cupsHeight),
                                oneBytePerDot ? 1 : 3));
  if (oneBytePerDot) {
    EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(h.cupsWidth) * h.cupsHeight) << "one byte per dot";
  }
  const LineWindow window = lineWindowFor(static_cast<int>(h.cupsWidth), static_cast<int>(h.cupsWidth));
  for (unsigned y = 0; y < h.cupsHeight; ++y) {
    const unsigned char* line = page.data.data() + static_cast<size_t>(y) * h.cupsBytesPerLine;
    unsigned char* row = pagePictureRow(picture, static_cast<int32_t>(y));
    if (oneBytePerDot)
      lineToGrayRow(line, window, blackIsHigh, row);
    else
      lineToPictureRow(line, window, 1, blackIsHigh, row);
  }
  if (oneBytePerDot) {
    EXPECT_TRUE(expandPagePictureToRgb(picture));
  }
  return picture;
}

}  // namespace

// A gray page held at one byte per dot until the page pipeline runs gives
// the picture of three bytes per dot byte for byte (row fill included, on
// widths whose rows need it), and so the same job bytes, under methods
// and adjustments that read every byte of the picture.
TEST(PageWork, GrayPagesHeldAtOneBytePerDotGiveTheSameBytes) {
  struct Case {
    unsigned width, height;
    bool blackIsHigh;
    int32_t method, brightness, contrast, offsetX, offsetY;
  } cases[] = {
      {576, 300, true, 7, 0, 0, 0, 0},   {575, 211, false, 7, 0, 0, 0, 0},    {383, 97, true, 0, 20, -30, 0, 0},
      {577, 64, false, 2, 0, 50, 1, -1}, {130, 301, true, 10, -40, 0, -1, 2}, {1, 5, false, 11, 0, 0, 0, 0},
      {384, 150, false, 3, 0, 0, 0, 0},  {75, 40, true, 9, 100, 100, 0, 0},   {200, 90, false, 8, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " method " + std::to_string(c.method));
    const TestPage page = gradientPage(c.width, c.height, CUPS_CSPACE_K, 3);
    PagePicture rgb = grayPageAs(page, c.blackIsHigh, false);
    PagePicture gray = grayPageAs(page, c.blackIsHigh, true);
    ASSERT_EQ(gray.bytesPerDot, 3);
    ASSERT_EQ(gray.pixels.size(), rgb.pixels.size());
    EXPECT_EQ(std::memcmp(gray.pixels.data(), rgb.pixels.data(), rgb.pixels.size()), 0) << "the pictures differ";

    ThermalSensitivitySettings s = receiptDefaults();
    s.binarizationAlgorithm = c.method;
    s.brightness = c.brightness;
    s.contrast = c.contrast;
    s.horizontalOffset = c.offsetX;
    s.verticalOffset = c.offsetY;
    s.printableWidth = 576;
    Bytes fromRgb, fromGray;
    std::string error;
    ASSERT_TRUE(appJob(rgb, s, 2, &fromRgb, &error)) << error;
    ASSERT_TRUE(appJob(gray, s, 2, &fromGray, &error)) << error;
    EXPECT_EQ(firstDifference(fromGray, fromRgb), "equal");
  }
  // An RGB picture is left as it is; a copy holds its own bytes.
  PagePicture rgb;
  ASSERT_TRUE(resizePagePicture(rgb, 3, 2));
  pagePictureRow(rgb, 1)[0] = 7;
  PagePicture copy = rgb;
  ASSERT_TRUE(expandPagePictureToRgb(copy));
  ASSERT_EQ(copy.pixels.size(), rgb.pixels.size());
  EXPECT_NE(copy.pixels.data(), rgb.pixels.data());
  EXPECT_EQ(std::memcmp(copy.pixels.data(), rgb.pixels.data(), rgb.pixels.size()), 0);
}
