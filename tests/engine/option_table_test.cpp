// The receipt options table against the shipped printer descriptions'
// source: every option of ppd/vantrel.drv is in the table, with the same
// choice codes (or codes inside the table's range) and the same default;
// then lookups and defaults of the table itself.
#include "engine/option_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "image/binarizer_registry.h"

namespace {

struct DrvOption {
  std::vector<int> codes;
  bool hasDefault = false;
  int defaultCode = 0;
};

// Options of the .drv source: `Option "Keyword/Label" ...` followed by its
// `Choice "code/label"` lines, the default one marked with '*'.
std::map<std::string, DrvOption> readDrvOptions(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  const std::regex option(R"(^\s*Option\s+"([^/"]+)[/"])");
  const std::regex choice(R"(^\s*(\*?)Choice\s+"([^/"]+)[/"])");
  std::map<std::string, DrvOption> options;
  std::string current;
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, option)) {
      current = m[1];
      options[current];
    } else if (!current.empty() && std::regex_search(line, m, choice)) {
      // A keyword that is not a whole number reads as INT_MIN, which no
      // option of the table accepts.
      const std::string keyword = m[2];
      char* end = nullptr;
      const long value = std::strtol(keyword.c_str(), &end, 10);
      const int code = end != keyword.c_str() && *end == '\0' ? static_cast<int>(value) : INT_MIN;
      options[current].codes.push_back(code);
      if (m[1] == "*") {
        EXPECT_FALSE(options[current].hasDefault) << current << " has two defaults";
        options[current].hasDefault = true;
        options[current].defaultCode = code;
      }
    } else if (line.find_first_not_of(" \t") != std::string::npos && line.find("//") != 0) {
      current.clear();
    }
  }
  return options;
}

TEST(OptionTable, AgreesWithThePrinterDescriptions) {
  std::map<std::string, DrvOption> drv = readDrvOptions(std::string(RV_SOURCE_DIR) + "/ppd/vantrel.drv");
  ASSERT_FALSE(drv.empty());
  drv.erase("ColorModel");  // the rasterizer's choice, not the filter's
  for (const ReceiptOption& o : receiptOptions()) {
    SCOPED_TRACE(o.ppdKeyword);
    const auto found = drv.find(o.ppdKeyword);
    ASSERT_NE(found, drv.end()) << "not in the printer descriptions";
    const DrvOption& d = found->second;
    ASSERT_TRUE(d.hasDefault);
    EXPECT_EQ(d.defaultCode, o.defaultValue) << "default";
    EXPECT_TRUE(optionAccepts(o, o.defaultValue));
    switch (o.kind) {
      case OptionKind::kChoices: {
        std::set<int> table;
        for (const OptionChoice& c : o.choices()) table.insert(c.code);
        EXPECT_EQ(std::set<int>(d.codes.begin(), d.codes.end()), table) << "choice codes";
        EXPECT_EQ(d.codes.size(), table.size());
        break;
      }
      case OptionKind::kRange:
      case OptionKind::kIntegerList:
        for (int code : d.codes) EXPECT_TRUE(code >= o.low && code <= o.high) << code << " outside the range";
        break;
      case OptionKind::kBoolean:
        EXPECT_EQ(std::set<int>(d.codes.begin(), d.codes.end()), (std::set<int>{o.low, o.high}));
        break;
    }
    drv.erase(found);
  }
  for (const auto& [keyword, unused] : drv) ADD_FAILURE() << keyword << " is in the printer descriptions only";
}

TEST(OptionTable, NamesAndKeywordsAreUniqueAndFound) {
  std::set<std::string> ppd, ipp;
  for (const ReceiptOption& o : receiptOptions()) {
    SCOPED_TRACE(o.ppdKeyword);
    EXPECT_TRUE(ppd.insert(o.ppdKeyword).second);
    EXPECT_EQ(findReceiptOptionByPpd(o.ppdKeyword), &o);
    if (o.ippName) {
      EXPECT_TRUE(ipp.insert(o.ippName).second);
      EXPECT_EQ(findReceiptOptionByIpp(o.ippName), &o);
    }
    EXPECT_EQ(o.kind == OptionKind::kChoices, o.choices != nullptr);
    if (o.kind != OptionKind::kChoices) continue;
    std::set<int> codes;
    std::set<std::string> keywords;
    for (const OptionChoice& c : o.choices()) {
      EXPECT_TRUE(codes.insert(c.code).second) << c.code;
      EXPECT_TRUE(keywords.insert(c.ippKeyword).second) << c.ippKeyword;
      EXPECT_EQ(findChoiceByCode(o, c.code), &c);
      EXPECT_EQ(findChoiceByKeyword(o, c.ippKeyword), &c);
    }
    EXPECT_EQ(findChoiceByCode(o, -12345), nullptr);
    EXPECT_EQ(findChoiceByKeyword(o, "no-such-choice"), nullptr);
  }
  EXPECT_EQ(findReceiptOptionByPpd("NoSuchOption"), nullptr);
  EXPECT_EQ(findReceiptOptionByIpp("vantrel-no-such-option"), nullptr);
}

// The method choices are the binarizer registry's, code for code.
TEST(OptionTable, MethodChoicesAreTheRegisteredBinarizers) {
  const ReceiptOption* method = findReceiptOptionByPpd("Imagealgorithm");
  ASSERT_NE(method, nullptr);
  const auto choices = method->choices();
  ASSERT_EQ(choices.size(), binarizers().size());
  for (size_t i = 0; i < choices.size(); ++i) {
    EXPECT_EQ(choices[i].code, binarizers()[i].code);
    EXPECT_STREQ(choices[i].ippKeyword, binarizers()[i].ippKeyword);
  }
}

TEST(OptionTable, DefaultsFillTheSettingsRecord) {
  const ThermalSensitivitySettings s = receiptDefaults();
  for (const ReceiptOption& o : receiptOptions()) EXPECT_EQ(s.*o.field, o.defaultValue) << o.ppdKeyword;
  EXPECT_EQ(s.printableWidth, -1);
  // The shipped defaults that the application used to lack.
  EXPECT_EQ(s.paperCutMode, 1);
  EXPECT_EQ(s.trimBlank, 2);
}

TEST(OptionTable, AcceptsOnlyItsValues) {
  const struct {
    const char* ppd;
    int32_t value;
    bool accepted;
  } cases[] = {
      {"PaperCutMode", 4, true}, {"PaperCutMode", 5, false}, {"Imagealgorithm", 1, false}, {"Imagealgorithm", 11, true},
      {"Density", 0, false},     {"Density", 8, true},       {"Brightness", -100, true},   {"Brightness", 101, false},
      {"AfterFeed", -1, true},   {"AfterFeed", 1, false},    {"MediaType", 1, false},      {"MediaType", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ppd) + " " + std::to_string(c.value));
    const ReceiptOption* o = findReceiptOptionByPpd(c.ppd);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(optionAccepts(*o, c.value), c.accepted);
  }
}

}  // namespace
