#include "engine/option_table.h"

#include <cstring>
#include <vector>

#include "image/binarizer_registry.h"

namespace {

using S = ThermalSensitivitySettings;

// The binarization methods of the registry (image/binarizer_registry.h).
std::span<const OptionChoice> methodChoices() {
  static const std::vector<OptionChoice> choices = [] {
    std::vector<OptionChoice> out;
    for (const BinarizerEntry& b : binarizers()) out.push_back({b.code, b.ippKeyword, b.label});
    return out;
  }();
  return choices;
}

constexpr OptionChoice kPaperTypes[] = {
    {0, "continuous", "Continuous receipt"},
    {2, "continuous-long-feed", "Continuous receipt, long tear-off feed"},
    {3, "label-gap", "Label with gaps"},
    {4, "black-mark", "Black mark paper"},
};
constexpr OptionChoice kCuts[] = {
    {0, "none", "No cut"},
    {1, "partial-after-job", "Partial cut after the job"},
    {2, "full-after-job", "Full cut after the job"},
    {3, "partial-after-page", "Partial cut after every page"},
    {4, "full-after-page", "Full cut after every page"},
};
constexpr OptionChoice kDrawers[] = {
    {0, "none", "Do not open"},
    {1, "drawer-1-start", "Open drawer 1 before printing"},
    {2, "drawer-1-end", "Open drawer 1 after printing"},
    {3, "drawer-2-start", "Open drawer 2 before printing"},
    {4, "drawer-2-end", "Open drawer 2 after printing"},
};
constexpr OptionChoice kTrims[] = {
    {0, "none", "Print the whole page"},
    {1, "end", "Leave out blank paper at the end"},
    {2, "both", "Leave out blank paper at both ends"},
};
constexpr OptionChoice kStatusChecks[] = {
    {0, "thorough", "Thorough printer check"},
    {1, "quick", "Quick printer check"},
};

std::span<const OptionChoice> paperTypes() { return kPaperTypes; }
std::span<const OptionChoice> cuts() { return kCuts; }
std::span<const OptionChoice> drawers() { return kDrawers; }
std::span<const OptionChoice> trims() { return kTrims; }
std::span<const OptionChoice> statusChecks() { return kStatusChecks; }

// Fill and log order of the filter. StatusCheck is the filter's alone: the
// application checks the printer its own way before each page.
const ReceiptOption kOptions[] = {
    {"MediaType", "MediaType", "vantrel-paper-type", "Paper type", OptionKind::kChoices, &S::paperMode, 0, 0, 0,
     paperTypes},
    {"Density", "Density", "vantrel-density", "Print density (1 lightest, 8 darkest)", OptionKind::kIntegerList,
     &S::density, 1, 8, 4, nullptr},
    {"Openingfeed", "Openingfeed", "vantrel-feed", "Feed after the picture (steps of 8 dots)", OptionKind::kRange,
     &S::openingFeed, 0, 40, 0, nullptr},
    {"Brightness", "Brightness", "vantrel-brightness", "Brightness", OptionKind::kRange, &S::brightness, -100, 100, 0,
     nullptr},
    {"Contrast", "Contrast", "vantrel-contrast", "Contrast", OptionKind::kRange, &S::contrast, -100, 100, 0, nullptr},
    {"Imagealgorithm", "Imagealgorithm", "vantrel-method", "Image method", OptionKind::kChoices,
     &S::binarizationAlgorithm, 0, 0, 7, methodChoices},
    {"Threshold", "Threshold", "vantrel-threshold", "Threshold (0: automatic for Otsu)", OptionKind::kRange,
     &S::threshholdByManual, 0, 255, 0, nullptr},
    {"HorizontalOffset", "HorizontalOffset", "vantrel-horizontal-offset", "Horizontal offset (steps of 24 dots)",
     OptionKind::kRange, &S::horizontalOffset, -10, 10, 0, nullptr},
    {"VerticalOffset", "VerticalOffset", "vantrel-vertical-offset", "Vertical offset (steps of 24 rows)",
     OptionKind::kRange, &S::verticalOffset, -10, 10, 0, nullptr},
    {"Blackandwhiteinversion", "BlackAndWhiteInversion", "vantrel-inversion", "Print a negative",
     OptionKind::kBoolean, &S::blackAndWhiteInversion, 0, 1, 0, nullptr},
    {"PaperCutMode", "PaperCutMode", "vantrel-cut", "Paper cut", OptionKind::kChoices, &S::paperCutMode, 0, 0, 1,
     cuts},
    {"AfterFeed", "AfterPrintFeed", "vantrel-after-feed", "Feed after each copy", OptionKind::kBoolean,
     &S::afterPrintFeed, -1, 0, -1, nullptr},
    {"CashDrawer", "CashDrawer", "vantrel-cash-drawer", "Cash drawer", OptionKind::kChoices, &S::cashDrawer, 0, 0, 0,
     drawers},
    {"TrimBlank", "TrimBlank", "vantrel-trim", "Blank paper", OptionKind::kChoices, &S::trimBlank, 0, 0, 2, trims},
    {"StatusCheck", "StatusCheck", nullptr, "Printer check before printing", OptionKind::kChoices, &S::statusCheck, 0,
     0, 1, statusChecks},
};

}  // namespace

std::span<const ReceiptOption> receiptOptions() { return kOptions; }

const ReceiptOption* findReceiptOptionByPpd(const char* ppdKeyword) {
  for (const ReceiptOption& o : kOptions)
    if (!std::strcmp(o.ppdKeyword, ppdKeyword)) return &o;
  return nullptr;
}

const ReceiptOption* findReceiptOptionByIpp(const char* ippName) {
  for (const ReceiptOption& o : kOptions)
    if (o.ippName && !std::strcmp(o.ippName, ippName)) return &o;
  return nullptr;
}

const OptionChoice* findChoiceByCode(const ReceiptOption& option, int32_t code) {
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
    case OptionKind::kChoices:
      return findChoiceByCode(option, value) != nullptr;
    case OptionKind::kRange:
    case OptionKind::kIntegerList:
      return value >= option.low && value <= option.high;
    case OptionKind::kBoolean:
      return value == option.low || value == option.high;
  }
  return false;
}

ThermalSensitivitySettings receiptDefaults() {
  ThermalSensitivitySettings s{};
  for (const ReceiptOption& o : kOptions) s.*o.field = o.defaultValue;
  s.printableWidth = -1;
  return s;
}
