#include "filter/ppd_settings.h"

#include <cstdio>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include "engine/option_table.h"

namespace {

// The PPD attribute with the dots across the print head, read as atoi does;
// -1 when absent or not a positive number.
int32_t printableWidthOf(ppd_file_t* ppd) {
  ppd_attr_t* attr = ppd ? ppdFindAttr(ppd, "VantrelPrintableWidth", nullptr) : nullptr;
  const int32_t dots = attr && attr->value ? std::atoi(attr->value) : -1;
  return dots > 0 ? dots : -1;
}

}  // namespace

int32_t getOptionChoiceIndex(const char* keyword, ppd_file_t* ppd) {
  if (ppd_choice_t* marked = ppdFindMarkedChoice(ppd, keyword))
    return std::atoi(marked->choice);
  ppd_option_t* option = ppdFindOption(ppd, keyword);
  if (!option) return -1;
  ppd_choice_t* def = ppdFindChoice(option, option->defchoice);
  if (!def) return -1;
  return std::atoi(def->choice);
}

void initializeSettings(const char* options) {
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
    std::fprintf(stderr, "DEBUG: PPD %s=%d\n", o.debugName,
                 static_cast<int>(settingsThermalSensitivity.*o.field));
  std::fprintf(stderr, "DEBUG: PPD VantrelPrintableWidth=%d\n",
               static_cast<int>(settingsThermalSensitivity.printableWidth));

  ppdClose(ppd);
}
#pragma GCC diagnostic pop
