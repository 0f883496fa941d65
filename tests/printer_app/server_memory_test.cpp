// The server's memory: the memory-limit values the server takes, and what
// a page is counted at against what the page pipeline really holds.
#include "printer_app/server_memory.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/option_table.h"
#include "engine/page_pipeline.h"
#include "image/bitmap_pack.h"
#include "engine/memory_budget.h"
#include "engine/page_picture.h"

namespace {

TEST(ServerMemory, MemoryLimitValues) {
  struct Case {
    const char* text;
    bool ok;
    size_t bytes;
  } cases[] = {
      {"256M", true, size_t{256} << 20},
      {"256MB", true, size_t{256} << 20},
      {"64mib", true, size_t{64} << 20},
      {"1G", true, size_t{1} << 30},
      {"1gb", true, size_t{1} << 30},
      {"20000k", true, 20000u << 10},
      {"16777216", true, size_t{16} << 20},
      {"16777215", false, 0},
      {"15M", false, 0},
      {"0", false, 0},
      {"", false, 0},
      {"M", false, 0},
      {"-256M", false, 0},
      {" 256M", false, 0},
      {"256 M", false, 0},
      {"256T", false, 0},
      {"2.5G", false, 0},
      {"99999999999999999999G", false, 0},
      {"18446744073709551615G", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t bytes = 7;
    EXPECT_EQ(parseMemoryLimit(c.text, &bytes), c.ok);
    EXPECT_EQ(bytes, c.ok ? c.bytes : 7u);
  }
  size_t bytes = 0;
  EXPECT_FALSE(parseMemoryLimit(nullptr, &bytes));
  EXPECT_EQ(serverMemoryBudget().limit(), kDefaultMemoryBudgetBytes);
}

// What a page is counted at covers the RGB picture and the packed picture
// the page pipeline leaves, and the offset's copy only when an offset is
// set; a 1 m receipt on the 80 mm head is counted at under 20 MB.
TEST(ServerMemory, APageIsCountedAtWhatThePipelineHolds) {
  struct Case {
    int32_t width, height, paperMode, offset;
  } cases[] = {{576, 8000, 0, 0}, {576, 1600, 2, 0}, {384, 1000, 3, 1}, {575, 77, 0, -2}, {1, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ThermalSensitivitySettings s = receiptDefaults();
    s.paperMode = c.paperMode;
    s.verticalOffset = c.offset;
    s.printableWidth = 576;
    PagePicture picture;
    ASSERT_TRUE(resizePagePicture(picture, c.width, c.height));
    const size_t need = colourPageNeedBytes(c.width, c.height, s);
    PackedPageBits bits;
    PreparedPage page{};
    struct : EncoderEvents {
      void log(const char*) override {}
      void error(const char*) override {}
      bool canceled() override { return false; }
    } events;
    ASSERT_TRUE(prepareColourPage(picture.pixels.data(), c.width, c.height, s, events, &bits, &page));
    const size_t dots = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    const size_t offsetCopy = c.offset != 0 ? picture.pixels.size() : 0;
    EXPECT_GE(need, picture.pixels.size() + static_cast<size_t>(bits.capacity) + offsetCopy + dots);
    EXPECT_LE(need, picture.pixels.size() + static_cast<size_t>(bits.capacity) + offsetCopy + dots + (1u << 20));
  }
  EXPECT_LT(colourPageNeedBytes(576, 8000, receiptDefaults()), size_t{20} << 20);
  EXPECT_EQ(colourPageNeedBytes(0, 10, receiptDefaults()), 0u);
  EXPECT_EQ(memorySizeText(size_t{20} << 20), "20 MB");
  EXPECT_EQ(memorySizeText((size_t{20} << 20) + 1), "21 MB");
  EXPECT_EQ(memorySizeText(1500), "2 kB");
}

}  // namespace

TEST(ServerMemory, FreeMemoryGoesBackOnlyWhenAskedAndNoPageIsHeld) {
  MemoryBudget& budget = serverMemoryBudget();
  giveBackWhenQuiet();  // whatever an earlier test asked for
  EXPECT_FALSE(giveBackWhenQuiet());  // not asked
  {
    ASSERT_TRUE(budget.tryReserve(size_t{1} << 20));
    const MemoryReservation page(budget, size_t{1} << 20);
    giveBackFreeMemory();
    EXPECT_FALSE(giveBackWhenQuiet());  // a page is held
  }
  EXPECT_TRUE(giveBackWhenQuiet());
  EXPECT_FALSE(giveBackWhenQuiet());  // done; nothing asked since
}
