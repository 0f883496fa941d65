// The media menu: every fixed length each model's driver lists (the cut
// pages, the 1 m receipt and the 3 m long receipt), none of the roll's
// range names, labelled as the printer descriptions label their page sizes.
#include "printer_app/settings_pages.h"

#include <gtest/gtest.h>

#include "printer_app/drivers.h"

namespace {

TEST(SettingsPages, MediaMenuListsEveryLengthOnce) {
  for (const PrinterModel& model : printerModels()) {
    SCOPED_TRACE(model.driverName);
    const std::string w = std::to_string(model.paperWidth / 100);
    const auto name = [&w](int mm) {
      return "om_" + w + "x" + std::to_string(mm) + "mm_" + w + "x" + std::to_string(mm) + "mm";
    };
    const std::vector<MediaChoice> choices = mediaChoices(model);
    const std::vector<std::pair<std::string, std::string>> expected = {{name(80), "Page up to 80 mm long"},
                                                                       {name(120), "Page up to 120 mm long"},
                                                                       {name(200), "Page up to 200 mm long"},
                                                                       {name(1000), "Receipt, up to 1 m"},
                                                                       {name(3000), "Long receipt, up to 3 m"}};
    ASSERT_EQ(choices.size(), expected.size());
    for (size_t i = 0; i < choices.size(); ++i) {
      EXPECT_EQ(choices[i].name, expected[i].first);
      EXPECT_EQ(choices[i].label, expected[i].second);
    }
    EXPECT_EQ(mediaLabel(model, defaultMediaName(model).c_str()), "Receipt, up to 1 m");
  }
}

TEST(SettingsPages, MediaLabelOfASizeOffTheMenu) {
  const PrinterModel& model = printerModels().front();
  EXPECT_EQ(mediaLabel(model, "custom_80x300mm_80x300mm"), "80 x 300 mm");
  EXPECT_EQ(mediaLabel(model, "no-such-medium"), "no-such-medium");
  EXPECT_EQ(mediaLabel(model, nullptr), "");
}

}  // namespace
