// The binarization methods a page can be printed with, in one table: the
// method's code (the "Imagealgorithm" choice), its IPP keyword and label in
// the printer application, the DEBUG line the filter writes with its
// result, and the core that runs it with its parameters as arguments.
// Constant data and reentrant cores; any thread.
#pragma once

#include <cstdint>
#include <span>

// What a method's core is given besides the picture.
struct BinarizerParams {
  int32_t manualThreshold;  // "Threshold": Otsu's override when nonzero, the fixed threshold's cut
  int32_t grayCode;         // RGB2Gray code
  double ditherFactor;      // error diffusion: DitherActionFactorOf(dither action)
};

// Which of the two fixed gray codes a method takes (GetGrayAlgorithm or
// GetFloydSteinbergGrayAlgorithm of the print settings).
enum class BinarizerGray { kPlain, kDiffusion };

// A core: the contract of Binarizer (image/bitmap_pack.h) with its
// parameters first.
using BinarizerCore = bool (*)(const BinarizerParams& params, int32_t width, int32_t height, int32_t height0,
                               const uint8_t* picture, uint8_t* DataBin, int32_t* size);

struct BinarizerEntry {
  int32_t code;            // "Imagealgorithm" choice
  const char* ippKeyword;  // the application's "vantrel-method" keyword
  const char* label;       // the application's label
  BinarizerGray gray;      // the gray code it is given
  const char* resultLine;  // "DEBUG: " line with one %d: 1 when the core succeeded, else 0
  BinarizerCore run;
};

// Every method, in the order the application lists them.
std::span<const BinarizerEntry> binarizers();

// The method of that code, or nullptr.
const BinarizerEntry* findBinarizer(int32_t code);
