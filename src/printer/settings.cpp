/*
 * Holds the one global settings record and answers reads of it through three groups of getters.
 * The first returns a field exactly as stored, the second passes it through a range check, and the
 * third returns constants that the record cannot change. The getters take no lock and keep no
 * copy, so each sees what the record holds at that moment.
 */
#include "printer/settings.h"

// The empty braces give every field a defined value before the record is filled: its own default
// if it has one, else zero.
ThermalSensitivitySettings settingsThermalSensitivity = {};

namespace {

// Out-of-range values become 0 and are not clamped to the nearest limit: -100 and 100 pass, while
// 101 reads as 0.
int32_t inPercentRange(int32_t v) { return (v >= -100 && v <= 100) ? v : 0; }

}  // namespace

int32_t GetPaperMode() { return settingsThermalSensitivity.paperMode; }
int32_t GetDensity() { return settingsThermalSensitivity.density; }
int32_t GetOpeningFeed() { return settingsThermalSensitivity.openingFeed; }
int32_t GetBinarizationAlgorithm() { return settingsThermalSensitivity.binarizationAlgorithm; }
int32_t GetThreshholdByManual() { return settingsThermalSensitivity.threshholdByManual; }
int32_t GetBlackAndWhiteInversion() { return settingsThermalSensitivity.blackAndWhiteInversion; }
int32_t GetPaperCutMode() { return settingsThermalSensitivity.paperCutMode; }
int32_t GetAfterPrintFeed() { return settingsThermalSensitivity.afterPrintFeed; }
int32_t GetCashDrawer() { return settingsThermalSensitivity.cashDrawer; }
int32_t GetTrimBlank() { return settingsThermalSensitivity.trimBlank; }
int32_t GetStatusCheck() { return settingsThermalSensitivity.statusCheck; }
int32_t GetPrintableWidth() { return settingsThermalSensitivity.printableWidth; }
int32_t GetModel() { return settingsThermalSensitivity.model; }

int32_t GetBrightness() { return inPercentRange(settingsThermalSensitivity.brightness); }
int32_t GetContrast() { return inPercentRange(settingsThermalSensitivity.contrast); }
// The offsets share the percent limits, so a stored 150 reads as 0, not 100.
int32_t HorizontalOffset() { return inPercentRange(settingsThermalSensitivity.horizontalOffset); }
int32_t VerticalOffset() { return inPercentRange(settingsThermalSensitivity.verticalOffset); }

int32_t GetAlignment() { return 1; }
int32_t GetGrayAlgorithm() { return 12; }
int32_t GetFloydSteinbergGrayAlgorithm() { return 12; }
// DitherActionFactor() turns this into a factor, while ErrorDiffusionFloydSteinberg passes it on
// raw, so a change here reaches both paths.
int32_t GetnDitherAction() { return 100; }
int32_t GetGaussianBlurWindowSize() { return 2; }
int32_t GetInterlImageAdaptivePercent() { return 10; }
int32_t GetInterlImageAdaptiveStep() { return 0; }
int32_t GetInterlImageAdaptiveGrayAlgorithm() { return 12; }
int32_t GetInterlImageAdaptiveGetStep() { return 3; }
int32_t GetMonochromeConvertGrayAlgorithm() { return 6; }
int32_t GetGrayAlgorithmMonochromeGrayscaleConvert() { return 6; }
int32_t GetMinicutGrayAlgorithm() { return 12; }
int32_t GetMinicutWindowSize() { return 8; }
int32_t GetMinicutnBias() { return 20; }
int32_t GetfGlobalLocalBalance() { return 50; }
int32_t getblankSpace() { return 0; }
int32_t getRotationMode() { return 0; }
