#include "printer_app/vendor_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Choice {
  const char* keyword;
  int32_t code;
  const char* label;
};

enum class Kind { kKeyword, kRange, kIntegerList, kBoolean };

// One vendor attribute and the PageSettings field it sets. Keyword options
// list their choices; range and integer-list options run from low to high;
// a boolean sets the field to `high` when true, `low` when false.
struct VendorOption {
  const char* name;
  const char* label;
  Kind kind;
  int32_t PageSettings::*field;
  const Choice* choices;
  int choiceCount;
  int32_t low;
  int32_t high;
};

const Choice kMethods[] = {
    {"floyd-steinberg", 7, "Grays as fine scattered dots (photos, logos; recommended)"},
    {"stucki", 11, "Grays as fine scattered dots, smoothest (Stucki)"},
    {"burkes", 8, "Grays as fine scattered dots, Burkes pattern"},
    {"sierra", 9, "Grays as fine scattered dots, Sierra pattern"},
    {"bayer-8", 2, "Grays as a fine dot grid"},
    {"bayer-16", 3, "Grays as a dot grid with more steps"},
    {"otsu", 0, "No grays: sharp black and white, level set per page (text, logos)"},
    {"threshold", 10, "No grays: sharp black and white at the fixed Black level"},
};
const Choice kPaperTypes[] = {
    {"continuous", 0, "Receipt roll, 15 mm blank after the print to reach the tear bar"},
    {"continuous-long-feed", 2, "Receipt roll, 70 mm blank after the print"},
    {"label-gap", 3, "Labels with gaps: the printer stops at the gap"},
    {"black-mark", 4, "Paper with black marks: the printer stops at the mark"},
};
const Choice kCuts[] = {
    {"none", 0, "No cut"},
    {"partial-after-job", 1, "Partial cut after the job (the receipt stays hanging)"},
    {"full-after-job", 2, "Full cut after the job"},
    {"partial-after-page", 3, "Partial cut after every page and copy"},
    {"full-after-page", 4, "Full cut after every page and copy"},
};
const Choice kDrawers[] = {
    {"none", 0, "Stays shut"},
    {"drawer-1-start", 1, "Open drawer 1 before printing"},
    {"drawer-1-end", 2, "Open drawer 1 after printing"},
    {"drawer-2-start", 3, "Open drawer 2 before printing"},
    {"drawer-2-end", 4, "Open drawer 2 after printing"},
};
const Choice kTrims[] = {
    {"none", 0, "Printed too: the paper is as long as the page"},
    {"end", 1, "Skipped at the end of the page"},
    {"both", 2, "Skipped at both ends: only as much paper as the print needs"},
};

#define CHOICES(table) table, static_cast<int>(sizeof table / sizeof table[0])

const VendorOption kOptions[] = {
    {"vantrel-method", "Picture shading", Kind::kKeyword, &PageSettings::method, CHOICES(kMethods), 0, 0},
    {"vantrel-threshold", "Black level for No grays (0 automatic; higher prints more black)", Kind::kRange,
     &PageSettings::threshold, nullptr, 0, 0, 255},
    {"vantrel-brightness", "Brightness (0 as it is; below 0 darker, above lighter)", Kind::kRange,
     &PageSettings::brightness, nullptr, 0, -100, 100},
    {"vantrel-contrast", "Contrast (0 as it is; below 0 softer, above stronger)", Kind::kRange,
     &PageSettings::contrast, nullptr, 0, -100, 100},
    {"vantrel-density", "Print darkness (1 lightest, 4 normal, 8 darkest)", Kind::kIntegerList,
     &PageSettings::density, nullptr, 0, 1, 8},
    {"vantrel-inversion", "Negative: print white on black", Kind::kBoolean, &PageSettings::inversion, nullptr, 0, 0, 1},
    {"vantrel-paper-type", "Paper", Kind::kKeyword, &PageSettings::paperMode, CHOICES(kPaperTypes), 0, 0},
    {"vantrel-feed", "Extra feed in mm (after each copy, when turned on below)", Kind::kRange,
     &PageSettings::openingFeed, nullptr, 0, 0, 40},
    {"vantrel-after-feed", "Extra feed after each copy", Kind::kBoolean, &PageSettings::afterFeed, nullptr, 0, -1, 0},
    {"vantrel-horizontal-offset", "Move the print sideways (3 mm steps; + right, - left)", Kind::kRange,
     &PageSettings::horizontalOffset, nullptr, 0, -10, 10},
    {"vantrel-vertical-offset", "Move the print up or down (3 mm steps; + up, - down)", Kind::kRange,
     &PageSettings::verticalOffset, nullptr, 0, -10, 10},
    {"vantrel-cut", "Paper cut", Kind::kKeyword, &PageSettings::cutMode, CHOICES(kCuts), 0, 0},
    {"vantrel-cash-drawer", "Cash drawer", Kind::kKeyword, &PageSettings::cashDrawer, CHOICES(kDrawers), 0, 0},
    {"vantrel-trim", "Blank paper", Kind::kKeyword, &PageSettings::trimBlank, CHOICES(kTrims), 0, 0},
};

const char* keywordFor(const VendorOption& o, int32_t code) {
  for (int i = 0; i < o.choiceCount; ++i)
    if (o.choices[i].code == code) return o.choices[i].keyword;
  return o.choices[0].keyword;
}

// Parses `value` for option `o`; false when it is not one of its values.
bool parseValue(const VendorOption& o, const char* value, int32_t* out) {
  switch (o.kind) {
    case Kind::kKeyword:
      for (int i = 0; i < o.choiceCount; ++i)
        if (!std::strcmp(o.choices[i].keyword, value)) {
          *out = o.choices[i].code;
          return true;
        }
      return false;
    case Kind::kBoolean:
      if (!std::strcmp(value, "true") || !std::strcmp(value, "on")) *out = o.high;
      else if (!std::strcmp(value, "false") || !std::strcmp(value, "off")) *out = o.low;
      else return false;
      return true;
    case Kind::kRange:
    case Kind::kIntegerList: {
      char* end = nullptr;
      errno = 0;
      const long v = std::strtol(value, &end, 10);
      if (errno || end == value || *end || v < o.low || v > o.high) return false;
      *out = static_cast<int32_t>(v);
      return true;
    }
  }
  return false;
}

}  // namespace

void addVendorOptions(pappl_pr_driver_data_t* data, ipp_t** attrs) {
  if (!*attrs) *attrs = ippNew();
  const PageSettings defaults;
  data->num_vendor = 0;
  for (const VendorOption& o : kOptions) {
    if (data->num_vendor >= PAPPL_MAX_VENDOR) break;
    data->vendor[data->num_vendor++] = o.name;
    const std::string supported = std::string(o.name) + "-supported";
    const std::string def = std::string(o.name) + "-default";
    const int32_t value = defaults.*o.field;
    switch (o.kind) {
      case Kind::kKeyword: {
        const char* keywords[16];
        for (int i = 0; i < o.choiceCount; ++i) keywords[i] = o.choices[i].keyword;
        ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), supported.c_str(), o.choiceCount,
                      nullptr, keywords);
        ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), def.c_str(), nullptr,
                     keywordFor(o, value));
        break;
      }
      case Kind::kRange:
        ippAddRange(*attrs, IPP_TAG_PRINTER, supported.c_str(), o.low, o.high);
        ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), value);
        break;
      case Kind::kIntegerList: {
        int values[32];
        int n = 0;
        for (int32_t v = o.low; v <= o.high && n < 32; ++v) values[n++] = v;
        ippAddIntegers(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, supported.c_str(), n, values);
        ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), value);
        break;
      }
      case Kind::kBoolean:
        ippAddBoolean(*attrs, IPP_TAG_PRINTER, supported.c_str(), 1);
        ippAddBoolean(*attrs, IPP_TAG_PRINTER, def.c_str(), value == o.high);
        break;
    }
  }
}

PageSettings pageSettingsFromOptions(int count, const cups_option_t* options) {
  PageSettings settings;
  for (const VendorOption& o : kOptions) {
    const char* value = cupsGetOption(o.name, count, const_cast<cups_option_t*>(options));
    int32_t parsed = 0;
    if (value && parseValue(o, value, &parsed)) settings.*o.field = parsed;
  }
  return settings;
}

PageSettings pageSettingsForJob(ipp_t* driverAttrs, const pappl_pr_options_t* options) {
  cups_option_t* merged = nullptr;
  int count = 0;
  for (const VendorOption& o : kOptions) {
    const std::string def = std::string(o.name) + "-default";
    ipp_attribute_t* attr = driverAttrs ? ippFindAttribute(driverAttrs, def.c_str(), IPP_TAG_ZERO) : nullptr;
    if (!attr) continue;
    char value[256];
    ippAttributeString(attr, value, sizeof value);
    count = cupsAddOption(o.name, value, count, &merged);
  }
  if (options)
    for (int i = 0; i < options->num_vendor; ++i)
      count = cupsAddOption(options->vendor[i].name, options->vendor[i].value, count, &merged);
  const PageSettings settings = pageSettingsFromOptions(count, merged);
  cupsFreeOptions(count, merged);
  return settings;
}

const char* vendorOptionStrings() {
  static const std::string strings = [] {
    std::string s;
    for (const VendorOption& o : kOptions) {
      s += std::string("\"") + o.name + "\" = \"" + o.label + "\";\n";
      for (int i = 0; i < o.choiceCount; ++i)
        s += std::string("\"") + o.name + "." + o.choices[i].keyword + "\" = \"" + o.choices[i].label + "\";\n";
    }
    return s;
  }();
  return strings.c_str();
}
