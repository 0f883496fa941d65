// The printing choices a receipt printer offers beyond IPP's own: PAPPL
// vendor attributes ("vantrel-method", ...) made from the receipt options
// table (engine/option_table.h), with their supported values (exactly the
// printer descriptions' choices: keywords, a list of whole numbers, or a
// boolean), defaults (the shipped printer descriptions' defaults) and
// English labels, and their reading into the job's settings record.
#pragma once

#include <cups/cups.h>
#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "printer/settings.h"

// Names every vendor attribute in data->vendor and adds its "-supported" and
// "-default" attributes to *attrs (created when null). Called by the driver
// callback; any thread.
void addVendorOptions(pappl_pr_driver_data_t* data, ipp_t** attrs);

// The settings that `options` (name=value pairs as PAPPL gives vendor
// options: keywords, integers, "true"/"false") choose; a missing or unknown
// value, or a number the option does not list, keeps the table's default
// (receiptDefaults), and adds a sentence saying so to *ignored when given.
// Pure.
ThermalSensitivitySettings receiptSettingsFromOptions(int count, const cups_option_t* options,
                                                      std::vector<std::string>* ignored = nullptr);

// The job's settings: the printer's "-default" values from `driverAttrs`
// (may be null) over the table's defaults, then the job's own vendor
// options over those. A value that is not one of the option's values is
// not used (the value under it stays) and adds a sentence saying so to
// *ignored when given. Pure.
ThermalSensitivitySettings receiptSettingsForJob(ipp_t* driverAttrs, const pappl_pr_options_t* options,
                                                 std::vector<std::string>* ignored = nullptr);

// The English labels of the vendor attributes and their values, in the
// strings-file format of papplSystemAddStringsData.
const char* vendorOptionStrings();
