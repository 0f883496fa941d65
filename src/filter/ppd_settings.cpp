#include "filter/ppd_settings.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include "engine/option_table.h"
#include "printer/models.h"

namespace {

// The decimal value of `text` as atoi reads it (optional blanks, an optional
// sign, the leading digits; 0 without digits), but defined for numbers beyond
// int32_t, where atoi's behaviour is undefined: those saturate to the nearest
// int32_t limit.
int32_t decimalValue(const char* text) {
  const long value = std::strtol(text, nullptr, 10);  // LONG_MIN/LONG_MAX when out of range
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The PPD attribute with the dots across the print head, read as atoi does;
// -1 when absent or not a positive number.
int32_t printableWidthOf(ppd_file_t* ppd) {
  ppd_attr_t* attr = ppd ? ppdFindAttr(ppd, "VantrelPrintableWidth", nullptr) : nullptr;
  const int32_t dots = attr && attr->value ? decimalValue(attr->value) : -1;
  return dots > 0 ? dots : -1;
}

// The model table's row named by the PPD attribute VantrelModel (a driver
// name, e.g. "escpos_80"), or -1 when the attribute is absent or names no
// row.
int32_t modelOf(ppd_file_t* ppd) {
  ppd_attr_t* attr = ppd ? ppdFindAttr(ppd, "VantrelModel", nullptr) : nullptr;
  const PrinterModel* model = attr ? printerModelForDriver(attr->value) : nullptr;
  return model ? printerModelIndex(*model) : -1;
}

}  // namespace

int32_t getOptionChoiceIndex(const char* keyword, ppd_file_t* ppd) {
  if (ppd_choice_t* marked = ppdFindMarkedChoice(ppd, keyword)) return decimalValue(marked->choice);
  ppd_option_t* option = ppdFindOption(ppd, keyword);
  if (!option) return -1;
  ppd_choice_t* def = ppdFindChoice(option, option->defchoice);
  if (!def) return -1;
  return decimalValue(def->choice);
}

void initializeSettings(const char* options) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no thread of the filter changes the environment.
  const char* ppdName = std::getenv("PPD");
  ppd_file_t* ppd = ppdName ? ppdOpenFile(ppdName) : nullptr;
  ppdMarkDefaults(ppd);

  cups_option_t* parsed = nullptr;
  int count = cupsParseOptions(options, 0, &parsed);
  if (count > 0) {
    cupsMarkOptions(ppd, count, parsed);
    cupsFreeOptions(count, parsed);
  }

  settingsThermalSensitivity = {};
  for (const ReceiptOption& o : receiptOptions())
    settingsThermalSensitivity.*o.field = getOptionChoiceIndex(o.ppdKeyword, ppd);
  settingsThermalSensitivity.printableWidth = printableWidthOf(ppd);
  for (const ReceiptOption& o : receiptOptions())
    std::fprintf(stderr, "DEBUG: PPD %s=%d\n", o.debugName, static_cast<int>(settingsThermalSensitivity.*o.field));
  std::fprintf(stderr, "DEBUG: PPD VantrelPrintableWidth=%d\n",
               static_cast<int>(settingsThermalSensitivity.printableWidth));
  // Printer descriptions without VantrelModel are our printers'.
  const int32_t model = modelOf(ppd);
  settingsThermalSensitivity.model = model < 0 ? 0 : model;
  if (model >= 0) std::fprintf(stderr, "DEBUG: PPD VantrelModel=%s\n", printerModelAt(model).driverName);

  ppdClose(ppd);
}
#pragma GCC diagnostic pop
