/*
 * Carries the receipt options between the option table and IPP. addVendorOptions publishes each
 * option's supported and default values as printer attributes; for a job, the printer's defaults
 * and then the job's own values are parsed back into ThermalSensitivitySettings by applyOptions,
 * the later overriding the earlier. Every loop over receiptOptions() passes over an entry without
 * an IPP name, so such an option keeps its built-in default.
 */
#include "printer_app/vendor_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/option_table.h"

namespace {

const char* keywordFor(const ReceiptOption& o, int32_t code) {
  const OptionChoice* choice = findChoiceByCode(o, code);
  // A code that matches no choice falls back to the first one, so the list of choices must not be
  // empty.
  return choice ? choice->ippKeyword : o.choices()[0].ippKeyword;
}

// Parses `value` for option `o`; false when it is not one of its values.
bool parseValue(const ReceiptOption& o, const char* value, int32_t* out) {
  switch (o.kind) {
    case OptionKind::kChoices: {
      const OptionChoice* choice = findChoiceByKeyword(o, value);
      if (!choice) return false;
      *out = choice->code;
      return true;
    }
    case OptionKind::kBoolean:
      // Both spellings count, in lower case only, and they give the option's own high and low
      // codes rather than 1 and 0.
      if (!std::strcmp(value, "true") || !std::strcmp(value, "on"))
        *out = o.high;
      else if (!std::strcmp(value, "false") || !std::strcmp(value, "off"))
        *out = o.low;
      else
        return false;
      return true;
    case OptionKind::kIntegers: {
      char* end = nullptr;
      // strtol sets errno on overflow but does not clear it, so an old error would otherwise
      // refuse a good number.
      errno = 0;
      const long v = std::strtol(value, &end, 10);
      // An empty text leaves end == value, and "25x" leaves *end at the x. The range is tested
      // before the cast, as long may be wider than 32 bits.
      if (errno || end == value || *end || v < INT32_MIN || v > INT32_MAX || !optionAccepts(o, static_cast<int32_t>(v)))
        return false;
      *out = static_cast<int32_t>(v);
      return true;
    }
  }
  return false;
}

// The values `o` takes, for a message: "-50, -25, 0, 25, 50".
std::string valuesText(const ReceiptOption& o) {
  std::string text;
  auto add = [&text](const std::string& v) { text += (text.empty() ? "" : ", ") + v; };
  switch (o.kind) {
    case OptionKind::kChoices:
      for (const OptionChoice& c : o.choices()) add(c.ippKeyword);
      break;
    case OptionKind::kIntegers:
      for (int32_t v : o.integers) add(std::to_string(v));
      break;
    case OptionKind::kBoolean: text = "true, false"; break;
  }
  return text;
}

// Sets the fields that `options` choose in *settings; a value that is not
// one of its option's values leaves the field and is noted in *ignored
// with `whose` ("Job option", "Printer default").
void applyOptions(int count, const cups_option_t* options, const char* whose, ThermalSensitivitySettings* settings,
                  std::vector<std::string>* ignored) {
  // Goes by the table, not by the options given, so a name the table lacks is neither applied nor
  // noted.
  for (const ReceiptOption& o : receiptOptions()) {
    if (!o.ippName) continue;
    // The cast only suits cupsGetOption's signature; the call does not change the options.
    const char* value = cupsGetOption(o.ippName, count, const_cast<cups_option_t*>(options));
    if (!value) continue;
    int32_t parsed = 0;
    // `field` is a pointer to member, so the table entry itself says which setting the value goes
    // to.
    if (parseValue(o, value, &parsed))
      settings->*o.field = parsed;
    else if (ignored)
      ignored->push_back(std::string(whose) + " " + o.ippName + "=" + value + " is not one of " + valuesText(o) +
                         "; it is not used.");
  }
}

}  // namespace

void addVendorOptions(pappl_pr_driver_data_t* data, ipp_t** attrs) {
  if (!*attrs) *attrs = ippNew();
  data->num_vendor = 0;
  for (const ReceiptOption& o : receiptOptions()) {
    if (!o.ippName) continue;
    // Leaves before the attributes are added, so no option is published without a place in the
    // vendor array.
    if (data->num_vendor >= PAPPL_MAX_VENDOR) break;
    // Stores the pointer, not a copy: the table's names have to live as long as the driver data.
    data->vendor[data->num_vendor++] = o.ippName;
    const std::string supported = std::string(o.ippName) + "-supported";
    const std::string def = std::string(o.ippName) + "-default";
    const int32_t value = o.defaultValue;
    switch (o.kind) {
      case OptionKind::kChoices: {
        std::vector<const char*> keywords;
        for (const OptionChoice& c : o.choices()) keywords.push_back(c.ippKeyword);
        // IPP_CONST_TAG makes libcups keep the keyword pointers instead of copying the text, so
        // the keywords have to outlive the attributes; the vector that lists them need not.
        ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), supported.c_str(),
                      static_cast<int>(keywords.size()), nullptr, keywords.data());
        ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), def.c_str(), nullptr,
                     keywordFor(o, value));
        break;
      }
      case OptionKind::kIntegers: {
        const std::vector<int> values(o.integers.begin(), o.integers.end());
        ippAddIntegers(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, supported.c_str(), static_cast<int>(values.size()),
                       values.data());
        ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), value);
        break;
      }
      case OptionKind::kBoolean:
        ippAddBoolean(*attrs, IPP_TAG_PRINTER, supported.c_str(), 1);
        ippAddBoolean(*attrs, IPP_TAG_PRINTER, def.c_str(), value == o.high);
        break;
    }
  }
}

ThermalSensitivitySettings receiptSettingsFromOptions(int count, const cups_option_t* options,
                                                      std::vector<std::string>* ignored) {
  ThermalSensitivitySettings settings = receiptDefaults();
  applyOptions(count, options, "Option", &settings, ignored);
  return settings;
}

ThermalSensitivitySettings receiptSettingsForJob(ipp_t* driverAttrs, const pappl_pr_options_t* options,
                                                 std::vector<std::string>* ignored) {
  cups_option_t* defaults = nullptr;
  int count = 0;
  for (const ReceiptOption& o : receiptOptions()) {
    if (!o.ippName) continue;
    const std::string def = std::string(o.ippName) + "-default";
    // With no driver attributes nothing is found, and the job starts from the built-in defaults
    // alone.
    ipp_attribute_t* attr = driverAttrs ? ippFindAttribute(driverAttrs, def.c_str(), IPP_TAG_ZERO) : nullptr;
    if (!attr) continue;
    char value[256];
    ippAttributeString(attr, value, sizeof value);
    count = cupsAddOption(o.ippName, value, count, &defaults);
  }
  // The order sets the precedence: with a built-in 0, a printer default of 25 and a job value of
  // 50 the result is 50, and a job value that is refused leaves 25.
  ThermalSensitivitySettings settings = receiptDefaults();
  applyOptions(count, defaults, "Printer default", &settings, ignored);
  cupsFreeOptions(count, defaults);
  if (options) applyOptions(options->num_vendor, options->vendor, "Job option", &settings, ignored);
  return settings;
}

const char* vendorOptionStrings() {
  // Built once, on the first call, and kept until the program ends, so the pointer returned stays
  // valid.
  static const std::string strings = [] {
    std::string s;
    for (const ReceiptOption& o : receiptOptions()) {
      if (!o.ippName) continue;
      // An option gives the line "name" = "label"; and each of its choices a line "name.keyword" =
      // "label"; after it.
      s += std::string("\"") + o.ippName + "\" = \"" + o.label + "\";\n";
      if (o.kind != OptionKind::kChoices) continue;
      for (const OptionChoice& c : o.choices())
        s += std::string("\"") + o.ippName + "." + c.ippKeyword + "\" = \"" + c.label + "\";\n";
    }
    return s;
  }();
  return strings.c_str();
}
