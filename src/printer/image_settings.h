// The image routines under the names that take their tuning from the job's
// print settings (printer/settings.h) rather than from their arguments. Each
// is one call of its core in image/ with the setting it reads, so they read
// the global settings record: job thread only, after the front end filled
// the record. Code that serves more than one job calls the cores.
#pragma once

#include <cstdint>

#include "image/error_diffusion.h"

// myotsuWith(GetThreshholdByManual(), ...) (image/otsu.h).
uint8_t myotsu(int32_t width, int32_t height, const uint8_t* picture, int32_t code);
// GrayOtsuWith(GetThreshholdByManual(), ...).
uint8_t GrayOtsu(int32_t width, int32_t height, const uint8_t* gray = nullptr);
// TrueCollorBitToOnebitWith(GetThreshholdByManual(), ...): the Otsu method.
bool TrueCollorBitToOnebit(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                           uint8_t* DataBin, int32_t* size);
// ThresholdWith(GetThreshholdByManual(), ...) (image/threshold.h): the fixed threshold.
bool Threshold(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code, uint8_t* DataBin,
               int32_t* size);

// DitherActionFactorOf(GetnDitherAction()) (image/error_diffusion.h).
double DitherActionFactor();
// RunErrorDiffusionWith(method, DitherActionFactor(), ...).
bool RunErrorDiffusion(const ErrorDiffusionMethod& method, int32_t width, int32_t height, int32_t height0,
                       const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size);
// The page error-diffusion binarizers: RunErrorDiffusion with their method.
// Threshold: Otsu of the page (MonochromeConvertOtsu) except Burkes, which
// cuts at 137. Diagnostics: Floyd-Steinberg 7351 through logLine, the other
// three in the trace log (Burkes also its threshold line through logLine).
bool ErrorDiffusionFloydSteinberg7351(int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                                      int32_t code, uint8_t* DataBin, int32_t* size);
bool ErrorDiffusionBurkes(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                          uint8_t* DataBin, int32_t* size);
bool ErrorDiffusionSierra(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                          uint8_t* DataBin, int32_t* size);
bool ErrorDiffusionStucki(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
                          uint8_t* DataBin, int32_t* size);
// ErrorDiffusionFloydSteinbergWith(GetnDitherAction(), ...)
// (image/floyd_steinberg_variants.h).
bool ErrorDiffusionFloydSteinberg(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                                  int32_t* size);

// InterlImageAdaptiveThresholdWith(GetInterlImageAdaptiveStep(),
// GetInterlImageAdaptivePercent(), ...) (image/adaptive_threshold.h).
bool InterlImageAdaptiveThreshold(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                                  int32_t* size);

// The blur cores with GetGaussianBlurWindowSize() (image/blur.h).
void windowAverage(int32_t y, int32_t x, int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
bool GaussianBlur(int32_t width, int32_t height, uint8_t* picture);
bool GaussianBlurFast(int32_t width, int32_t height, uint8_t* picture);
