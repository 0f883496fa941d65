// The printer's "Printing Defaults" and "Media" web pages (PRINTER-PATH/
// printing and /media), in place of PAPPL's: only what a receipt printer
// acts on. The defaults page has no orientation (pictures are never
// turned), print quality, content optimisation or scaling control; the
// media page has one menu of the roll's lengths, the same as the printer
// descriptions' page sizes. Changes need PAPPL's login and form check.
// Registered from the printer-creation callback (before PAPPL adds its own
// pages at the same paths); served on client threads.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "printer/models.h"

// Adds both pages for `printer`.
void addSettingsPages(pappl_printer_t* printer);

// One choice of the media menu: the PWG media name and its label.
struct MediaChoice {
  std::string name;   // e.g. "om_80x1000mm_80x1000mm"
  std::string label;  // e.g. "Receipt, up to 1 m"
};

// The fixed lengths `model` takes, shortest first, labelled as the printer
// descriptions label their page sizes. Pure.
std::vector<MediaChoice> mediaChoices(const PrinterModel& model);

// The label of medium `name` for `model`: its menu label, else "W x L mm"
// from the name's size, else the name. Pure.
std::string mediaLabel(const PrinterModel& model, const char* name);
