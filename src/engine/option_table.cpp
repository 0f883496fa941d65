/*
 * Describes each receipt option as one row of kOptions and answers lookups by scanning that table.
 * A row ties the option's external names to a member of ThermalSensitivitySettings, so a caller
 * can find a row by PPD or IPP name, check a value with optionAccepts and store it through the
 * member pointer without code per option. Choice options reach their list through a function,
 * integer options through a span, and booleans through low and high.
 */
#include "engine/option_table.h"

#include <cstring>
#include <vector>

#include "image/binarizer_registry.h"

namespace {

using S = ThermalSensitivitySettings;

// The binarization methods of the registry (image/binarizer_registry.h).
std::span<const OptionChoice> methodChoices() {
  // Built on the first call and kept for the life of the program, so the returned span stays
  // valid; C++ runs this initialiser once even when several threads call. The entries hold
  // pointers to the keyword and label, not copies, so the registry's text has to stay alive as
  // well.
  static const std::vector<OptionChoice> choices = [] {
    std::vector<OptionChoice> out;
    for (const BinarizerEntry& b : binarizers()) out.push_back({b.code, b.ippKeyword, b.label});
    return out;
  }();
  return choices;
}

// Codes are values, not positions: there is no code 1, so optionAccepts refuses 1 for paperMode
// though the list has four entries.
constexpr OptionChoice kPaperTypes[] = {
    {0, "continuous", "Receipt roll, 15 mm blank after the print to reach the tear bar"},
    {2, "continuous-long-feed", "Receipt roll, 70 mm blank after the print"},
    {3, "label-gap", "Labels with gaps: the printer stops at the gap"},
    {4, "black-mark", "Paper with black marks: the printer stops at the mark"},
};
constexpr OptionChoice kCuts[] = {
    {0, "none", "No cut"},
    {1, "partial-after-job", "Partial cut after the job (the receipt stays hanging)"},
    {2, "full-after-job", "Full cut after the job"},
    {3, "partial-after-page", "Partial cut after every page and copy"},
    {4, "full-after-page", "Full cut after every page and copy"},
};
constexpr OptionChoice kDrawers[] = {
    {0, "none", "Stays shut"},
    {1, "drawer-1-start", "Open drawer 1 before printing"},
    {2, "drawer-1-end", "Open drawer 1 after printing"},
    {3, "drawer-2-start", "Open drawer 2 before printing"},
    {4, "drawer-2-end", "Open drawer 2 after printing"},
};
constexpr OptionChoice kTrims[] = {
    {0, "none", "Printed too: the paper is as long as the page"},
    {1, "end", "Skipped at the end of the page"},
    {2, "both", "Skipped at both ends: only as much paper as the print needs"},
};
// The table's default is 1, so a field left at 0 asks for the thorough check, not the default one.
constexpr OptionChoice kStatusChecks[] = {
    {0, "thorough", "Thorough printer check"},
    {1, "quick", "Quick printer check"},
};

// The numbers offered, as the printer descriptions list them.
constexpr int32_t kDensities[] = {1, 2, 3, 4, 5, 6, 7, 8};
// Values between the listed ones are refused, not rounded: 10 passes optionAccepts, 15 does not.
constexpr int32_t kFeedsMm[] = {0, 5, 10, 20, 40};
constexpr int32_t kToneSteps[] = {-50, -25, 0, 25, 50};  // brightness and contrast
constexpr int32_t kBlackLevels[] = {0, 64, 96, 128, 160, 192};
constexpr int32_t kOffsetSteps[] = {-2, -1, 0, 1, 2};  // 3 mm each
constexpr std::span<const int32_t> kNoIntegers;        // options of other kinds

// Wrapped in functions so that these constant lists and the methods, which are gathered at run
// time, fit the same function pointer in ReceiptOption.
std::span<const OptionChoice> paperTypes() { return kPaperTypes; }
std::span<const OptionChoice> cuts() { return kCuts; }
std::span<const OptionChoice> drawers() { return kDrawers; }
std::span<const OptionChoice> trims() { return kTrims; }
std::span<const OptionChoice> statusChecks() { return kStatusChecks; }

// Fill and log order of the filter. StatusCheck is the filter's alone: the
// application checks the printer its own way before each page.
const ReceiptOption kOptions[] = {
    {"MediaType", "MediaType", "vantrel-paper-type", "Paper", OptionKind::kChoices, &S::paperMode, 0, 0, 0, paperTypes,
     kNoIntegers},
    {"Density", "Density", "vantrel-density", "Print darkness (1 lightest, 4 normal, 8 darkest)", OptionKind::kIntegers,
     &S::density, 0, 0, 4, nullptr, kDensities},
    {"Openingfeed", "Openingfeed", "vantrel-feed", "Extra feed in mm (after each copy, when turned on below)",
     OptionKind::kIntegers, &S::openingFeed, 0, 0, 0, nullptr, kFeedsMm},
    {"Brightness", "Brightness", "vantrel-brightness", "Brightness (0 as it is; -50 darker, +50 lighter)",
     OptionKind::kIntegers, &S::brightness, 0, 0, 0, nullptr, kToneSteps},
    {"Contrast", "Contrast", "vantrel-contrast", "Contrast (0 as it is; -50 softer, +50 stronger)",
     OptionKind::kIntegers, &S::contrast, 0, 0, 0, nullptr, kToneSteps},
    {"Imagealgorithm", "Imagealgorithm", "vantrel-method", "Picture shading", OptionKind::kChoices,
     &S::binarizationAlgorithm, 0, 0, 7, methodChoices, kNoIntegers},
    {"Threshold", "Threshold", "vantrel-threshold", "Black level for No grays (0 automatic; higher prints more black)",
     OptionKind::kIntegers, &S::threshholdByManual, 0, 0, 0, nullptr, kBlackLevels},
    {"HorizontalOffset", "HorizontalOffset", "vantrel-horizontal-offset",
     "Move the print sideways (3 mm steps; + right, - left)", OptionKind::kIntegers, &S::horizontalOffset, 0, 0, 0,
     nullptr, kOffsetSteps},
    {"VerticalOffset", "VerticalOffset", "vantrel-vertical-offset",
     "Move the print up or down (3 mm steps; + up, - down)", OptionKind::kIntegers, &S::verticalOffset, 0, 0, 0,
     nullptr, kOffsetSteps},
    {"Blackandwhiteinversion", "BlackAndWhiteInversion", "vantrel-inversion", "Negative: print white on black",
     OptionKind::kBoolean, &S::blackAndWhiteInversion, 0, 1, 0, nullptr, kNoIntegers},
    {"PaperCutMode", "PaperCutMode", "vantrel-cut", "Paper cut", OptionKind::kChoices, &S::paperCutMode, 0, 0, 1, cuts,
     kNoIntegers},
    {"AfterFeed", "AfterPrintFeed", "vantrel-after-feed", "Extra feed after each copy", OptionKind::kBoolean,
     &S::afterPrintFeed, -1, 0, -1, nullptr, kNoIntegers},
    {"CashDrawer", "CashDrawer", "vantrel-cash-drawer", "Cash drawer", OptionKind::kChoices, &S::cashDrawer, 0, 0, 0,
     drawers, kNoIntegers},
    {"TrimBlank", "TrimBlank", "vantrel-trim", "Blank paper", OptionKind::kChoices, &S::trimBlank, 0, 0, 2, trims,
     kNoIntegers},
    {"StatusCheck", "StatusCheck", nullptr, "Printer check before printing", OptionKind::kChoices, &S::statusCheck, 0,
     0, 1, statusChecks, kNoIntegers},
};

}  // namespace

std::span<const ReceiptOption> receiptOptions() { return kOptions; }

// Compares the exact spelling, case included: "Blackandwhiteinversion" is found, its debugName
// "BlackAndWhiteInversion" is not. The keyword must not be null.
const ReceiptOption* findReceiptOptionByPpd(const char* ppdKeyword) {
  for (const ReceiptOption& o : kOptions)
    if (!std::strcmp(o.ppdKeyword, ppdKeyword)) return &o;
  return nullptr;
}

const ReceiptOption* findReceiptOptionByIpp(const char* ippName) {
  // StatusCheck has a null ippName, which strcmp must not be given, so that row is skipped and
  // cannot be found by IPP name.
  for (const ReceiptOption& o : kOptions)
    if (o.ippName && !std::strcmp(o.ippName, ippName)) return &o;
  return nullptr;
}

const OptionChoice* findChoiceByCode(const ReceiptOption& option, int32_t code) {
  // Integer and boolean rows have no list, so they give nullptr even for a value they accept, such
  // as 4 for Density.
  if (!option.choices) return nullptr;
  for (const OptionChoice& c : option.choices())
    if (c.code == code) return &c;
  return nullptr;
}

const OptionChoice* findChoiceByKeyword(const ReceiptOption& option, const char* ippKeyword) {
  if (!option.choices) return nullptr;
  for (const OptionChoice& c : option.choices())
    if (!std::strcmp(c.ippKeyword, ippKeyword)) return &c;
  return nullptr;
}

bool optionAccepts(const ReceiptOption& option, int32_t value) {
  switch (option.kind) {
    case OptionKind::kChoices: return findChoiceByCode(option, value) != nullptr;
    case OptionKind::kIntegers:
      for (int32_t v : option.integers)
        if (v == value) return true;
      return false;
    // The codes need not be 0 and 1: AfterFeed is -1 for off and 0 for on, so testing the value
    // for nonzero would read it backwards.
    case OptionKind::kBoolean: return value == option.low || value == option.high;
  }
  return false;
}

ThermalSensitivitySettings receiptDefaults() {
  ThermalSensitivitySettings s{};
  // Writes through each row's member pointer, for example 4 into density and 1 into paperCutMode.
  // The rows name different fields, so their order does not matter here.
  for (const ReceiptOption& o : kOptions) s.*o.field = o.defaultValue;
  s.printableWidth = -1;
  return s;
}
