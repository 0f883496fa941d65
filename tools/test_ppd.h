// A small PPD with the filter's twelve numeric options, for tests and demos.
#pragma once

#include <map>
#include <string>

// Option keyword -> default choice. An option mapped to -1 is left out of
// the PPD (the filter then reads it as not found).
using PpdDefaults = std::map<std::string, int>;

// The defaults used when a test names none: MediaType 0, Density 3,
// Openingfeed 2, Brightness 0, Contrast 0, Imagealgorithm 0, Threshold 128,
// HorizontalOffset 0, VerticalOffset 0, Blackandwhiteinversion 0,
// PaperCutMode 0, AfterFeed 0.
PpdDefaults defaultPpdOptions();

// Writes the PPD to `path`. Each option offers its default and the choices
// -1..10, 40, 100, 128, 255, 258, so job options may select those.
// `extra` is written as it stands after the fixed lines, for attributes
// such as "*VantrelPrintableWidth: \"384\"\n".
bool writeTestPpd(const std::string& path, const PpdDefaults& defaults, const std::string& extra = "");
