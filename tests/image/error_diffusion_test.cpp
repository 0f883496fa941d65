/*
 * Compares the error-diffusion binarizers with an independent model. The model turns a page into
 * grays, picks a threshold, spreads the error of each cut pixel over its neighbours and packs the
 * result, and the packed bytes must agree exactly. Further tests set the kernels' fixed fast paths
 * against the general loop, which is reached through a run-time copy of the same taps. Hand-worked
 * pictures pin down edge behaviour, and the rest cover refusals, log and trace text and parallel
 * calls. The size argument has to hold the exact packed size before each successful call.
 */
#include "image/error_diffusion.h"

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diag/trace_log.h"
#include "image_test_support.h"

namespace {

using image_test::kRefBurkes;
using image_test::kRefFloydSteinberg;
using image_test::kRefSierra;
using image_test::kRefStucki;
using image_test::RefKernel;

// ---------------------------------------------------------------------------
// Independent reference model, written from the description of the methods:
// gray code 12, the double-precision Otsu search, raster-order diffusion with
// a per-tap "whole kernel fits" test, and MSB-first packing with white = 1.

struct Page {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bytes;

  // The initialisers run in the order the members are declared, so stride has to stay before
  // bytes, whose size uses it. A row is padded to a multiple of 4: 37 pixels are 111 bytes and
  // take 112. The 0x5A fill leaves recognisable padding that must not influence any result.
  Page(int w, int h) : width(w), height(h), stride((w * 3 + 3) / 4 * 4), bytes(stride * h, 0x5A) {}
  void set(int x, int y, uint8_t b0, uint8_t b1, uint8_t b2) {
    uint8_t* p = &bytes[y * stride + 3 * x];
    p[0] = b0;
    p[1] = b1;
    p[2] = b2;
  }
  void setGray(int x, int y, uint8_t v) { set(x, y, v, v, v); }
};

// Code 12 with byte 0 weighted as blue, byte 1 green, byte 2 red.
uint8_t refGray(const Page& page, int x, int y) {
  const uint8_t* p = &page.bytes[y * page.stride + 3 * x];
  const float r = p[2], g = p[1], b = p[0];
  // Red and green are added first, then blue, then the half for rounding. Float addition depends
  // on the order, so another order could move a value across a rounding boundary and change the
  // gray. The weights add up to 1, so white gives 255.5 and is cut to 255.
  const float redGreen = 0.2126f * r + 0.7152f * g;
  const float withBlue = redGreen + 0.0722f * b;
  const float rounded = withBlue + 0.5f;
  return static_cast<uint8_t>(static_cast<int>(rounded));
}

// The grays lie without padding, so pixel (x, y) is at y * width + x, not at a multiple of the
// page stride.
std::vector<uint8_t> refGrays(const Page& page) {
  std::vector<uint8_t> gray(static_cast<size_t>(page.width * page.height));
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) gray[static_cast<size_t>(y * page.width + x)] = refGray(page, x, y);
  return gray;
}

// Counts how often each of the 256 grays occurs and searches that histogram; the pixel total goes
// along because the counts alone do not carry it directly.
int refOtsu(const Page& page) {
  std::vector<int> counts(256, 0);
  for (const uint8_t g : refGrays(page)) ++counts[g];
  return image_test::RefDoubleSearch(counts, page.width * page.height);
}

// Starts with all bits white and clears one per black pixel, so padding stays white without a
// special case. Pixel 9 clears 0x80 >> 1 = 0x40 in byte 1. Each row must hold at least width
// values, and anything but 0 counts as white.
std::vector<uint8_t> refPack(const std::vector<std::vector<uint8_t>>& rows, int width) {
  const int step = (width + 31) / 32 * 4;
  std::vector<uint8_t> out(step * rows.size(), 0xFF);
  for (size_t y = 0; y < rows.size(); ++y)
    for (int x = 0; x < width; ++x)
      if (rows[y][x] == 0) out[y * step + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  return out;
}

// The packing covers height + height0 rows, so the diffusion model has to deliver the extra rows
// as well as those of the picture.
std::vector<uint8_t> refBinarize(const Page& page, const RefKernel& kernel, int threshold, int height0) {
  return image_test::RefPack(
      image_test::RefDiffuse(refGrays(page), page.width, page.height, kernel, threshold, height0), page.width,
      page.height + height0);
}

// ---------------------------------------------------------------------------

using BinarizerFn = bool (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);

// One binarizer with what the model needs to predict its output: the reference kernel and the way
// it finds its threshold.
struct Member {
  const char* name;
  BinarizerFn run;
  const RefKernel* kernel;
  bool otsu;  // false: fixed 137
  // The smallest page on which the whole kernel fits around some pixel: reach to the left and
  // right plus 1, and reach below plus 1. Sierra reaches 2 each way and 2 down, so 5 x 3. One less
  // in either direction and no error is passed on.
  int minWidth, minHeight;
};

// The order matters, because a test below picks Burkes by index 1. The names matter too: with
// ErrorDiffusion in front they must match the trace text of the last three members.
const Member kMembers[] = {
    {"FloydSteinberg7351", ErrorDiffusionFloydSteinberg7351, &kRefFloydSteinberg, true, 3, 2},
    {"Burkes", ErrorDiffusionBurkes, &kRefBurkes, false, 5, 2},
    {"Sierra", ErrorDiffusionSierra, &kRefSierra, true, 5, 3},
    {"Stucki", ErrorDiffusionStucki, &kRefStucki, true, 5, 3},
};

// Every row is rounded up to 32 bits: 37 pixels take 8 bytes, so 24 rows and 5 extra ones need
// 232. The product is a plain int, so this suits test pages and not the huge sizes used for
// refusals.
int packedSize(int width, int rows) { return (width + 31) / 32 * 4 * rows; }

struct Result {
  bool ok;
  int32_t size;
  std::vector<uint8_t> bits;
};

// Passes the exact size the call needs and fills the buffer with 0xCC, so a byte left unwritten
// differs from the model, which gives whole white padding. The log is captured and dropped.
Result run(const Member& m, const Page& page, int height0) {
  Result r{false, packedSize(page.width, page.height + height0), {}};
  r.bits.assign(r.size, 0xCC);
  image_test::CaptureLog();
  r.ok = m.run(page.width, page.height, height0, page.bytes.data(), 12, r.bits.data(), &r.size);
  image_test::GetCapturedLog();
  return r;
}

int expectedThreshold(const Member& m, const Page& page) { return m.otsu ? refOtsu(page) : 137; }

// Gradient, colour noise from a fixed seed and dark text strokes on white.
Page variedPage(int width, int height) {
  Page page(width, height);
  std::mt19937 random(20261215);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The page is split into thirds by whole-number division: with 24 rows, 0 to 7 hold the
      // gradient, 8 to 15 the noise and 16 to 23 the strokes.
      if (y < height / 3) {
        // Divides by width - 1 so that the last column reaches 255; the width must therefore be at
        // least 2.
        const int g = x * 255 / (width - 1);
        page.set(x, y, static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g / 2 + 100));
      } else if (y < 2 * height / 3) {
        // The language leaves open in which order the three arguments are evaluated, so compilers
        // may give the draws to different bytes. That does no harm as long as both sides of a
        // comparison start from the same page, so no packed bytes of this page should be written
        // into a test as constants.
        page.set(x, y, random() & 0xFF, random() & 0xFF, random() & 0xFF);
      } else {
        const bool stroke = (x % 7 < 2 && y % 6 != 5) || (y % 6 == 2 && x % 7 < 5);
        if (stroke)
          page.set(x, y, 30, 20, 25);
        else
          page.setGray(x, y, 250);
      }
    }
  return page;
}

TEST(ErrorDiffusion, GoldenVariedPages) {
  // The widths cover a row that ends inside a byte with padding after it (37), full words without
  // padding (64) and a page barely larger than the kernels (9 x 7). The extra rows vary from none
  // to 5.
  const struct { int width, height, height0; } sizes[] = {{37, 24, 5}, {64, 18, 0}, {9, 7, 2}};
  for (const Member& m : kMembers)
    for (const auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << m.name << " " << s.width << "x" << s.height);
      const Page page = variedPage(s.width, s.height);
      const Result r = run(m, page, s.height0);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(packedSize(s.width, s.height + s.height0), r.size);
      EXPECT_EQ(refBinarize(page, *m.kernel, expectedThreshold(m, page), s.height0), r.bits);
    }
}

// The four kernels run with their taps fixed at compile time and, in the
// page binarizers, through a window of rows; a kernel built at run time with
// the same taps takes the general loop over whole pictures. Both must give
// the same floats and the same packed pages for any dither-action factor.
TEST(ErrorDiffusionCore, FixedKernelsMatchTheGeneralLoopForEveryFactor) {
  const ErrorDiffusionMethod* methods[] = {&kFloydSteinberg7351Method, &kBurkesMethod, &kSierraMethod, &kStuckiMethod};
  const Page page = variedPage(45, 31);
  for (const ErrorDiffusionMethod* method : methods) {
    const DiffusionKernel& fixed = *method->kernel;
    // The copied taps make a kernel object of their own with equal contents. It only points to
    // them, and the method below only points to the kernel, so all three have to stay alive until
    // the last run of this round.
    const std::vector<DiffusionTap> taps(fixed.taps, fixed.taps + fixed.tapCount);
    const DiffusionKernel general{taps.data(), fixed.tapCount, fixed.divisor};
    ErrorDiffusionMethod generalMethod = *method;
    generalMethod.kernel = &general;
    for (const double factor : {1.0, 0.5, 0.37, 0.0}) {
      SCOPED_TRACE(testing::Message() << method->name << " factor " << factor);
      std::mt19937 random(77);
      // Reaches below 0 and above 255, because pixels that have received errors hold such values
      // when they are cut.
      std::uniform_real_distribution<float> spread(-20.0f, 300.0f);
      std::vector<float> a(23 * 9);
      for (float& v : a) v = spread(random);
      std::vector<float> b = a;
      DiffuseErrors(a.data(), 23, 9, fixed, 127, factor);
      DiffuseErrors(b.data(), 23, 9, general, 127, factor);
      // Compares the bit patterns, which is stricter than ==: a 0.0 against a -0.0 would count as
      // a difference.
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));

      const int32_t bytes = packedSize(page.width, page.height + 4);
      // The two fills are opposite in every bit, so a byte that both paths leave unwritten cannot
      // compare equal.
      std::vector<uint8_t> windowed(bytes, 0xCC), whole(bytes, 0x33);
      int32_t windowedSize = bytes, wholeSize = bytes;
      ASSERT_TRUE(RunErrorDiffusionWith(*method, factor, page.width, page.height, 4, page.bytes.data(), 12,
                                        windowed.data(), &windowedSize));
      ASSERT_TRUE(RunErrorDiffusionWith(generalMethod, factor, page.width, page.height, 4, page.bytes.data(), 12,
                                        whole.data(), &wholeSize));
      EXPECT_EQ(wholeSize, windowedSize);
      EXPECT_EQ(whole, windowed);
    }
  }
}

// A receipt on a long page: print, then white paper to the end (written as
// white rows at once once the errors handed down cannot reach the cut), or
// print again further down, or print in the last rows. For each kernel,
// factor and threshold (up to 254, where the errors in the white paper do
// make dots) the windowed path gives the general loop's packed page.
TEST(ErrorDiffusionCore, WhitePaperAfterThePrintMatchesTheGeneralLoop) {
  const ErrorDiffusionMethod* methods[] = {&kFloydSteinberg7351Method, &kBurkesMethod, &kSierraMethod, &kStuckiMethod};
  const int width = 45, height = 300;
  const Page print = variedPage(width, 40);
  // Builds a white page and copies rows of the print to each start. Both pages have the same width
  // and therefore the same stride, and 3 x width bytes leave the padding alone. Rows past the page
  // end are dropped, and the row taken wraps around at the print's height.
  auto pageWithPrintAt = [&](std::initializer_list<int> starts, int rows) {
    Page page(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) page.setGray(x, y, 255);
    for (int start : starts)
      for (int y = 0; y < rows && start + y < height; ++y)
        std::memcpy(&page.bytes[(start + y) * page.stride], &print.bytes[(y % print.height) * print.stride], 3 * width);
    return page;
  };
  const struct {
    const char* name;
    Page page;
  } pages[] = {
      {"print then white paper", pageWithPrintAt({10}, 40)},
      {"print, white paper, print again", pageWithPrintAt({0, 200}, 25)},
      {"print in the last rows", pageWithPrintAt({297}, 3)},
      {"white paper only", pageWithPrintAt({}, 0)},
      {"a light gray band, then white paper",
       [&] {
         Page page = pageWithPrintAt({}, 0);
         // The band holds grays from 236 to 244. Threshold 230 lies below it, 240 cuts through it
         // and 254 lies above it, so the errors entering the white paper differ widely between the
         // cases.
         for (int y = 20; y < 60; ++y)
           for (int x = 0; x < width; ++x) page.setGray(x, y, static_cast<uint8_t>(236 + (x + y) % 9));
         return page;
       }()},
  };
  // Four methods, five pages, five thresholds and two factors make 200 comparisons, which is why
  // the trace names all four.
  for (const ErrorDiffusionMethod* method : methods)
    for (const auto& p : pages)
      for (const int threshold : {-1, 137, 230, 240, 254})
        for (const double factor : {1.0, 0.37}) {
          SCOPED_TRACE(testing::Message()
                       << method->name << ", " << p.name << ", threshold " << threshold << ", factor " << factor);
          ErrorDiffusionMethod fixedMethod = *method;
          fixedMethod.fixedThreshold = threshold;
          fixedMethod.schedulerLog = false;
          fixedMethod.thresholdLine = nullptr;
          const DiffusionKernel& fixed = *method->kernel;
          const std::vector<DiffusionTap> taps(fixed.taps, fixed.taps + fixed.tapCount);
          const DiffusionKernel general{taps.data(), fixed.tapCount, fixed.divisor};
          // Copied after the threshold and log settings are changed, so the two methods differ in
          // nothing but the kernel object. Copying it earlier would compare runs with different
          // thresholds.
          ErrorDiffusionMethod generalMethod = fixedMethod;
          generalMethod.kernel = &general;
          const int32_t bytes = packedSize(width, height + 2);
          std::vector<uint8_t> windowed(bytes, 0xCC), whole(bytes, 0x33);
          int32_t windowedSize = bytes, wholeSize = bytes;
          image_test::CaptureLog();
          ASSERT_TRUE(RunErrorDiffusionWith(fixedMethod, factor, width, height, 2, p.page.bytes.data(), 12,
                                            windowed.data(), &windowedSize));
          ASSERT_TRUE(RunErrorDiffusionWith(generalMethod, factor, width, height, 2, p.page.bytes.data(), 12,
                                            whole.data(), &wholeSize));
          image_test::GetCapturedLog();
          EXPECT_EQ(wholeSize, windowedSize);
          EXPECT_EQ(whole, windowed);
        }
}

// Rows of pure black and white with no error carried into them are cut at
// once in the page binarizers. Black text on white; the same with one run
// of mid-gray dots (its errors then reach every row below), placed in
// either half of the first or second block of 64 dots or in the tail of
// the row; and a gray band above the text: for each kernel, factor and
// threshold (255 included, where white dots are black and hand on their
// error) the windowed path gives the general loop's packed page.
TEST(ErrorDiffusionCore, BlackAndWhiteRowsMatchTheGeneralLoop) {
  const ErrorDiffusionMethod* methods[] = {&kFloydSteinberg7351Method, &kBurkesMethod, &kSierraMethod, &kStuckiMethod};
  // A width of 150 is two blocks of 64 and a tail of 22. Columns 3 and 40 lie in the two halves of
  // the first block, 70 and 100 in those of the second, and 135 to 146 in the tail, so every part
  // of a row is once the place where the pure black and white breaks off.
  const int width = 150, height = 48;
  // grayRun: the first column of twelve dots of 120 in row 21, or -1.
  auto text = [&](int grayRun, bool grayBand) {
    Page page(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Rows with y % 8 of 6 or 7 get no stroke and are pure white, so white rows alternate with
        // mixed ones. With levels of 0 and 255 only, a cut between them leaves no error to hand
        // on.
        const bool stroke = (x % 9 < 2 && y % 8 < 6) || (y % 8 == 3 && x % 9 < 6);
        page.setGray(x, y, stroke ? 0 : 255);
      }
    if (grayRun >= 0)
      for (int x = 0; x < 12; ++x) page.setGray(grayRun + x, 21, 120);
    // Written over the strokes of rows 20 to 22 with values from 100 to 159, so the pure rows
    // below begin with errors already carried into them.
    if (grayBand)
      for (int y = 20; y < 23; ++y)
        for (int x = 0; x < width; ++x) page.setGray(x, y, static_cast<uint8_t>(100 + (x * 7 + y) % 60));
    return page;
  };
  const struct {
    const char* name;
    Page page;
  } pages[] = {
      {"black text on white", text(-1, false)},
      {"gray dots at columns 3..14", text(3, false)},
      {"gray dots at columns 40..51", text(40, false)},
      {"gray dots at columns 70..81", text(70, false)},
      {"gray dots at columns 100..111", text(100, false)},
      {"gray dots at columns 135..146", text(135, false)},
      {"black text below a gray band", text(-1, true)},
  };
  for (const ErrorDiffusionMethod* method : methods)
    for (const auto& p : pages)
      for (const int threshold : {-1, 0, 137, 254, 255})
        for (const double factor : {1.0, 0.37}) {
          SCOPED_TRACE(testing::Message()
                       << method->name << ", " << p.name << ", threshold " << threshold << ", factor " << factor);
          ErrorDiffusionMethod fixedMethod = *method;
          fixedMethod.fixedThreshold = threshold;
          fixedMethod.schedulerLog = false;
          fixedMethod.thresholdLine = nullptr;
          const DiffusionKernel& fixed = *method->kernel;
          const std::vector<DiffusionTap> taps(fixed.taps, fixed.taps + fixed.tapCount);
          const DiffusionKernel general{taps.data(), fixed.tapCount, fixed.divisor};
          ErrorDiffusionMethod generalMethod = fixedMethod;
          generalMethod.kernel = &general;
          const int32_t bytes = packedSize(width, height + 2);
          std::vector<uint8_t> windowed(bytes, 0xCC), whole(bytes, 0x33);
          int32_t windowedSize = bytes, wholeSize = bytes;
          image_test::CaptureLog();
          ASSERT_TRUE(RunErrorDiffusionWith(fixedMethod, factor, width, height, 2, p.page.bytes.data(), 12,
                                            windowed.data(), &windowedSize));
          ASSERT_TRUE(RunErrorDiffusionWith(generalMethod, factor, width, height, 2, p.page.bytes.data(), 12,
                                            whole.data(), &wholeSize));
          image_test::GetCapturedLog();
          EXPECT_EQ(wholeSize, windowedSize);
          EXPECT_EQ(whole, windowed);
        }
}

TEST(ErrorDiffusion, PagesTooSmallForTheKernelAreThresholdedPixelByPixel) {
  for (const Member& m : kMembers) {
    // Each size is one short of the kernel in one direction, and 1 x 1 is short in both. For
    // Floyd-Steinberg that is 2 x 6 and 8 x 1. No pixel can pass its error on, so the expected
    // rows are simply each gray cut on its own.
    const int sizes[][2] = {{m.minWidth - 1, 6}, {8, m.minHeight - 1}, {1, 1}};
    for (const auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << m.name << " " << s[0] << "x" << s[1]);
      Page page(s[0], s[1]);
      std::mt19937 random(5);
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) page.setGray(x, y, random() & 0xFF);
      // The Otsu members still search the small page for their threshold; only the diffusion falls
      // away.
      const int threshold = expectedThreshold(m, page);
      std::vector<std::vector<uint8_t>> rows(page.height, std::vector<uint8_t>(page.width));
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) rows[y][x] = refGray(page, x, y) > threshold ? 255 : 0;
      const Result r = run(m, page, 0);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(refPack(rows, page.width), r.bits);
    }
  }
}

TEST(ErrorDiffusion, BurkesCutsAtExactly137) {
  for (const int gray : {136, 137, 138}) {
    SCOPED_TRACE(gray);
    Page page(3, 2);  // too narrow for the kernel: no diffusion
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) page.setGray(x, y, static_cast<uint8_t>(gray));
    const Result r = run(kMembers[1], page, 0);
    ASSERT_TRUE(r.ok);
    // Three black pixels clear the top three bits, 0001 1111. Gray 137 itself has to be black,
    // because white needs a value greater than the threshold.
    const uint8_t row = gray > 137 ? 0xFF : 0x1F;  // three pixels, padding white
    EXPECT_EQ((std::vector<uint8_t>{row, 0xFF, 0xFF, 0xFF, row, 0xFF, 0xFF, 0xFF}), r.bits);
  }
  // In the core: an accumulated value of exactly 137 is black, the next float up white.
  float values[] = {137.0f, 137.00002f};
  // A picture of 2 x 1 is smaller than the kernel, so the error of 137 from the first value does
  // not reach the second. Each value is judged alone, which makes this a test of the comparison.
  // Floats near 137 lie about 0.000015 apart.
  DiffuseErrors(values, 2, 1, kBurkesKernel, 137, 1.0);
  EXPECT_EQ(0.0f, values[0]);
  EXPECT_EQ(255.0f, values[1]);
}

TEST(ErrorDiffusion, BlankRowsAreWhiteAndUniformPagesKeepTheirLevel) {
  for (const Member& m : kMembers)
    for (const int gray : {0, 255}) {
      SCOPED_TRACE(testing::Message() << m.name << " gray " << gray);
      Page page(10, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) page.setGray(x, y, static_cast<uint8_t>(gray));
      const Result r = run(m, page, 3);
      ASSERT_TRUE(r.ok);
      ASSERT_EQ(4 * 7, r.size);
      for (int y = 0; y < 7; ++y) {
        // The extra rows follow the picture and are white even below a black page. Ten black
        // pixels clear byte 0 and the top two bits of byte 1, which gives 0x00, 0x3F and two bytes
        // of white padding. Levels of 0 and 255 equal the output they are cut to, so no error
        // arises.
        const bool black = y < 4 && gray == 0;
        const std::vector<uint8_t> row(r.bits.begin() + 4 * y, r.bits.begin() + 4 * y + 4);
        EXPECT_EQ(
            black ? (std::vector<uint8_t>{0x00, 0x3F, 0xFF, 0xFF}) : (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}),
            row)
            << "row " << y;
      }
    }
}

// Hand-worked Floyd-Steinberg passes at threshold 127.
TEST(ErrorDiffusionCore, EdgeColumnsAndLastRowPassNothingButReceive) {
  // 3 x 2: only (1, 0) lies in the window. Its error 100 sends 43.75 right,
  // which turns (2, 0) white; (0, 0) keeps its error, so (1, 0) stays black.
  float small[] = {100, 100, 100, 0, 0, 0};
  DiffuseErrors(small, 3, 2, kFloydSteinbergKernel, 127, 1.0);
  // The second row receives 18.75, 31.25 and 6.25, all far below 127, and stays black. (2, 0) was
  // cut from 143.75 to 255, but its error of -111.25 goes nowhere because it lies in the edge
  // column.
  EXPECT_THAT(small, testing::ElementsAre(0, 0, 255, 0, 0, 0));

  // 4 x 2, last row: (1, 1) = 120 must not lift (2, 1) = 126 above 127.
  float lastRow[] = {255, 255, 255, 255, 0, 120, 126, 0};
  // If the last row did pass errors on, 120 x 7/16 = 52.5 would raise the 126 to 178.5 and turn it
  // white. The first row is pure white and sends nothing down, so the result depends on this rule
  // alone.
  DiffuseErrors(lastRow, 4, 2, kFloydSteinbergKernel, 127, 1.0);
  EXPECT_THAT(lastRow, testing::ElementsAre(255, 255, 255, 255, 0, 0, 0, 0));

  // Shares received below: (1, 0) = 100 in a 3 x 3 picture sends 100 x 5/16
  // = 31.25 down and 18.75 down-left, 6.25 down-right; the middle row pixel
  // (1, 1) = 100 + 31.25 = 131.25 turns white.
  float received[] = {255, 100, 255, 0, 100, 0, 0, 0, 0};
  DiffuseErrors(received, 3, 3, kFloydSteinbergKernel, 127, 1.0);
  // The middle pixel leaves an error of 131.25 - 255 = -123.75, which lowers its lower neighbours,
  // so the last row stays black. A white pixel can take light away from others as well as a black
  // one can add it.
  EXPECT_THAT(received, testing::ElementsAre(255, 0, 255, 0, 255, 0, 0, 0, 0));
}

TEST(ErrorDiffusionCore, KernelReach) {
  const struct {
    const DiffusionKernel* kernel;
    int left, right, below;
  } cases[] = {{&kFloydSteinbergKernel, 1, 1, 1},
               {&kBurkesKernel, 2, 2, 1},
               {&kSierraKernel, 2, 2, 2},
               {&kStuckiKernel, 2, 2, 2}};
  for (const auto& c : cases) {
    const DiffusionReach reach = KernelReach(*c.kernel);
    EXPECT_EQ(c.left, reach.left);
    EXPECT_EQ(c.right, reach.right);
    EXPECT_EQ(c.below, reach.below);
    // When the weights add up to the divisor, the shares of a pixel make up its whole error at
    // factor 1.0. A mistyped weight would brighten or darken the page a little, which is hard to
    // see in any single pixel.
    int sum = 0;
    for (int i = 0; i < c.kernel->tapCount; ++i) sum += c.kernel->taps[i].weight;
    EXPECT_EQ(c.kernel->divisor, sum);
  }
}

TEST(ErrorDiffusion, FailuresReportZeroAndNeverPack) {
  const Page page(4, 4);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    // Each of these fails before packing and sets the size to 0. The overflow cases pass the
    // pointer of a 4 x 4 page, so the sizes have to be checked before any pixel is read. In the
    // last one, 1 + INT32_MAX rows do not fit 32 bits.
    const struct {
      const char* what;
      int width, height, height0;
      bool withPicture;
    } cases[] = {
        {"missing picture", 4, 4, 0, false},
        {"negative height0", 4, 4, -1, true},
        {"negative width", -4, 4, 0, true},
        {"value buffer overflows", INT32_MAX, INT32_MAX, 0, true},
        {"row count overflows", 1, 1, INT32_MAX, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<uint8_t> bits(16, 0xCC);
      int32_t size = 16;
      image_test::CaptureLog();
      const bool ok =
          m.run(c.width, c.height, c.height0, c.withPicture ? page.bytes.data() : nullptr, 12, bits.data(), &size);
      image_test::GetCapturedLog();
      EXPECT_FALSE(ok);
      EXPECT_EQ(0, size);
      EXPECT_EQ(std::vector<uint8_t>(16, 0xCC), bits);
    }
    // A size that does not match: packing refuses and leaves it unchanged.
    std::vector<uint8_t> bits(32, 0xCC);
    // A 4 x 4 page needs 16 bytes. Callers can tell this failure from the ones above by the size:
    // here it keeps the number they passed, there it becomes 0.
    int32_t size = 15;
    image_test::CaptureLog();
    EXPECT_FALSE(m.run(4, 4, 0, page.bytes.data(), 12, bits.data(), &size));
    image_test::GetCapturedLog();
    EXPECT_EQ(15, size);
    EXPECT_EQ(std::vector<uint8_t>(32, 0xCC), bits);
  }
}

// Lines of `log` that come from the binarizer (the packing routine adds its own).
std::vector<std::string> linesMentioning(const std::string& log, const std::string& word) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // A last line without a line feed is still taken whole: end becomes the last character, and
    // start then moves past the log and ends the loop. Lines keep their endings, so the
    // expectations have to spell out \n or \r\n as each message has it.
    if (end == std::string::npos) end = log.size() - 1;
    std::string line = log.substr(start, end - start + 1);
    if (line.find(word) != std::string::npos || line.find("Dib") != std::string::npos ||
        line.find("threshhold") != std::string::npos || line.find("actualHeight") != std::string::npos)
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(ErrorDiffusion, SchedulerLinesOfFloydSteinberg7351) {
  // One dark and two light rows make the numbers in the log easy to follow: 5 x 3 = 15 pixels, 3 +
  // 2 = 5 rows in all, and threshold 10, the darker level itself, since a pixel must be greater to
  // be white. The expected lines must match letter by letter, odd spellings included.
  Page page(5, 3);
  for (int x = 0; x < 5; ++x) {
    page.setGray(x, 0, 10);
    page.setGray(x, 1, 200);
    page.setGray(x, 2, 200);
  }
  std::vector<uint8_t> bits(4 * 5);
  int32_t size = 20;
  image_test::CaptureLog();
  ASSERT_TRUE(ErrorDiffusionFloydSteinberg7351(5, 3, 2, page.bytes.data(), 12, bits.data(), &size));
  const std::string log = image_test::GetCapturedLog();
  EXPECT_THAT(linesMentioning(log, "ErrorDiffusion"),
              testing::ElementsAre(
                  "DEBUG: actualHeight = 5,height = 3,height0 = 2.\n", "DEBUG: DibPixcel = 15,width = 5,height = 3.\n",
                  "DEBUG: DibPixcelInt = 15,width = 5,actualWidth = 5,height = 3.actualHeight = 5.\n",
                  "DEBUG: threshhold = 10.\n", "DEBUG: ErrorDiffusionFloydStein7351:after CreatDataBin\r\n",
                  "DEBUG: ErrorDiffusionFloydStein7351:CreatDataBin sucess DataBinSize==20\r\n",
                  "DEBUG: ErrorDiffusionFloydStein7351:after GrayData\r\n"));

  // One byte more than the 20 needed. The failure line takes the place of the success line, and
  // the line after GrayData still appears. The matcher ignores the order and any other lines.
  size = 21;
  image_test::CaptureLog();
  EXPECT_FALSE(ErrorDiffusionFloydSteinberg7351(5, 3, 2, page.bytes.data(), 12, bits.data(), &size));
  EXPECT_THAT(linesMentioning(image_test::GetCapturedLog(), "ErrorDiffusion"),
              testing::IsSupersetOf({"DEBUG: ErrorDiffusionFloydStein7351:CreatDataBin failed \r\n",
                                     "DEBUG: ErrorDiffusionFloydStein7351:after GrayData\r\n"}));

  // With no picture the routine stops right after the first line, so the whole log is compared,
  // without the filter.
  image_test::CaptureLog();
  EXPECT_FALSE(ErrorDiffusionFloydSteinberg7351(5, 3, 2, nullptr, 12, bits.data(), &size));
  EXPECT_EQ("DEBUG: actualHeight = 5,height = 3,height0 = 2.\nDEBUG: TrueCollorBitData==NULL.\n",
            image_test::GetCapturedLog());

  // A negative height0 is caught later, with a message of its own; it carries the full routine
  // name, unlike the shorter one in the lines above.
  image_test::CaptureLog();
  EXPECT_FALSE(ErrorDiffusionFloydSteinberg7351(5, 3, -1, page.bytes.data(), 12, bits.data(), &size));
  EXPECT_THAT(image_test::GetCapturedLog(),
              testing::HasSubstr("DEBUG: ErrorDiffusionFloydSteinberg7351 DibPixcel==NULL\r\n"));
}

TEST(ErrorDiffusion, OtherMembersWriteOnlyBurkesThresholdToStderr) {
  const Page page = variedPage(12, 6);
  for (const Member& m : kMembers) {
    // Floyd-Steinberg has its own test for its longer log; the remaining three must be quiet apart
    // from the one line of Burkes.
    if (m.run == ErrorDiffusionFloydSteinberg7351) continue;
    SCOPED_TRACE(m.name);
    std::vector<uint8_t> bits(4 * 6);
    int32_t size = 24;
    image_test::CaptureLog();
    ASSERT_TRUE(m.run(12, 6, 0, page.bytes.data(), 12, bits.data(), &size));
    const auto lines = linesMentioning(image_test::GetCapturedLog(), "ErrorDiffusion");
    if (m.run == ErrorDiffusionBurkes)
      EXPECT_THAT(lines, testing::ElementsAre("DEBUG: ErrorDiffusionBurkes:threshhold = 137.\n"));
    else
      EXPECT_THAT(lines, testing::IsEmpty());
  }
}

// Returns the whole trace file, read as binary so that \r\n stays as written. If the file does not
// exist yet the result is empty, so its size can be taken as a starting point before anything is
// logged.
std::string readLog() {
  std::ifstream in("/tmp//Print.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ErrorDiffusion, TraceLinesOfBurkesSierraAndStucki) {
  const Page page = variedPage(12, 6);
  for (const Member& m : kMembers) {
    if (m.run == ErrorDiffusionFloydSteinberg7351) continue;
    SCOPED_TRACE(m.name);
    const std::string name = std::string("ErrorDiffusion") + m.name;
    std::vector<uint8_t> bits(4 * 6);
    // The trace is switched on only around the three calls. The checks between here and the
    // switch-off are EXPECTs, which do not leave the test early, so it is turned off again even
    // after a failure.
    SetSaveLogDataFalg(1);
    const size_t before = readLog().size();
    int32_t size = 23;  // one byte short: packing refuses
    image_test::CaptureLog();
    EXPECT_FALSE(m.run(12, 6, 0, page.bytes.data(), 12, bits.data(), &size));
    size = 24;
    EXPECT_TRUE(m.run(12, 6, 0, page.bytes.data(), 12, bits.data(), &size));
    EXPECT_FALSE(m.run(12, 6, -1, page.bytes.data(), 12, bits.data(), &size));
    image_test::GetCapturedLog();
    SetSaveLogDataFalg(0);
    // Keeps what was added since the size was taken, so older contents of the file do not matter.
    // The expected text joins the three calls in order: refused for the size, successful, refused
    // for height0. The successful call adds no line about its success, and the third adds only its
    // DibPixcel line.
    const std::string added = readLog().substr(before);
    EXPECT_THAT(added, testing::HasSubstr(name + ":after CreatDataBin\r\n" + name + ":CreatDataBin failed \r\n" + name +
                                          ":after GrayData\r\n" + name + ":after CreatDataBin\r\n" + name +
                                          ":after GrayData\r\n" + name + " DibPixcel==NULL\r\n"));
  }
}

// Every method's core on its own page in its own thread, all at once: the
// same bytes as one at a time (the window and the level row are per call).
TEST(ErrorDiffusion, CoresRunConcurrently) {
  const ErrorDiffusionMethod* methods[] = {&kFloydSteinberg7351Method, &kBurkesMethod, &kSierraMethod, &kStuckiMethod};
  const Page page = variedPage(67, 40);
  const int32_t bytes = packedSize(67, 40 + 2);
  std::vector<std::vector<uint8_t>> expected;
  // The reference pages are made one at a time before any thread starts, each into a buffer of its
  // own.
  for (const ErrorDiffusionMethod* m : methods) {
    std::vector<uint8_t> out(bytes);
    int32_t size = bytes;
    ASSERT_TRUE(RunErrorDiffusionWith(*m, 0.75, 67, 40, 2, page.bytes.data(), 12, out.data(), &size));
    expected.push_back(out);
  }
  // Eight threads share four methods, so every method also runs at the same time as itself. The
  // vector has its full size before the threads start and is not resized, and each thread writes
  // only its own entry, so no lock is needed.
  std::vector<std::vector<uint8_t>> got(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        std::vector<uint8_t> out(bytes);
        int32_t size = bytes;
        // No assertion is made inside the threads. If the first round fails, got[t] stays empty
        // and the comparison after the join reports it.
        if (!RunErrorDiffusionWith(*methods[t % 4], 0.75, 67, 40, 2, page.bytes.data(), 12, out.data(), &size)) return;
        got[t] = out;
      }
    });
  // All threads have to finish before got is read, and a std::thread that is destroyed without
  // being joined would end the program.
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < got.size(); ++t) {
    SCOPED_TRACE(methods[t % 4]->name);
    EXPECT_EQ(expected[t % 4], got[t]);
  }
}

}  // namespace
