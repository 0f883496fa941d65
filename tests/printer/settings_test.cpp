/*
 * Checks the getters that read the global record settingsThermalSensitivity, and those that return
 * constants. One group hands back what is stored, another replaces values outside -100 to 100 with
 * 0. Tests that write the record first create a SettingsRecord, so their values do not leak into
 * other tests.
 */
#include "printer/settings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Sets the record for the scope of a test and puts the old one back.
class SettingsRecord {
 public:
  // The copy is taken here, so the object must exist before the first write to the record. The
  // destructor restores it even when a test returns early.
  SettingsRecord() : saved_(settingsThermalSensitivity) {}
  ~SettingsRecord() { settingsThermalSensitivity = saved_; }

 private:
  ThermalSensitivitySettings saved_;
};

TEST(SettingsGetters, StoredValuesComeBackAsStored) {
  SettingsRecord keep;
  // Values are assigned by position, so reordering the record's fields breaks the expectations
  // below. The -1, 128 and 384 show that these getters apply no -100 to 100 limit.
  settingsThermalSensitivity = {3, 5, 40, 0, 0, 7, 128, 0, 0, 1, 2, -1, 4, 2, 1, 384, 0};
  EXPECT_EQ(GetPaperMode(), 3);
  EXPECT_EQ(GetDensity(), 5);
  EXPECT_EQ(GetOpeningFeed(), 40);
  EXPECT_EQ(GetBinarizationAlgorithm(), 7);
  EXPECT_EQ(GetThreshholdByManual(), 128);
  EXPECT_EQ(GetBlackAndWhiteInversion(), 1);
  EXPECT_EQ(GetPaperCutMode(), 2);
  EXPECT_EQ(GetAfterPrintFeed(), -1);
  EXPECT_EQ(GetCashDrawer(), 4);
  EXPECT_EQ(GetTrimBlank(), 2);
  EXPECT_EQ(GetStatusCheck(), 1);
  EXPECT_EQ(GetPrintableWidth(), 384);
}

// A value out of range becomes 0, not the nearest limit: 101 gives 0, not 100. INT32_MIN has no
// positive counterpart in 32 bits, so a range check that negates the value would overflow on it.
TEST(SettingsGetters, RangeGettersPassOnlyMinus100To100) {
  SettingsRecord keep;
  struct Case {
    int32_t value;
    int32_t expected;
  } cases[] = {{100, 100}, {101, 0}, {-100, -100}, {-101, 0}, {0, 0}, {-1, -1}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    settingsThermalSensitivity = {};
    settingsThermalSensitivity.brightness = c.value;
    settingsThermalSensitivity.contrast = c.value;
    settingsThermalSensitivity.horizontalOffset = c.value;
    settingsThermalSensitivity.verticalOffset = c.value;
    EXPECT_EQ(GetBrightness(), c.expected);
    EXPECT_EQ(GetContrast(), c.expected);
    EXPECT_EQ(HorizontalOffset(), c.expected);
    EXPECT_EQ(VerticalOffset(), c.expected);
  }
}

// This test writes nothing to the record and so needs no SettingsRecord. The name beside each
// function pointer tells which getter failed.
TEST(SettingsFixedValues, TuningGettersReturnTheirConstants) {
  struct Case {
    const char* name;
    int32_t (*getter)();
    int32_t expected;
  } cases[] = {
      {"GetAlignment", GetAlignment, 1},
      {"GetGrayAlgorithm", GetGrayAlgorithm, 12},
      {"GetFloydSteinbergGrayAlgorithm", GetFloydSteinbergGrayAlgorithm, 12},
      {"GetnDitherAction", GetnDitherAction, 100},
      {"GetGaussianBlurWindowSize", GetGaussianBlurWindowSize, 2},
      {"GetInterlImageAdaptivePercent", GetInterlImageAdaptivePercent, 10},
      {"GetInterlImageAdaptiveStep", GetInterlImageAdaptiveStep, 0},
      {"GetInterlImageAdaptiveGrayAlgorithm", GetInterlImageAdaptiveGrayAlgorithm, 12},
      {"GetInterlImageAdaptiveGetStep", GetInterlImageAdaptiveGetStep, 3},
      {"GetMonochromeConvertGrayAlgorithm", GetMonochromeConvertGrayAlgorithm, 6},
      {"GetGrayAlgorithmMonochromeGrayscaleConvert", GetGrayAlgorithmMonochromeGrayscaleConvert, 6},
      {"GetMinicutGrayAlgorithm", GetMinicutGrayAlgorithm, 12},
      {"GetMinicutWindowSize", GetMinicutWindowSize, 8},
      {"GetMinicutnBias", GetMinicutnBias, 20},
      {"GetfGlobalLocalBalance", GetfGlobalLocalBalance, 50},
      {"getblankSpace", getblankSpace, 0},
      {"getRotationMode", getRotationMode, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.getter(), c.expected);
  }
}

}  // namespace
