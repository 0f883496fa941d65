// Print settings: the record of a job's twelve numeric options and the
// getters through which every other module reads settings and the fixed
// tuning values. Needs no libcups: the filter fills the record from the PPD
// (filter/ppd_settings.h); another front end may fill it its own way.
#pragma once

#include <cstdint>

// The job's settings; each field is -1 when its option was not found.
struct ThermalSensitivitySettings {
  int32_t paperMode;               // "MediaType"
  int32_t density;                 // "Density"
  int32_t openingFeed;             // "Openingfeed"
  int32_t brightness;              // "Brightness"
  int32_t contrast;                // "Contrast"
  int32_t binarizationAlgorithm;   // "Imagealgorithm"
  int32_t threshholdByManual;      // "Threshold"
  int32_t horizontalOffset;        // "HorizontalOffset"
  int32_t verticalOffset;          // "VerticalOffset"
  int32_t blackAndWhiteInversion;  // "Blackandwhiteinversion"
  int32_t paperCutMode;            // "PaperCutMode"
  int32_t afterPrintFeed;          // "AfterFeed"
  // Receipt options; 0 or -1 (not found) keep the filter's earlier output.
  int32_t cashDrawer;      // "CashDrawer": 1/2 drawer 1 at start/end, 3/4 drawer 2
  int32_t trimBlank;       // "TrimBlank": 1 blank rows after, 2 also before the print
  int32_t statusCheck;     // "StatusCheck": 1 quick readiness check
  int32_t printableWidth;  // PPD attribute VantrelPrintableWidth, dots across the head
  // Row of the model table (printer/models.h, printerModelAt): 0, the default
  // model and our dialect, unless the PPD's VantrelModel names another.
  int32_t model;

  bool operator==(const ThermalSensitivitySettings&) const = default;
};

// Zero until the front end fills it (the filter: initializeSettings, once
// per job on the main thread); read-only afterwards. The getters read it
// without a lock.
extern ThermalSensitivitySettings settingsThermalSensitivity;

// Settings as stored.
int32_t GetPaperMode();
int32_t GetDensity();
int32_t GetOpeningFeed();
int32_t GetBinarizationAlgorithm();
int32_t GetThreshholdByManual();
int32_t GetBlackAndWhiteInversion();
int32_t GetPaperCutMode();
int32_t GetAfterPrintFeed();
int32_t GetCashDrawer();
int32_t GetTrimBlank();
int32_t GetStatusCheck();
int32_t GetPrintableWidth();
int32_t GetModel();

// Settings passed through when within -100..100, else 0.
int32_t GetBrightness();
int32_t GetContrast();
int32_t HorizontalOffset();
int32_t VerticalOffset();

// Fixed tuning values that no option changes.
int32_t GetAlignment();                                // 1
int32_t GetGrayAlgorithm();                            // 12
int32_t GetFloydSteinbergGrayAlgorithm();              // 12
int32_t GetnDitherAction();                            // 100
int32_t GetGaussianBlurWindowSize();                   // 2
int32_t GetInterlImageAdaptivePercent();               // 10
int32_t GetInterlImageAdaptiveStep();                  // 0
int32_t GetInterlImageAdaptiveGrayAlgorithm();         // 12
int32_t GetInterlImageAdaptiveGetStep();               // 3
int32_t GetMonochromeConvertGrayAlgorithm();           // 6
int32_t GetGrayAlgorithmMonochromeGrayscaleConvert();  // 6
int32_t GetMinicutGrayAlgorithm();                     // 12
int32_t GetMinicutWindowSize();                        // 8
int32_t GetMinicutnBias();                             // 20
int32_t GetfGlobalLocalBalance();                      // 50
int32_t getblankSpace();                               // 0
int32_t getRotationMode();                             // 0
