/*
 * Checks the two Otsu threshold searches and the binarizers that cut a page with them. Small
 * pictures with known answers come first, then varied ones whose histogram goes through the
 * reference searches; the binarizers are compared with a reference cut that is packed bit by bit.
 * The manual threshold is a global setting that overrides one search and not the other, so tests
 * that depend on it set it through ManualThreshold, which restores the old value. Log and trace
 * text, size handling on failure and concurrent use of the core are covered as well.
 */
#include "image/otsu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "image/bitmap_pack.h"
#include "image_test_support.h"

namespace {

using image_test::ManualThreshold;
using image_test::PagePicture;
using image_test::RefDoubleSearch;
using image_test::RefGray12;
using image_test::RefHistogram;
using image_test::RefPack;
using image_test::RefSingleSearch;
using image_test::TraceCapture;
using image_test::UniformGray;
using Bytes = std::vector<uint8_t>;

// The gray code passed to each call under test; RefGray12 is the matching reference formula.
constexpr int32_t kCode = 12;

// Two-level picture of `rows` rows: the page rows cut at `threshold`, then white.
Bytes RefCut(const PagePicture& p, int rows, int threshold) {
  // Prefilled with white, so rows past the page height are already blank rows.
  Bytes gray(static_cast<size_t>(p.width * rows), 255);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t* px = p.Pixel(x, y);
      // The cut is strict: at threshold 50 a gray of 50 turns black and 51 turns white. The
      // ordered dithers differ, as there a gray equal to the threshold is white.
      gray[static_cast<size_t>(y * p.width + x)] = RefGray12(px[0], px[1], px[2]) > threshold ? 255 : 0;
    }
  return gray;
}

// --- Pictures for the search cases -------------------------------------

PagePicture TwoLevels(int32_t w, int32_t h, uint8_t first, uint8_t second) {
  PagePicture p(w, h, 0x77);
  // A checkerboard, so neighbouring dots differ and no row of two or more dots is uniform. With an
  // odd number of dots the first level gets one more: 18 against 17 for 7 x 5.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.SetGray(x, y, (x + y) % 2 == 0 ? first : second);
  return p;
}

// Two expected values per picture, because the searches disagree when no gray from 1 to 254
// occurs: the single-precision one then falls back to 128, the double-precision one stays at 0.
struct SearchCase {
  const char* name;
  PagePicture picture;
  int single;  // myotsu
  int dbl;     // MonochromeConvertOtsu
};

TEST(OtsuSearch, DocumentedPictures) {
  PagePicture redAndGray(6, 2);
  for (int32_t x = 0; x < 6; ++x) {
    // 0.2126 * 255 is 54.2, which rounds to 54. Reading the bytes in the opposite order would
    // weigh them as blue and give 18.
    redAndGray.Set(x, 0, 0, 0, 255);  // pure red after the swap: gray 54
    redAndGray.SetGray(x, 1, 60);
  }
  // For halves of 50 and 200 each cut from 50 to 199 separates the dots equally well, and the
  // lowest one wins. Uniform 100 has no cut with dots on both sides, so both searches give 0; it
  // misses the 128 fallback because 100 is a middle level.
  const SearchCase cases[] = {
      {"only 0 and 255", TwoLevels(7, 5, 0, 255), 128, 0},
      {"halves of 50 and 200", TwoLevels(8, 4, 50, 200), 50, 50},
      {"uniform 100", UniformGray(5, 3, 100), 0, 0},
      {"uniform 0", UniformGray(5, 3, 0), 128, 0},
      {"uniform 255", UniformGray(5, 3, 255), 128, 0},
      {"red graded 54 beside gray 60", redAndGray, 54, 54},
      {"empty", PagePicture(0, 0), 128, 0},
  };
  // Zero means no manual threshold; a nonzero value left in the setting would replace the result
  // of myotsu.
  ManualThreshold none(0);
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(myotsu(c.picture.width, c.picture.height, c.picture.data(), kCode), c.single);
    EXPECT_EQ(MonochromeConvertOtsu(c.picture.width, c.picture.height, c.picture.data(), kCode), c.dbl);
  }
}

TEST(OtsuSearch, ManualThresholdOverridesOnlyTheSingleSearch) {
  const PagePicture halves = TwoLevels(8, 4, 50, 200);
  const struct {
    int32_t manual;
    // The whole value is tested against zero, but only its low byte is used: 300 - 256 = 44, and
    // -1 becomes 255.
    int expected;
  } cases[] = {{100, 100}, {300, 44}, {-1, 255}, {256, 0}};  // 256 is nonzero, so it overrides with 0
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manual);
    ManualThreshold manual(c.manual);
    EXPECT_EQ(myotsu(halves.width, halves.height, halves.data(), kCode), c.expected);
    // No picture is passed here, so the result can come only from the manual setting.
    EXPECT_EQ(GrayOtsu(8, 4), c.expected);
    EXPECT_EQ(MonochromeConvertOtsu(halves.width, halves.height, halves.data(), kCode), 50);
  }
}

TEST(OtsuSearch, VariedPicturesMatchTheReference) {
  ManualThreshold none(0);
  for (uint32_t seed : {1u, 7u, 2024u}) {
    const PagePicture p = image_test::VariedPicture(29, 12, seed);
    // Histogram and searches use the same rounded gray codes, so the thresholds have to agree
    // exactly, not just closely.
    const std::vector<int> hist = RefHistogram(p);
    SCOPED_TRACE(seed);
    EXPECT_EQ(myotsu(p.width, p.height, p.data(), kCode), RefSingleSearch(hist, p.width * p.height));
    EXPECT_EQ(MonochromeConvertOtsu(p.width, p.height, p.data(), kCode), RefDoubleSearch(hist, p.width * p.height));
  }
}

// Rows of one colour are counted at once: blank paper with a few marks,
// rows of one gray, and rows blank but for their last or first dot.
TEST(OtsuSearch, PagesOfBlankRowsMatchTheReference) {
  ManualThreshold none(0);
  // Widths 21 and 22 make rows of 63 and 66 pixel bytes, just below and just above 64, so both
  // short rows and rows with a remainder are covered.
  const struct {
    const char* name;
    int32_t width;
    int32_t height;
  } kCases[] = {{"one row", 1, 1}, {"narrow", 21, 40}, {"a block and more", 22, 40}, {"receipt width", 576, 60}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PagePicture p(c.width, c.height, 0x77);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) p.SetGray(x, y, y % 3 == 2 ? 128 : 255);
    // Rows 0, 4 and 7 are otherwise plain 255, and each mark sits where a test for a uniform row
    // could miss it: at the end, at the start, or in one byte. Green 254 lowers the gray from 255
    // to 254, so even that mark moves one histogram count. In the 1 x 1 case the mark is the whole
    // picture.
    p.SetGray(c.width - 1, 0, 0);                            // last dot of a blank row
    if (c.height > 4) p.SetGray(0, 4, 30);                   // first dot
    if (c.height > 7) p.Set(c.width / 2, 7, 255, 254, 255);  // one byte of a pixel
    const std::vector<int> hist = RefHistogram(p);
    EXPECT_EQ(myotsu(p.width, p.height, p.data(), kCode), RefSingleSearch(hist, p.width * p.height));
    EXPECT_EQ(MonochromeConvertOtsu(p.width, p.height, p.data(), kCode), RefDoubleSearch(hist, p.width * p.height));
  }
}

TEST(GrayOtsu, WithoutAPictureAndOverAGrayPicture) {
  ManualThreshold none(0);
  // With no picture nothing is counted, which leaves the 128 fallback here and 0 from the
  // double-precision search.
  EXPECT_EQ(GrayOtsu(10, 10), 128);
  EXPECT_EQ(GrayMonochromeConvertOtsu(10, 10), 0);
  // Gray pictures hold one byte per dot, so 8 x 4 takes 32 bytes, half of them 50 and half 200.
  Bytes halves(32);
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = i % 2 ? 200 : 50;
  EXPECT_EQ(GrayOtsu(8, 4, halves.data()), 50);
  EXPECT_EQ(GrayMonochromeConvertOtsu(8, 4, halves.data()), 50);
  const Bytes only(12, 100);
  EXPECT_EQ(GrayOtsu(4, 3, only.data()), 0);
  EXPECT_EQ(GrayMonochromeConvertOtsu(4, 3, only.data()), 0);
}

// --- Binarizers --------------------------------------------------------

struct CutCase {
  const char* name;
  PagePicture picture;
  // Zero lets the search choose the cut; a nonzero value replaces it by its low byte.
  int32_t manual;
  int threshold;  // the cut the binarizer must use
};

TEST(TrueCollorBitToOnebit, CutsAtTheSearchedThresholdAndAddsBlankRows) {
  // The uniform cases show why the fallback matters: gray 100 lies above cut 0 and prints white,
  // while gray 0 under cut 128 prints black, as do the zeros of the 0 and 255 picture.
  const CutCase cases[] = {
      {"halves 50/200 cut at 50", TwoLevels(9, 3, 50, 200), 0, 50},
      {"uniform 100 all white", UniformGray(9, 3, 100), 0, 0},
      {"uniform 0 all black", UniformGray(9, 3, 0), 0, 128},
      {"0 and 255 keep their colours", TwoLevels(9, 3, 0, 255), 0, 128},
      {"manual 100", image_test::VariedPicture(9, 6, 3), 100, 100},
      {"manual 300 acts as 44", image_test::VariedPicture(9, 6, 4), 300, 44},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManualThreshold manual(c.manual);
    const int32_t height0 = 2;
    const int32_t rows = c.picture.height + height0;
    // Nine dots pack into one 4-byte row. The odd fill value makes a byte that was never written
    // show up in the comparison.
    Bytes out(static_cast<size_t>(4 * rows), 0x33);
    int32_t size = 4 * rows;
    image_test::CaptureLog();
    ASSERT_TRUE(
        TrueCollorBitToOnebit(c.picture.width, c.picture.height, height0, c.picture.data(), kCode, out.data(), &size));
    const std::string err = image_test::GetCapturedLog();
    // Only the first log line is compared, as it carries the threshold; text after it is left
    // unchecked.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "DEBUG: ghold==" + std::to_string(c.threshold) + "\r\n");
    EXPECT_EQ(size, 4 * rows);
    EXPECT_EQ(out, RefPack(RefCut(c.picture, rows, c.threshold), c.picture.width, rows));
  }
}

TEST(TrueCollorBitToOnebit, GoldenVariedPicture) {
  // Width 37: 112-byte page rows with 1 padding byte, 8-byte packed rows.
  ManualThreshold none(0);
  const PagePicture p = image_test::VariedPicture(37, 15, 99);
  const int32_t height0 = 4, rows = 19;
  // The blank rows are not counted: the search sees 37 * 15 dots, although 19 rows are packed.
  const int threshold = RefSingleSearch(RefHistogram(p), 37 * 15);
  Bytes out(8 * rows);
  int32_t size = 8 * rows;
  image_test::CaptureLog();
  ASSERT_TRUE(TrueCollorBitToOnebit(37, 15, height0, p.data(), kCode, out.data(), &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(out, RefPack(RefCut(p, rows, threshold), 37, rows));
}

TEST(TrueCollorBitToOnebit, BlankRowsAndSizes) {
  ManualThreshold none(0);
  const PagePicture black = UniformGray(576, 10, 0);
  // 10 picture rows and 120 blank rows: 72 * 130 bytes.
  Bytes out(72 * 130, 0);
  int32_t size = 72 * 130;
  image_test::CaptureLog();
  ASSERT_TRUE(TrueCollorBitToOnebit(576, 10, 120, black.data(), kCode, out.data(), &size));
  image_test::GetCapturedLog();
  // 576 dots are 72 bytes per row, so the ten black rows fill the first 720 bytes with cleared
  // bits; white dots are set bits, hence 0xFF after them.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 720), Bytes(720, 0x00));
  EXPECT_EQ(Bytes(out.begin() + 720, out.end()), Bytes(72 * 120, 0xFF));

  // A size without the blank rows is refused and kept.
  int32_t small = 72 * 10;
  Bytes untouched(72 * 130, 0x44);
  image_test::CaptureLog();
  // The call needs 9360 bytes and is offered 720. The size keeps its value here, whereas the
  // ordered dithers set it to 0 on the same refusal.
  EXPECT_FALSE(TrueCollorBitToOnebit(576, 10, 120, black.data(), kCode, untouched.data(), &small));
  image_test::GetCapturedLog();
  EXPECT_EQ(small, 72 * 10);
  EXPECT_EQ(untouched, Bytes(72 * 130, 0x44));

  // Height 0: only the blank rows.
  Bytes blank(8 * 3, 0);
  int32_t blankSize = 8 * 3;
  image_test::CaptureLog();
  // No dot is counted at height 0, so the logged threshold is the 128 fallback. Width 40 takes 8
  // packed bytes per row, 24 for the three blank rows.
  ASSERT_TRUE(TrueCollorBitToOnebit(40, 0, 3, black.data(), kCode, blank.data(), &blankSize));
  EXPECT_EQ(image_test::GetCapturedLog().substr(0, 17), "DEBUG: ghold==128");
  EXPECT_EQ(blank, Bytes(24, 0xFF));
}

TEST(TrueCollorBitToOnebit, FailuresBeforePacking) {
  TraceCapture trace;
  uint8_t out[8] = {};
  int32_t size = 8;
  image_test::CaptureLog();
  EXPECT_FALSE(TrueCollorBitToOnebit(1, 2, 0, nullptr, kCode, out, &size));
  // The empty log shows that a null page is turned down before a threshold is searched and logged.
  EXPECT_EQ(image_test::GetCapturedLog(), "");
  EXPECT_EQ(size, 8);
  EXPECT_EQ(trace.Text(), "");

  // 65536 x 65536 bytes would wrap a 32-bit size: refused before anything is read.
  const uint8_t pixel[4] = {};
  // The page holds only four bytes, so the refusal has to come before the first pixel is read.
  EXPECT_FALSE(TrueCollorBitToOnebit(65536, 65536, 0, pixel, kCode, out, &size));
  EXPECT_EQ(size, 8);
  EXPECT_EQ(trace.Text(), "TrueCollorBitToOnebit GrayData==NULL\r\n");
}

TEST(TrueCollorBitToOnebit, TraceLines) {
  ManualThreshold none(0);
  const PagePicture p = UniformGray(3, 2, 9);
  Bytes out(4 * 3);
  {
    // Each block has its own capture, whose destructor deletes the trace file, so the second block
    // starts from an empty one.
    TraceCapture trace;
    int32_t size = 12;
    image_test::CaptureLog();
    ASSERT_TRUE(TrueCollorBitToOnebit(3, 2, 1, p.data(), kCode, out.data(), &size));
    image_test::GetCapturedLog();
    EXPECT_EQ(trace.Text(), "TrueCollorBitToOnebit:CreatDataBin sucess DataBinSize==12\r\n");
  }
  {
    TraceCapture trace;
    int32_t size = 8;
    image_test::CaptureLog();
    ASSERT_FALSE(TrueCollorBitToOnebit(3, 2, 1, p.data(), kCode, out.data(), &size));
    image_test::GetCapturedLog();
    EXPECT_EQ(trace.Text(), "TrueCollorBitToOnebit:CreatDataBin failed \r\n");
  }
}

TEST(MonochromeConvert, GoldenVariedPictureAndTrace) {
  // No ManualThreshold guard is needed, since the double-precision search behind MonochromeConvert
  // ignores that setting.
  const PagePicture p = image_test::VariedPicture(37, 15, 5);
  const int threshold = RefDoubleSearch(RefHistogram(p), 37 * 15);
  Bytes out(8 * 15);
  int32_t size = 8 * 15;
  TraceCapture trace;
  image_test::CaptureLog();
  ASSERT_TRUE(MonochromeConvert(37, 15, p.data(), kCode, out.data(), &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(out, RefPack(RefCut(p, 15, threshold), 37, 15));
  // The whole text is compared, which fixes the order of the steps: threshold first, then the
  // lines around packing, then its outcome and the closing line.
  EXPECT_EQ(trace.Text(), "MonochromeConvertOtsu  ghold==" + std::to_string(threshold) +
                              "\r\n"
                              "MonochromeConvert:before CreatDataBin\r\n"
                              "MonochromeConvert:after CreatDataBin\r\n"
                              "MonochromeConvert:CreatDataBin sucess DataBinSize==120\r\n"
                              "MonochromeConvert:after GrayData\r\n");
}

// The size depends on the kind of failure: a null page and a refused packing keep it, while an
// impossible work picture sets it to 0.
TEST(MonochromeConvert, Failures) {
  const PagePicture p = UniformGray(3, 2, 9);
  uint8_t out[16] = {};
  TraceCapture trace;
  int32_t size = 8;
  EXPECT_FALSE(MonochromeConvert(3, 2, nullptr, kCode, out, &size));
  EXPECT_EQ(size, 8);
  EXPECT_EQ(trace.Text(), "");

  EXPECT_FALSE(MonochromeConvert(65536, 65536, p.data(), kCode, out, &size));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(trace.Text(), "MonochromeConvert GrayData==NULL\r\n");

  // With blank rows counted in the size, packing refuses.
  size = 12;
  image_test::CaptureLog();
  // Two rows need 8 bytes, yet 12 is refused although it is larger: the size must match exactly,
  // not merely suffice.
  EXPECT_FALSE(MonochromeConvert(3, 2, p.data(), kCode, out, &size));
  image_test::GetCapturedLog();
  EXPECT_EQ(size, 12);
  // The trace still holds the line from the call before, so the text is searched instead of
  // compared. The closing line is written after a failed packing too.
  EXPECT_NE(trace.Text().find("MonochromeConvert:CreatDataBin failed \r\nMonochromeConvert:after GrayData\r\n"),
            std::string::npos);
}

// The core takes the manual threshold as an argument and reads no setting,
// so several threads may run it on their own pages at once.
TEST(TrueCollorBitToOnebitWith, TakesTheManualThresholdAndIgnoresTheSetting) {
  const PagePicture p = image_test::VariedPicture(45, 21, 8);
  const int32_t rows = 21 + 3;
  const int manuals[] = {0, 60, 200, 300};
  std::vector<Bytes> expected;
  for (const int manual : manuals) {
    // Expected pages are made one after another through the setting, before the threads start.
    ManualThreshold setting(manual);
    Bytes out(8 * rows);
    int32_t size = 8 * rows;
    ASSERT_TRUE(TrueCollorBitToOnebit(45, 21, 3, p.data(), kCode, out.data(), &size));
    expected.push_back(out);
  }
  // If the core read the setting, the runs would cut at 17 and differ from the expected pages.
  ManualThreshold misleading(17);
  // Four threads for each manual value, 16 in all; thread 5 uses entry 5 % 4 = 1, which is 60. No
  // log capture runs meanwhile, because that helper appends to one static string without a lock.
  std::vector<Bytes> got(4 * std::size(manuals));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        Bytes out(8 * rows);
        int32_t size = 8 * rows;
        if (!TrueCollorBitToOnebitWith(manuals[t % std::size(manuals)], 45, 21, 3, p.data(), kCode, out.data(), &size))
          return;
        // Each thread writes only its own element, and the vector is never resized while they run,
        // so no lock is needed. The index t is captured by value because the loop variable moves
        // on.
        got[t] = out;
      }
    });
  // All threads must be joined before got is read, and before the objects they hold by reference
  // go out of scope.
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < got.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "thread " << t << " manual " << manuals[t % std::size(manuals)]);
    EXPECT_EQ(got[t], expected[t % std::size(manuals)]);
  }
}

}  // namespace
