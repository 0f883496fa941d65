// The printing choices a receipt printer offers beyond IPP's own: PAPPL
// vendor attributes ("vantrel-method", ...) with their supported values,
// defaults and English labels, and their reading into PageSettings.
#pragma once

#include <cups/cups.h>
#include <pappl/pappl.h>

#include "printer_app/page_work.h"

// Names every vendor attribute in data->vendor and adds its "-supported" and
// "-default" attributes to *attrs (created when null). Called by the driver
// callback; any thread.
void addVendorOptions(pappl_pr_driver_data_t* data, ipp_t** attrs);

// The settings that `options` (name=value pairs as PAPPL gives vendor
// options: keywords, integers, "true"/"false") choose; a missing, unknown or
// out-of-range value keeps the default of PageSettings. Pure.
PageSettings pageSettingsFromOptions(int count, const cups_option_t* options);

// The job's settings: the printer's "-default" values from `driverAttrs`
// (may be null), overridden by the job's own vendor options. Pure.
PageSettings pageSettingsForJob(ipp_t* driverAttrs, const pappl_pr_options_t* options);

// The English labels of the vendor attributes and their values, in the
// strings-file format of papplSystemAddStringsData.
const char* vendorOptionStrings();
