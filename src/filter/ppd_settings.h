// Reading the job's settings from the queue's PPD and the job's options.
//
// The settings record and its getters live in printer/settings.h and need
// no libcups; this loader is the filter's own part that does.
#pragma once

#include <cstdint>

#include "printer/settings.h"

struct ppd_file_s;

// Reads the PPD named by $PPD, applies the job's option string over its
// defaults, fills settingsThermalSensitivity (the printable width from the
// PPD's VantrelPrintableWidth attribute) and writes one
// "DEBUG: PPD <name>=<value>" line per option and attribute to standard error. Main
// thread only, once per job, before any reader of the settings runs.
void initializeSettings(const char* options);

// The option's marked (or default) choice keyword read as atoi does (numbers
// beyond int32_t saturate to its limits), or -1
// when the PPD is null, lacks the option or its default choice. Reads the
// PPD only; the caller owns it.
int32_t getOptionChoiceIndex(const char* keyword, ppd_file_s* ppd);
