// The binarizer registry: each row runs the core of the routine that the
// filter named for its code, with the row's parameters standing for the
// settings that routine reads; codes and keywords are unique.
#include "image/binarizer_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/bitmap_pack.h"
#include "image/ordered_dither.h"
#include "image_test_support.h"

namespace {

using image_test::ManualThreshold;
using image_test::VariedPicture;

// Outcome of one call: the return value, the size as the routine left it and the buffer. Keeping
// all three lets the test compare a refusal or a changed size as well as the bits.
struct Packed {
  bool ok;
  int32_t size;
  std::vector<uint8_t> bits;
};

// Runs the named routine with code 12 on a buffer of exactly the size it needs: width 53 gives a
// step of 8, so 17 rows plus 5 for height0 need 176 bytes. The other overload uses the same 0xA5
// fill, so a byte that neither run writes compares equal.
Packed packWith(Binarizer named, int32_t w, int32_t h, int32_t height0, const uint8_t* picture) {
  const int32_t bytes = WitsStep(w) * (h + height0);
  Packed p{false, bytes, std::vector<uint8_t>(static_cast<size_t>(bytes), 0xA5)};
  p.ok = named(w, h, height0, picture, 12, p.bits.data(), &p.size);
  return p;
}

Packed packWith(const BinarizerEntry& entry, const BinarizerParams& params, int32_t w, int32_t h, int32_t height0,
                const uint8_t* picture) {
  const int32_t bytes = WitsStep(w) * (h + height0);
  Packed p{false, bytes, std::vector<uint8_t>(static_cast<size_t>(bytes), 0xA5)};
  p.ok = entry.run(params, w, h, height0, picture, p.bits.data(), &p.size);
  return p;
}

TEST(BinarizerRegistry, EachCodeRunsTheRoutineTheFilterNamedForIt) {
  const struct {
    int32_t code;
    Binarizer named;
    BinarizerGray gray;
  } cases[] = {
      {0, TrueCollorBitToOnebit, BinarizerGray::kPlain},
      {2, makeDitherBayer8, BinarizerGray::kPlain},
      {3, makeDitherBayer16, BinarizerGray::kPlain},
      {7, ErrorDiffusionFloydSteinberg7351, BinarizerGray::kDiffusion},
      {8, ErrorDiffusionBurkes, BinarizerGray::kDiffusion},
      {9, ErrorDiffusionSierra, BinarizerGray::kDiffusion},
      {10, Threshold, BinarizerGray::kPlain},
      {11, ErrorDiffusionStucki, BinarizerGray::kDiffusion},
  };
  // Equal counts, together with the lookups below, mean that no registry row is left out of this
  // table.
  ASSERT_EQ(binarizers().size(), std::size(cases));
  const auto picture = VariedPicture(53, 17, 7);
  for (int32_t manual : {0, 90}) {
    // The named routine takes no threshold argument while the core gets the number in params, so
    // this object has to live until both have run.
    ManualThreshold threshold(manual);
    for (const auto& c : cases) {
      SCOPED_TRACE("code " + std::to_string(c.code) + ", threshold " + std::to_string(manual));
      const BinarizerEntry* entry = findBinarizer(c.code);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->gray, c.gray);
      const BinarizerParams params{manual, 12, DitherActionFactorOf(GetnDitherAction())};
      const Packed expected = packWith(c.named, picture.width, picture.height, 5, picture.data());
      const Packed got = packWith(*entry, params, picture.width, picture.height, 5, picture.data());
      // Two refusals would leave equal 0xA5 buffers, so the reference run has to succeed before
      // the comparison means anything.
      ASSERT_TRUE(expected.ok);
      EXPECT_EQ(got.ok, expected.ok);
      EXPECT_EQ(got.size, expected.size);
      EXPECT_EQ(got.bits, expected.bits);
    }
  }
}

TEST(BinarizerRegistry, CodesAndKeywordsAreUniqueAndUnknownCodesFindNothing) {
  std::set<int32_t> codes;
  std::set<std::string> keywords;
  for (const BinarizerEntry& b : binarizers()) {
    EXPECT_TRUE(codes.insert(b.code).second) << b.code;
    EXPECT_TRUE(keywords.insert(b.ippKeyword).second) << b.ippKeyword;
    // Comparing addresses shows that the lookup returns the row itself; of two rows sharing a
    // code, one would fail here.
    EXPECT_EQ(findBinarizer(b.code), &b);
    EXPECT_NE(std::string(b.resultLine).find("%d"), std::string::npos) << b.resultLine;
  }
  // The gaps between the codes in use and values outside both ends must give null, not a
  // neighbouring row.
  for (int32_t code : {-1, 1, 4, 5, 6, 12, 255}) EXPECT_EQ(findBinarizer(code), nullptr) << code;
}

}  // namespace
