// Each printer's paper roll in the printer application: the paper its jobs
// feed (counted from the bytes the printer took), its roll length, a new
// roll, and what is left shown as the printer's supply (printer-supply,
// marker-levels, ...; "media-low" near the end).
//
// The count of a printer is kept in the state folder, one file per printer
// ("vantrel-printer-app-ID.paper" beside the state file); a count that
// cannot be written is logged, never a failed job. Any thread may call
// these; a printer's record is made on first use and lives with the process.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <string>

#include "engine/paper_count.h"

// Where the files go: `folder` ("" keeps the counts in memory only).
// Main thread, before any printer is created.
void setPaperFolder(const std::string& folder);

// The printer's roll (loaded from its file, or a new roll of
// defaultRollLengthMm for its model's paper width).
PaperTally& paperTallyOf(pappl_printer_t* printer);

// A job (or a command job) of the printer ended: the count is saved and the
// supply shown anew. Job thread.
void paperJobEnded(pappl_printer_t* printer);

// A new roll was put in (the web page, or paper out then paper present).
void newPaperRoll(pappl_printer_t* printer);
// The roll length, mm (1..kMaxRollLengthMm; clamped).
void setPaperRollLength(pappl_printer_t* printer, int lengthMm);

// The printer's paper sensor, from each status answer: paper out, then paper
// present, is a new roll.
void notePaperSensor(pappl_printer_t* printer, bool paperOut);
// A printer that reports "paper near end" itself: the supply is then low
// whatever the count says. Status readers of such printers call it with
// each answer.
void notePaperNearEnd(pappl_printer_t* printer, bool nearEnd);

// Sets the printer's supply from its roll: one supply "Paper roll" (type
// other, no colour, consumed) at the per cent left; media-low set while the
// roll is low or near its end, cleared otherwise.
void publishPaperSupply(pappl_printer_t* printer);

// "74.2 m of 80 m left (92%)": what is left, for people.
std::string paperLeftText(const PaperRoll& roll);
