// The receipt options table against the shipped printer descriptions'
// source: every option of ppd/vantrel.drv is in the table, with the same
// choice codes or numbers and the same default; then lookups and defaults of
// the table itself.
#include "engine/option_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/binarizer_registry.h"
#include "ppd/drv_options.h"

namespace {

// Holds the receipt option table to its outside sources and to itself. One test reads the shipped
// printer description source into a map and strikes off each option it matches, so what is left at
// the end is missing from the table. The others check that lookups return the table's own entries,
// that the method choices follow the binarizer registry in order, and that defaults and sample
// values come out as the table says.
TEST(OptionTable, AgreesWithThePrinterDescriptions) {
  std::map<std::string, DrvOption> drv = readDrvOptions(shippedDrvPath());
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
        // Sets drop duplicates, so the sizes are compared as well: codes 0, 1, 1 in the printer
        // descriptions would equal a table of 0, 1 as sets, but give 3 against 2 here.
        EXPECT_EQ(d.codes.size(), table.size());
        break;
      }
      case OptionKind::kIntegers:
        // Compared as vectors, so the order of the values has to agree too.
        EXPECT_EQ(std::vector<int>(o.integers.begin(), o.integers.end()), d.codes) << "values";
        break;
      case OptionKind::kBoolean:
        EXPECT_EQ(std::set<int>(d.codes.begin(), d.codes.end()), (std::set<int>{o.low, o.high}));
        break;
    }
    // Struck off once matched, so the loop below sees what the table lacks, and a keyword listed
    // twice in the table fails its second lookup. The reference d ends with the entry and may not
    // be used after this.
    drv.erase(found);
  }
  for (const auto& [keyword, unused] : drv) ADD_FAILURE() << keyword << " is in the printer descriptions only";
}

TEST(OptionTable, NamesAndKeywordsAreUniqueAndFound) {
  std::set<std::string> ppd, ipp;
  for (const ReceiptOption& o : receiptOptions()) {
    SCOPED_TRACE(o.ppdKeyword);
    EXPECT_TRUE(ppd.insert(o.ppdKeyword).second);
    // Pointers are compared, not contents: the lookup has to return the entry in the table itself,
    // not a copy or a look-alike.
    EXPECT_EQ(findReceiptOptionByPpd(o.ppdKeyword), &o);
    // An option may have no IPP name; null is kept out of the set, since a std::string cannot be
    // built from it.
    if (o.ippName) {
      EXPECT_TRUE(ipp.insert(o.ippName).second);
      EXPECT_EQ(findReceiptOptionByIpp(o.ippName), &o);
    }
    // choices is a function, set for the choice kind and null for the others, so the calls below
    // come after the kind check.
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
  // field is a pointer to member: each table entry names the place in the record that its default
  // must reach.
  for (const ReceiptOption& o : receiptOptions()) EXPECT_EQ(s.*o.field, o.defaultValue) << o.ppdKeyword;
  EXPECT_EQ(s.printableWidth, -1);
  // The shipped defaults that the application used to lack.
  EXPECT_EQ(s.paperCutMode, 1);
  EXPECT_EQ(s.trimBlank, 2);
}

TEST(OptionTable, AcceptsOnlyItsValues) {
  // Values are tried one by one because a range would not describe them: Brightness takes -50 but
  // neither -100 nor 10, and Openingfeed takes 40 but not 7.
  const struct {
    const char* ppd;
    int32_t value;
    bool accepted;
  } cases[] = {
      {"PaperCutMode", 4, true},       {"PaperCutMode", 5, false},  {"Imagealgorithm", 1, false},
      {"Imagealgorithm", 11, true},    {"Density", 0, false},       {"Density", 8, true},
      {"Brightness", -100, false},     {"Brightness", -50, true},   {"Brightness", 10, false},
      {"Contrast", 50, true},          {"Contrast", 51, false},     {"Threshold", 192, true},
      {"Threshold", 200, false},       {"Openingfeed", 7, false},   {"Openingfeed", 40, true},
      {"HorizontalOffset", -3, false}, {"VerticalOffset", 2, true}, {"AfterFeed", -1, true},
      {"AfterFeed", 1, false},         {"MediaType", 1, false},     {"MediaType", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ppd) + " " + std::to_string(c.value));
    const ReceiptOption* o = findReceiptOptionByPpd(c.ppd);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(optionAccepts(*o, c.value), c.accepted);
  }
}

}  // namespace
