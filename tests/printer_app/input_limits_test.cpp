// The limits of what a job may print: page rows from the media length (at
// most the roll), pictures by pixels, width and scaled length.
#include "printer_app/input_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const PrinterModel& tp80() { return *printerModelForDriver("vantrel_tp80"); }
const PrinterModel& tp58() { return *printerModelForDriver("vantrel_tp58"); }

TEST(InputLimits, MediaLengthGivesTheLongestPage) {
  struct Case {
    int32_t mediaLength;  // hundredths of mm
    int32_t maxRows, maxLength;
  } cases[] = {
      {100000, 8000, 100000},   // the default long receipt: 1 m at 203 dpi is 7992 rows, and 1 mm of slack
      {12000, 967, 12000},      // 120 mm
      {300000, 23984, 300000},  // the whole roll
      {0, 23984, 300000},       // no media: the roll
      {-5, 23984, 300000},     {400000, 23984, 300000},  // longer than the roll: the roll
      {2500, 207, 2500},                                 // the shortest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaLength);
    const InputLimits limits = inputLimitsFor(tp80(), c.mediaLength, 0);
    EXPECT_EQ(limits.maxRows, c.maxRows);
    EXPECT_EQ(limits.maxLength, c.maxLength);
    EXPECT_EQ(limits.dots, 576);
    EXPECT_EQ(limits.resolution, 203);
    EXPECT_EQ(limits.maxPixels, 64LL * 1024 * 1024);
  }
  EXPECT_EQ(inputLimitsFor(tp58(), 0, 1000).maxPixels, 1000);
  // CUPS's 80x300mm arrives as 7972x29986 and its raster as 2397 rows.
  EXPECT_EQ(checkPageRows(1, 2397, inputLimitsFor(tp80(), 29986, 0)), "");
}

// The head, the resolution and the longest page are the model table's: a
// model of another row gets limits from its own values.
TEST(InputLimits, TheModelTableGivesHeadResolutionAndLongestPage) {
  constexpr int kCutPages[] = {80, 200};
  constexpr int kReceipts[] = {500, 1500};
  PrinterModel model = tp80();
  model.dots = 832;
  model.resolution = 300;
  model.receiptLengthsMm = kReceipts;
  const InputLimits limits = inputLimitsFor(model, 0, 0);
  EXPECT_EQ(limits.dots, 832);
  EXPECT_EQ(limits.resolution, 300);
  EXPECT_EQ(limits.maxLength, 150000);
  EXPECT_EQ(limits.maxRows, 150000 * 300 / 2540 + kRowSlack);
  EXPECT_EQ(inputLimitsFor(model, 200000, 0).maxLength, 150000);  // longer than the longest receipt
  EXPECT_EQ(checkPageRows(1, 20000, limits),
            "Page 1 is 20000 rows (1.69 m) long; the media allows 17724 rows (1.50 m).");
  // Without receipts the longest cut page is the limit.
  model.receiptLengthsMm = {};
  model.pageLengthsMm = kCutPages;
  EXPECT_EQ(inputLimitsFor(model, 0, 0).maxLength, 20000);
  EXPECT_EQ(fitPicture(100, 100, inputLimitsFor(model, 0, 0)).rows, 832);
}

TEST(InputLimits, PicturesFitOrAreRefusedWithTheReason) {
  const InputLimits metre80 = inputLimitsFor(tp80(), 100000, 357913941);  // PAPPL's 1 GiB of RGB
  const InputLimits metre58 = inputLimitsFor(tp58(), 100000, 357913941);
  struct Case {
    const char* what;
    const InputLimits& limits;
    int64_t width, height;
    InputFault fault;
    int32_t rows;
    const char* errorPart;
  } cases[] = {
      {"landscape logo", metre80, 406, 203, InputFault::kNone, 288, ""},
      {"narrow strip widened", metre80, 10, 1, InputFault::kNone, 58, ""},
      {"very wide: one row", metre80, 3000, 1, InputFault::kNone, 1, ""},
      {"58 mm head", metre58, 406, 203, InputFault::kNone, 192, ""},
      {"the media and its slack", metre80, 576, 8000, InputFault::kNone, 8000, ""},
      {"one row over", metre80, 576, 8001, InputFault::kUnprintable, 0, "the media allows 1.00 m"},
      {"1x100000", metre80, 1, 100000, InputFault::kUnprintable, 0, "would print"},
      {"10x2000", metre80, 10, 2000, InputFault::kUnprintable, 0, "would print 14.41 m long"},
      {"18900 square", metre80, 18900, 18900, InputFault::kNone, 576, ""},
      {"over the system's pixels", metre80, 20000, 20000, InputFault::kUnprintable, 0, "at most 357913941"},
      {"too wide", metre80, 70000, 1, InputFault::kUnprintable, 0, "65535 across"},
      {"no pixels", metre80, 0, 10, InputFault::kFormat, 0, "nothing to print"},
      {"no rows", metre80, 10, 0, InputFault::kFormat, 0, "nothing to print"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureFit fit = fitPicture(c.width, c.height, c.limits);
    EXPECT_EQ(fit.fault, c.fault) << fit.error;
    EXPECT_EQ(fit.rows, c.rows);
    if (c.fault == InputFault::kNone)
      EXPECT_TRUE(fit.error.empty()) << fit.error;
    else
      EXPECT_NE(fit.error.find(c.errorPart), std::string::npos) << fit.error;
  }
}

TEST(InputLimits, RasterPagesLongerThanTheMediaAreRefused) {
  const InputLimits limits = inputLimitsFor(tp80(), 100000, 0);
  EXPECT_EQ(checkPageRows(1, 1, limits), "");
  EXPECT_EQ(checkPageRows(1, 8000, limits), "");
  EXPECT_NE(checkPageRows(1, 8001, limits), "");
  EXPECT_EQ(checkPageRows(2, 200000, limits),
            "Page 2 is 200000 rows (25.02 m) long; the media allows 8000 rows (1.00 m).");
  EXPECT_NE(checkPageRows(1, 4294967295u, limits), "");
  EXPECT_EQ(truncatedPageMessage(1, 959, 200000),
            "Page 1 ends after 959 of its 200000 rows: the raster data is truncated.");
  EXPECT_EQ(lengthText(29700), "297 mm");
  EXPECT_EQ(lengthText(1441000), "14.41 m");
}

}  // namespace
