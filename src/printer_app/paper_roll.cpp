/*
 * Keeps one paper record per printer, made the first time a printer is asked about, and turns it
 * into a saved count and a PAPPL supply. Each entry point fetches the record through paperOf, then
 * changes or reads its tally, saves it where the count must outlast a restart, and publishes the
 * supply last so that it shows the new values. The folder has to be set first, since a record
 * fixes its file path when it is made.
 */
#include "printer_app/paper_roll.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "printer_app/drivers.h"

namespace {

struct PrinterPaper {
  PrinterPaper(const PaperRoll& roll, int dpi, std::string file) : tally(roll, dpi), path(std::move(file)) {}
  PaperTally tally;
  std::string path;  // empty: memory only
  // Not saved: after a restart it is false until the printer reports again.
  bool nearEnd = false;
};

// The mutex covers the folder and the map, not the records' contents.
struct Registry {
  std::mutex mutex;
  std::string folder;
  std::map<int, std::unique_ptr<PrinterPaper>> printers;
};

Registry& registry() {
  static Registry r;
  return r;
}

// The lock is held through loading, so two threads asking first for the same printer get one
// record. The reference outlives the lock because records are held by pointer and not erased.
PrinterPaper& paperOf(pappl_printer_t* printer) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  const int id = papplPrinterGetID(printer);
  auto found = r.printers.find(id);
  if (found != r.printers.end()) return *found->second;
  const PrinterModel& model = receiptModelOf(printer);
  PaperRoll roll{defaultRollLengthMm(model.paperWidth / 100), 0};
  std::string path;
  if (!r.folder.empty()) {
    path = r.folder + "/vantrel-printer-app-" + std::to_string(id) + ".paper";
    // A missing file is normal for a printer with no saved count, so ENOENT is not logged.
    if (!loadPaperRoll(path, &roll) && errno != ENOENT)
      papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "Unable to read the paper count \"%s\": %s", path.c_str(),
                      std::generic_category().message(errno).c_str());
  }
  auto made = std::make_unique<PrinterPaper>(roll, model.resolution, path);
  // Taken before the move below, which leaves `made` null.
  PrinterPaper& paper = *made;
  r.printers.emplace(id, std::move(made));
  return paper;
}

void save(pappl_printer_t* printer, PrinterPaper& paper) {
  if (paper.path.empty()) return;
  if (!savePaperRoll(paper.path, paper.tally.roll()))
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "Unable to keep the paper count in \"%s\": %s", paper.path.c_str(),
                    std::generic_category().message(errno).c_str());
}

}  // namespace

void setPaperFolder(const std::string& folder) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  r.folder = folder;
}

PaperTally& paperTallyOf(pappl_printer_t* printer) { return paperOf(printer).tally; }

void paperJobEnded(pappl_printer_t* printer) {
  PrinterPaper& paper = paperOf(printer);
  save(printer, paper);
  const PaperRoll roll = paper.tally.roll();
  papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "Paper used on this roll: %llu mm of %d mm.",
                  static_cast<unsigned long long>(roll.usedUm / 1000), roll.lengthMm);
  publishPaperSupply(printer);
}

void newPaperRoll(pappl_printer_t* printer) {
  PrinterPaper& paper = paperOf(printer);
  paper.tally.newRoll();
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "New paper roll: the paper count starts again.");
  save(printer, paper);
  publishPaperSupply(printer);
}

void setPaperRollLength(pappl_printer_t* printer, int lengthMm) {
  PrinterPaper& paper = paperOf(printer);
  paper.tally.setLength(lengthMm);
  // Saves what the tally holds, not the raw argument, which may have been clamped.
  save(printer, paper);
  publishPaperSupply(printer);
}

void notePaperSensor(pappl_printer_t* printer, bool paperOut) {
  PrinterPaper& paper = paperOf(printer);
  // Read before notePaper, which may change it. Only the change to paper out is then saved, not
  // every repeated answer.
  const bool wasOut = paper.tally.roll().paperOut;
  if (paper.tally.notePaper(paperOut)) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Paper is back after paper out: a new roll.");
    save(printer, paper);
  } else if (paperOut && !wasOut) {
    save(printer, paper);  // a restart in between still sees the roll change
  }
  // Again after every answer: the status reasons were just set anew.
  publishPaperSupply(printer);
}

void notePaperNearEnd(pappl_printer_t* printer, bool nearEnd) {
  PrinterPaper& paper = paperOf(printer);
  if (paper.nearEnd == nearEnd) return;
  paper.nearEnd = nearEnd;
  publishPaperSupply(printer);
}

void publishPaperSupply(pappl_printer_t* printer) {
  PrinterPaper& paper = paperOf(printer);
  const PaperRoll roll = paper.tally.roll();
  pappl_supply_t supply{};
  supply.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::snprintf(supply.description, sizeof supply.description, "Paper roll");
  supply.is_consumed = true;
  supply.level = roll.percentLeft();
  supply.type = PAPPL_SUPPLY_TYPE_OTHER;
  papplPrinterSetSupplies(printer, 1, &supply);
  // Either source sets the reason; it is cleared only when both are false.
  if (roll.low() || paper.nearEnd)
    papplPrinterSetReasons(printer, PAPPL_PREASON_MEDIA_LOW, PAPPL_PREASON_NONE);
  else
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_MEDIA_LOW);
}

std::string paperLeftText(const PaperRoll& roll) {
  char text[128];
  // %g drops trailing zeros: 80000 mm gives "80", 12500 mm "12.5".
  std::snprintf(text, sizeof text, "%.1f m of %g m left (%d%%)", static_cast<double>(roll.mmLeft()) / 1000.0,
                roll.lengthMm / 1000.0, roll.percentLeft());
  return text;
}
