// The "Print Test Page" receipt: a title, the printer's name and model in
// text, a logo, a 16-step gray ramp and a smooth one, as a PNG picture of
// the print head's width that prints through picture_job.h.
#pragma once

#include <cstddef>
#include <string>

#include <pappl/pappl.h>

#include "printer/models.h"
#include "printer_app/picture_job.h"

// Draws the test page for `model`'s head (its dots, at least 128; its
// description and resolution in text). The gray ramps take rows
// [rampTop, rampTop + 2 * kRampRows). Pure.
inline constexpr int kRampRows = 64;
RgbPicture drawTestPage(const PrinterModel& model, const std::string& printerName, int* rampTop);

// Draws `text` (upper case, digits, . , : - / ( ) % =; other characters as
// blanks) in a 5x7 dot font magnified `scale` times, its top-left corner at
// (x, y); clipped at the picture's edges. Pure.
void drawText(RgbPicture& picture, int x, int y, int scale, const std::string& text);

// PAPPL test page callback: writes the picture into the printer's spool
// folder and returns its file name in `buffer`, or nullptr on failure.
const char* makeTestPage(pappl_printer_t* printer, char* buffer, size_t size);
