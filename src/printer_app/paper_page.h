// The printer's "Paper and drawer" web page (PRINTER-PATH/paper, a button
// on the printer's status and in its navigation): the paper left on the
// roll with the roll length and "New roll", and the buttons "Open cash
// drawer 1", "Open cash drawer 2" and "Feed and cut", which queue command
// jobs (command_jobs.h). Changes need the same login and form check as
// PAPPL's own settings pages. Served on client threads.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Adds the page and its link for `printer` and shows its paper supply.
// PAPPL printer-creation callback (also for printers loaded from the state).
void addPaperPage(pappl_printer_t* printer, void* data);

// What one form of the page does.
enum class PaperAction { kNone, kNewRoll, kRollLength, kDrawer1, kDrawer2, kFeedAndCut };
PaperAction paperActionNamed(const char* action);

// Reads a roll length in metres ("80", "80 m", "12.5"): mm, or 0 when it is
// not a number from 1 to kMaxRollLengthMm / 1000. Pure.
int rollLengthFromText(const char* text);
