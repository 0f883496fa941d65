// The shipped printer descriptions, as the filter and the scheduler read
// them: numeric choice keywords, the printable width, the receipt defaults
// and the portrait preset that keeps pictures upright.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "printer/models.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace {

struct Model {
  const char* file;
  int printableDots;  // across the head at 203 dpi
};

// One PPD per model of the model table.
std::vector<Model> tableModels() {
  std::vector<Model> models;
  for (const PrinterModel& m : printerModels()) models.push_back({m.ppdFileName, m.dots});
  return models;
}

void PrintTo(const Model& model, std::ostream* os) { *os << model.file; }

class ShippedPpd : public ::testing::TestWithParam<Model> {
 protected:
  void SetUp() override {
    const std::string path = std::string(RV_BINARY_DIR) + "/ppd/" + GetParam().file;
    ppd_ = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd_, nullptr) << path << ": " << ppdErrorString(ppdLastError(nullptr));
    ppdMarkDefaults(ppd_);
  }
  void TearDown() override { ppdClose(ppd_); }

  std::string defaultOf(const char* option) const {
    ppd_option_t* o = ppdFindOption(ppd_, option);
    return o ? o->defchoice : "";
  }

  ppd_file_t* ppd_ = nullptr;
};

// The filter reads every choice keyword of its options with atoi: each must
// be a whole number, or a choice would silently read as 0.
TEST_P(ShippedPpd, FilterOptionsHaveNumericChoices) {
  for (const char* keyword : {"MediaType", "Density", "Openingfeed", "Brightness", "Contrast", "Imagealgorithm",
                              "Threshold", "HorizontalOffset", "VerticalOffset", "Blackandwhiteinversion",
                              "PaperCutMode", "AfterFeed", "CashDrawer", "TrimBlank", "StatusCheck"}) {
    SCOPED_TRACE(keyword);
    ppd_option_t* option = ppdFindOption(ppd_, keyword);
    ASSERT_NE(option, nullptr);
    for (int i = 0; i < option->num_choices; ++i) {
      char* end = nullptr;
      std::strtol(option->choices[i].choice, &end, 10);
      EXPECT_EQ(*end, '\0') << option->choices[i].choice;
    }
  }
}

// Words of the trade that say nothing to a shop owner.
constexpr const char* kJargon[] = {"-bit", "24 dots", "24 rows", "dither", "diffusion", "Otsu"};

// lpoptions -l shows an option's label and the bare choice keywords, the
// web page the labels of both: every choice of every option, page sizes
// included, has a label in words, and no label speaks the trade's jargon.
// Threshold 0 says what it does at the fixed Black level.
TEST_P(ShippedPpd, LabelsSayWhatTheShopGets) {
  for (int g = 0; g < ppd_->num_groups; ++g) {
    for (int o = 0; o < ppd_->groups[g].num_options; ++o) {
      const ppd_option_t& option = ppd_->groups[g].options[o];
      SCOPED_TRACE(option.keyword);
      const std::string label = option.text;
      for (const char* jargon : kJargon) EXPECT_EQ(label.find(jargon), std::string::npos) << label;
      for (int i = 0; i < option.num_choices; ++i) {
        const std::string text = option.choices[i].text;
        EXPECT_NE(text.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
            << option.choices[i].choice << " is labelled only \"" << text << "\"";
        for (const char* jargon : kJargon) EXPECT_EQ(text.find(jargon), std::string::npos) << text;
      }
    }
  }
  ppd_choice_t* fixed = ppdFindChoice(ppdFindOption(ppd_, "Imagealgorithm"), "10");
  ppd_choice_t* zero = ppdFindChoice(ppdFindOption(ppd_, "Threshold"), "0");
  ASSERT_NE(fixed, nullptr);
  ASSERT_NE(zero, nullptr);
  EXPECT_NE(std::string(fixed->text).find("fixed Black level"), std::string::npos) << fixed->text;
  EXPECT_NE(std::string(zero->text).find("fixed Black level"), std::string::npos) << zero->text;
}

TEST_P(ShippedPpd, ChoicesOfTheNewOptions) {
  const struct {
    const char* option;
    int choices;
    const char* shippedDefault;
  } kOptions[] = {{"PaperCutMode", 5, "1"}, {"CashDrawer", 5, "0"}, {"TrimBlank", 3, "2"}, {"StatusCheck", 2, "1"}};
  for (const auto& o : kOptions) {
    SCOPED_TRACE(o.option);
    ppd_option_t* option = ppdFindOption(ppd_, o.option);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->num_choices, o.choices);
    for (int c = 0; c < o.choices; ++c) EXPECT_NE(ppdFindChoice(option, std::to_string(c).c_str()), nullptr) << c;
    EXPECT_EQ(defaultOf(o.option), o.shippedDefault);
  }
}

// lpoptions -l shows the bare numbers of the cut and drawer choices: their
// options' labels say which number is a partial and which a full cut, and
// which drawer opens before or after printing, as each choice's own text.
TEST_P(ShippedPpd, CutAndDrawerLabelsNameEveryNumber) {
  ppd_option_t* cut = ppdFindOption(ppd_, "PaperCutMode");
  ppd_option_t* drawer = ppdFindOption(ppd_, "CashDrawer");
  ASSERT_NE(cut, nullptr);
  ASSERT_NE(drawer, nullptr);
  const std::string cutLabel = cut->text, drawerLabel = drawer->text;
  for (int c = 1; c <= 4; ++c) {
    SCOPED_TRACE(c);
    const std::string n = std::to_string(c);
    const std::string cutText = ppdFindChoice(cut, n.c_str())->text;  // "Partial cut after the job ..."
    const std::string kind = cutText.rfind("Partial", 0) == 0 ? "partial" : "full";
    EXPECT_NE(cutLabel.find(n + " " + kind), std::string::npos) << cutLabel << " / " << cutText;
    const std::string page = cutText.find("every page") != std::string::npos ? "each page" : "at job end";
    const size_t where = cutLabel.find(page);
    ASSERT_NE(where, std::string::npos) << cutLabel;
    EXPECT_LT(where, cutLabel.find(n + " " + kind)) << cutLabel << " / " << cutText;

    const std::string drawerText = ppdFindChoice(drawer, n.c_str())->text;  // "Open drawer 1 before printing"
    const std::string which = drawerText.substr(drawerText.find("drawer"), 8);
    const std::string when = drawerText.find("before") != std::string::npos ? "before" : "after";
    const size_t group = drawerLabel.find(which + " -");
    ASSERT_NE(group, std::string::npos) << drawerLabel << " / " << drawerText;
    const size_t end = drawerLabel.find(';', group);
    EXPECT_NE(drawerLabel.substr(group, end - group).find(n + " " + when), std::string::npos)
        << drawerLabel << " / " << drawerText;
  }
  EXPECT_NE(cutLabel.find("0 none"), std::string::npos) << cutLabel;
  EXPECT_NE(drawerLabel.find("0 shut"), std::string::npos) << drawerLabel;
}

// The printable width the filter cuts pages to, the width of every page
// size and the limit of custom sizes agree.
TEST_P(ShippedPpd, PrintableWidthMatchesEveryPageAndTheCustomLimit) {
  ppd_attr_t* width = ppdFindAttr(ppd_, "VantrelPrintableWidth", nullptr);
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(std::atoi(width->value), GetParam().printableDots);
  const double points = GetParam().printableDots * 72.0 / 203.0;
  for (int i = 0; i < ppd_->num_sizes; ++i) {
    SCOPED_TRACE(ppd_->sizes[i].name);
    if (std::string(ppd_->sizes[i].name) == "Custom") continue;  // no size of its own
    EXPECT_NEAR(ppd_->sizes[i].width, points, 0.2);
  }
  EXPECT_NEAR(ppd_->custom_max[0], points, 0.2);
  EXPECT_NEAR(ppd_->custom_min[0], points, 0.2);
}

// The default page is a long receipt: at least a metre, so that trimmed
// receipts of any usual length print at full size.
TEST_P(ShippedPpd, DefaultPageIsALongReceipt) {
  ppd_size_t* size = ppdPageSize(ppd_, nullptr);
  ASSERT_NE(size, nullptr);
  EXPECT_GE(size->length, 1000 / 25.4 * 72 - 1) << size->name;
}

// The scheduler adds a preset's options to every job that names a
// print-color-mode; for both modes the preset asks for portrait.
TEST_P(ShippedPpd, PresetsAskForPortrait) {
  int presets = 0;
  bool monochrome = false, colour = false;
  for (ppd_attr_t* a = ppdFindAttr(ppd_, "APPrinterPreset", nullptr); a;
       a = ppdFindNextAttr(ppd_, "APPrinterPreset", nullptr)) {
    ++presets;
    const std::string value = a->value;
    EXPECT_NE(value.find("*orientation-requested 3"), std::string::npos) << a->spec;
    monochrome = monochrome || value.find("output-mode monochrome") != std::string::npos;
    colour = colour || value.find("output-mode color") != std::string::npos;
  }
  EXPECT_EQ(presets, 2);
  EXPECT_TRUE(monochrome);
  EXPECT_TRUE(colour);
}

INSTANTIATE_TEST_SUITE_P(Models, ShippedPpd, ::testing::ValuesIn(tableModels()),
                         [](const ::testing::TestParamInfo<Model>& info) {
                           const std::string file = info.param.file;
                           return file.substr(0, file.find('.'));
                         });

}  // namespace
#pragma GCC diagnostic pop
