// The printing choices a receipt printer offers beyond IPP's own: PAPPL
// vendor attributes ("vantrel-method", ...) made from the receipt options
// table (engine/option_table.h), with their supported values (exactly the
// printer descriptions' choices: keywords, a list of whole numbers, or a
// boolean), defaults (the shipped printer descriptions' defaults) and
// English labels, and their reading into the job's settings record.
#pragma once

#include <cups/cups.h>
#include <pappl/pappl.h>

#include "printer/settings.h"

// Names every vendor attribute in data->vendor and adds its "-supported" and
// "-default" attributes to *attrs (created when null). Called by the driver
// callback; any thread.
void addVendorOptions(pappl_pr_driver_data_t* data, ipp_t** attrs);

// The settings that `options` (name=value pairs as PAPPL gives vendor
// options: keywords, integers, "true"/"false") choose; a missing or unknown
// value, or a number the option does not list, keeps the table's default
// (receiptDefaults). Pure.
ThermalSensitivitySettings receiptSettingsFromOptions(int count, const cups_option_t* options);

// The job's settings: the printer's "-default" values from `driverAttrs`
// (may be null), overridden by the job's own vendor options. Pure.
ThermalSensitivitySettings receiptSettingsForJob(ipp_t* driverAttrs, const pappl_pr_options_t* options);

// The English labels of the vendor attributes and their values, in the
// strings-file format of papplSystemAddStringsData.
const char* vendorOptionStrings();
