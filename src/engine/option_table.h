// The receipt options, once: each option's PPD keyword, the printer
// application's IPP attribute, its kind, values, default and labels. The
// filter's PPD reading (filter/ppd_settings.h) and the application's vendor
// attributes (printer_app/vendor_options.h) are both made from this table,
// so that both front ends offer the same options with the same values and
// defaults: the values of an option are exactly the choices of the printer
// descriptions (ppd/vantrel.drv; a test holds the two together).
// Everything here is constant data and pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "printer/settings.h"

// How the application offers an option.
enum class OptionKind {
  kChoices,   // named choices, each with its code
  kIntegers,  // whole numbers, each listed (`integers`)
  kBoolean,   // off gives `low`, on gives `high`
};

// One choice: its code (the PPD's choice keyword as a number), the IPP
// keyword and the application's label.
struct OptionChoice {
  int32_t code;
  const char* ippKeyword;
  const char* label;
};

struct ReceiptOption {
  const char* ppdKeyword;  // PPD option, e.g. "Imagealgorithm"
  const char* debugName;   // the name in the filter's "DEBUG: PPD <name>=<value>" line
  const char* ippName;     // the application's vendor attribute; nullptr when it offers none
  const char* label;       // the application's label
  OptionKind kind;
  int32_t ThermalSensitivitySettings::*field;  // where the value goes
  int32_t low;                                 // kBoolean: the code of "off"; else 0
  int32_t high;                                // kBoolean: the code of "on"; else 0
  int32_t defaultValue;                        // the shipped printer descriptions' default
  std::span<const OptionChoice> (*choices)();  // kChoices only, else nullptr
  std::span<const int32_t> integers;           // kIntegers only: the values, lowest first
};

// Every receipt option in the filter's fill and log order.
std::span<const ReceiptOption> receiptOptions();

// The option with that PPD keyword or IPP name; nullptr when none has it.
const ReceiptOption* findReceiptOptionByPpd(const char* ppdKeyword);
const ReceiptOption* findReceiptOptionByIpp(const char* ippName);

// The choice of `option` with that code or IPP keyword; nullptr when none.
const OptionChoice* findChoiceByCode(const ReceiptOption& option, int32_t code);
const OptionChoice* findChoiceByKeyword(const ReceiptOption& option, const char* ippKeyword);

// True when `value` is one of the option's values (a choice's code, one of
// its integers, or one of the two boolean codes).
bool optionAccepts(const ReceiptOption& option, int32_t value);

// Every option at its default; the fields no option sets (the printable
// width) at -1.
ThermalSensitivitySettings receiptDefaults();
