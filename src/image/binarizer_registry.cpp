/*
 * Maps a method code to the function that binarizes a page, together with the texts and gray
 * choice that belong to it. The underlying binarizers take different arguments, so small adapters
 * give them one signature and pick from BinarizerParams what each one needs. The table holds
 * pointers to these adapters; callers either walk it in order or look up one code, then call the
 * entry's run. Nothing here changes at run time.
 */
#include "image/binarizer_registry.h"

#include "image/error_diffusion.h"
#include "image/ordered_dither.h"
#include "image/otsu.h"
#include "image/threshold.h"

namespace {

bool runOtsu(const BinarizerParams& p, int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
             uint8_t* DataBin, int32_t* size) {
  return TrueCollorBitToOnebitWith(p.manualThreshold, width, height, height0, picture, p.grayCode, DataBin, size);
}

// The dither matrix decides the levels, so manualThreshold and ditherFactor are ignored.
bool runBayer8(const BinarizerParams& p, int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
               uint8_t* DataBin, int32_t* size) {
  return makeDitherBayer8(width, height, height0, picture, p.grayCode, DataBin, size);
}

bool runBayer16(const BinarizerParams& p, int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                uint8_t* DataBin, int32_t* size) {
  return makeDitherBayer16(width, height, height0, picture, p.grayCode, DataBin, size);
}

// The method is a template argument rather than a parameter, so each instance is a plain function
// whose address fits BinarizerCore. This needs a method object with static storage, not a local
// one.
template <const ErrorDiffusionMethod& method>
bool runDiffusion(const BinarizerParams& p, int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                  uint8_t* DataBin, int32_t* size) {
  return RunErrorDiffusionWith(method, p.ditherFactor, width, height, height0, picture, p.grayCode, DataBin, size);
}

bool runThreshold(const BinarizerParams& p, int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                  uint8_t* DataBin, int32_t* size) {
  return ThresholdWith(p.manualThreshold, width, height, height0, picture, p.grayCode, DataBin, size);
}

// Methods 9 and 11 write the same result line.
const BinarizerEntry kBinarizers[] = {
    {7, "floyd-steinberg", "Grays as fine scattered dots (photos, logos; recommended)", BinarizerGray::kDiffusion,
     "DEBUG: 7351 bReturn -- %d.\n", runDiffusion<kFloydSteinberg7351Method>},
    {11, "stucki", "Grays as fine scattered dots, smoothest (Stucki)", BinarizerGray::kDiffusion,
     "DEBUG: 670 bReturn=%d\n", runDiffusion<kStuckiMethod>},
    {8, "burkes", "Grays as fine scattered dots, Burkes pattern", BinarizerGray::kDiffusion, "DEBUG: 660 bReturn=%d\n",
     runDiffusion<kBurkesMethod>},
    {9, "sierra", "Grays as fine scattered dots, Sierra pattern", BinarizerGray::kDiffusion, "DEBUG: 670 bReturn=%d\n",
     runDiffusion<kSierraMethod>},
    {2, "bayer-8", "Grays as a fine dot grid", BinarizerGray::kPlain, "DEBUG: 622 bReturn=%d\n", runBayer8},
    {3, "bayer-16", "Grays as a dot grid with more steps", BinarizerGray::kPlain, "DEBUG: 633 bReturn=%d\n",
     runBayer16},
    {0, "otsu", "No grays: sharp black and white, level set per page (text, logos)", BinarizerGray::kPlain,
     "DEBUG: 611 bReturn -- %d.\n", runOtsu},
    {10, "threshold", "No grays: sharp black and white at the fixed Black level", BinarizerGray::kPlain,
     "DEBUG: 680 bReturn=%d\n", runThreshold},
};

}  // namespace

// The span points into the constant table, so it and its entries stay valid for the whole run; its
// length follows the table when a row is added.
std::span<const BinarizerEntry> binarizers() { return kBinarizers; }

// The scan stops at the first match, so codes must stay unique: a later row with a repeated code
// would never be found. Code 0 is a real method, not "none"; an unlisted code such as 5 gives
// nullptr, which the caller must check before using run.
const BinarizerEntry* findBinarizer(int32_t code) {
  for (const BinarizerEntry& b : kBinarizers)
    if (b.code == code) return &b;
  return nullptr;
}
