/*
 * Binds the image cores to the print settings: a function here fetches its tuning value through a
 * getter at call time, passes it ahead of the image arguments and returns the core's result
 * unchanged. Nothing is cached, so a changed setting applies from the next call. Only the manual
 * threshold comes from the settings record; the dither, adaptive and blur getters return
 * constants. The four named error-diffusion methods go through RunErrorDiffusion, which adds the
 * dither factor in one place.
 */
#include "printer/image_settings.h"

#include "image/adaptive_threshold.h"
#include "image/blur.h"
#include "image/floyd_steinberg_variants.h"
#include "image/otsu.h"
#include "image/threshold.h"
#include "printer/settings.h"

// The threshold setting is handed on as stored; neither this function nor the getter checks its
// range.
uint8_t myotsu(int32_t width, int32_t height, const uint8_t* picture, int32_t code) {
  return myotsuWith(GetThreshholdByManual(), width, height, picture, code);
}

// A null gray, the header's default, reaches the core as it is.
uint8_t GrayOtsu(int32_t width, int32_t height, const uint8_t* gray) {
  return GrayOtsuWith(GetThreshholdByManual(), width, height, gray);
}

bool TrueCollorBitToOnebit(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                           uint8_t* DataBin, int32_t* size) {
  return TrueCollorBitToOnebitWith(GetThreshholdByManual(), width, height, height0, picture, code, DataBin, size);
}

bool Threshold(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code, uint8_t* DataBin,
               int32_t* size) {
  return ThresholdWith(GetThreshholdByManual(), width, height, height0, picture, code, DataBin, size);
}

// The getter returns a constant 100, so the conversion starts from the same value for every job.
double DitherActionFactor() { return DitherActionFactorOf(GetnDitherAction()); }

bool RunErrorDiffusion(const ErrorDiffusionMethod& method, int32_t width, int32_t height, int32_t height0,
                       const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusionWith(method, DitherActionFactor(), width, height, height0, picture, code, DataBin, size);
}

bool ErrorDiffusionFloydSteinberg7351(int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                                      int32_t code, uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusion(kFloydSteinberg7351Method, width, height, height0, picture, code, DataBin, size);
}

bool ErrorDiffusionBurkes(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                          uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusion(kBurkesMethod, width, height, height0, picture, code, DataBin, size);
}

bool ErrorDiffusionSierra(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                          uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusion(kSierraMethod, width, height, height0, picture, code, DataBin, size);
}

bool ErrorDiffusionStucki(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                          uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusion(kStuckiMethod, width, height, height0, picture, code, DataBin, size);
}

// Unlike the four methods above, this one gives its core the raw dither action (100), not the
// factor from DitherActionFactor(), and it takes no height0.
bool ErrorDiffusionFloydSteinberg(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                                  int32_t* size) {
  return ErrorDiffusionFloydSteinbergWith(GetnDitherAction(), width, height, picture, code, DataBin, size);
}

bool InterlImageAdaptiveThreshold(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                                  int32_t* size) {
  // Step goes first, then percent: 0 and 10 with the present getters. Both are int32_t, so the
  // compiler would not notice a swap. GetInterlImageAdaptiveGetStep(), which returns 3, is a
  // separate getter and is not read here.
  return InterlImageAdaptiveThresholdWith(GetInterlImageAdaptiveStep(), GetInterlImageAdaptivePercent(), width, height,
                                          picture, code, DataBin, size);
}

// y comes before x; both are int32_t, so swapped arguments would still compile.
void windowAverage(int32_t y, int32_t x, int32_t width, int32_t height, const uint8_t* src, uint8_t* dst) {
  windowAverageWith(GetGaussianBlurWindowSize(), y, x, width, height, src, dst);
}

// picture is writable and there is no output buffer, so a caller that still needs the input should
// keep its own copy.
bool GaussianBlur(int32_t width, int32_t height, uint8_t* picture) {
  return GaussianBlurWith(GetGaussianBlurWindowSize(), width, height, picture);
}

bool GaussianBlurFast(int32_t width, int32_t height, uint8_t* picture) {
  return GaussianBlurFastWith(GetGaussianBlurWindowSize(), width, height, picture);
}
