#include "printer/settings.h"

#include <cstdio>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

ThermalSensitivitySettings settingsThermalSensitivity = {};

namespace {

struct OptionField {
  const char* keyword;     // PPD option
  const char* debugName;   // name in the DEBUG line
  int32_t ThermalSensitivitySettings::*field;
};

// Fill and log order.
constexpr OptionField kOptions[] = {
    {"MediaType", "MediaType", &ThermalSensitivitySettings::paperMode},
    {"Density", "Density", &ThermalSensitivitySettings::density},
    {"Openingfeed", "Openingfeed", &ThermalSensitivitySettings::openingFeed},
    {"Brightness", "Brightness", &ThermalSensitivitySettings::brightness},
    {"Contrast", "Contrast", &ThermalSensitivitySettings::contrast},
    {"Imagealgorithm", "Imagealgorithm", &ThermalSensitivitySettings::binarizationAlgorithm},
    {"Threshold", "Threshold", &ThermalSensitivitySettings::threshholdByManual},
    {"HorizontalOffset", "HorizontalOffset", &ThermalSensitivitySettings::horizontalOffset},
    {"VerticalOffset", "VerticalOffset", &ThermalSensitivitySettings::verticalOffset},
    {"Blackandwhiteinversion", "BlackAndWhiteInversion",
     &ThermalSensitivitySettings::blackAndWhiteInversion},
    {"PaperCutMode", "PaperCutMode", &ThermalSensitivitySettings::paperCutMode},
    {"AfterFeed", "AfterPrintFeed", &ThermalSensitivitySettings::afterPrintFeed},
};

int32_t inPercentRange(int32_t v) { return (v >= -100 && v <= 100) ? v : 0; }

}  // namespace

int32_t getOptionChoiceIndex(const char* keyword, ppd_file_t* ppd) {
  if (ppd_choice_t* marked = ppdFindMarkedChoice(ppd, keyword))
    return std::atoi(marked->choice);
  ppd_option_t* option = ppdFindOption(ppd, keyword);
  if (!option) return -1;
  ppd_choice_t* def = ppdFindChoice(option, option->defchoice);
  if (!def) return -1;
  return std::atoi(def->choice);
}

void initializeSettings(const char* options) {
  const char* ppdName = std::getenv("PPD");
  ppd_file_t* ppd = ppdName ? ppdOpenFile(ppdName) : nullptr;
  ppdMarkDefaults(ppd);

  cups_option_t* parsed = nullptr;
  int count = cupsParseOptions(options, 0, &parsed);
  if (count > 0) {
    cupsMarkOptions(ppd, count, parsed);
    cupsFreeOptions(count, parsed);
  }

  settingsThermalSensitivity = {};
  for (const OptionField& o : kOptions)
    settingsThermalSensitivity.*o.field = getOptionChoiceIndex(o.keyword, ppd);
  for (const OptionField& o : kOptions)
    std::fprintf(stderr, "DEBUG: PPD %s=%d\n", o.debugName,
                 static_cast<int>(settingsThermalSensitivity.*o.field));

  ppdClose(ppd);
}
#pragma GCC diagnostic pop

int32_t GetPaperMode() { return settingsThermalSensitivity.paperMode; }
int32_t GetDensity() { return settingsThermalSensitivity.density; }
int32_t GetOpeningFeed() { return settingsThermalSensitivity.openingFeed; }
int32_t GetBinarizationAlgorithm() { return settingsThermalSensitivity.binarizationAlgorithm; }
int32_t GetThreshholdByManual() { return settingsThermalSensitivity.threshholdByManual; }
int32_t GetBlackAndWhiteInversion() { return settingsThermalSensitivity.blackAndWhiteInversion; }
int32_t GetPaperCutMode() { return settingsThermalSensitivity.paperCutMode; }
int32_t GetAfterPrintFeed() { return settingsThermalSensitivity.afterPrintFeed; }

int32_t GetBrightness() { return inPercentRange(settingsThermalSensitivity.brightness); }
int32_t GetContrast() { return inPercentRange(settingsThermalSensitivity.contrast); }
int32_t HorizontalOffset() { return inPercentRange(settingsThermalSensitivity.horizontalOffset); }
int32_t VerticalOffset() { return inPercentRange(settingsThermalSensitivity.verticalOffset); }

int32_t GetAlignment() { return 1; }
int32_t GetGrayAlgorithm() { return 12; }
int32_t GetFloydSteinbergGrayAlgorithm() { return 12; }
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
