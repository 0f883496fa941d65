/*
 * Keeps a running count of the paper a queue has used, from one job to the next. startPaperCount
 * builds a tally from the saved file and the job's options, then hooks countSent into the output
 * path, which feeds it each block sent. notePaperSensor may restart the roll in between, and
 * finishPaperCount unhooks, saves and reports. A null gTally means that no count is running, and
 * every entry point checks it first.
 */
#include "filter/paper_supply.h"

#include <cups/cups.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "engine/paper_count.h"
#include "filter/job_messages.h"
#include "filter/printer_io.h"

namespace {

// Set and cleared by the main thread; the status monitor's thread reads it.
std::atomic<PaperTally*> gTally{nullptr};
// Set by startPaperCount and used again by finishPaperCount, both on the main thread, so it needs
// no lock.
std::string gPath;

// Runs on whichever thread is sending, with the output lock held.
void countSent(ByteSpan bytes) {
  if (PaperTally* tally = gTally.load()) tally->addSent(bytes);
}

}  // namespace

std::string paperRollPathForQueue() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no thread of the filter changes the environment.
  const char* queue = std::getenv("PRINTER");
  if (!queue || !*queue) return "";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): as above.
  const char* cache = std::getenv("CUPS_CACHEDIR");
  // "Front Desk/1" becomes "Front_Desk_1", so a slash in the name cannot lead into another folder.
  std::string name = queue;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  return std::string(cache && *cache ? cache : "/var/cache/cups") + "/rastertovantrel-" + name + ".paper";
}

void startPaperCount(const char* options, int dpi, int widthMm) {
  if (gTally.load()) return;
  gPath = paperRollPathForQueue();
  if (gPath.empty()) return;  // no queue: nothing to keep a count for
  // The default roll stands when the file is missing, which is the normal first job and is not
  // logged.
  PaperRoll roll{defaultRollLengthMm(widthMm), 0};
  if (!gPath.empty() && !loadPaperRoll(gPath, &roll) && errno != ENOENT)
    jobMessage("DEBUG: Unable to read the paper count \"%s\": %s\n", gPath.c_str(),
               std::generic_category().message(errno).c_str());
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options ? options : "", 0, &parsed);
  if (const char* value = cupsGetOption("paper-roll-length", count, parsed)) {
    char* end = nullptr;
    const double metres = std::strtod(value, &end);
    // "30" and "12.5m" give 30000 and 12500 mm; "30cm", "0.5" and text without a number keep the
    // length already loaded.
    if (end != value && (!*end || !std::strcmp(end, "m")) && metres >= 1 && metres <= kMaxRollLengthMm / 1000.0)
      roll.lengthMm = static_cast<int>(std::lround(metres * 1000));
    else
      jobMessage("WARNING: paper-roll-length \"%s\" is not a length of 1 to %d metres; the roll stays %d m.\n", value,
                 kMaxRollLengthMm / 1000, roll.lengthMm / 1000);
  }
  const char* rollChoice = cupsGetOption("paper-roll", count, parsed);
  // Compared before cupsFreeOptions, which frees the text that rollChoice points to.
  const bool newRoll = rollChoice && !std::strcmp(rollChoice, "new");
  cupsFreeOptions(count, parsed);
  auto* tally = new PaperTally(roll, dpi);
  if (newRoll) {
    tally->newRoll();
    jobMessage("INFO: New paper roll: the paper count starts again.\n");
  }
  // The tally is published before the observer is set, so the first block reported already finds
  // it.
  gTally.store(tally);
  setSentBytesObserver(countSent);
}

void notePaperSensor(bool paperOut) {
  PaperTally* tally = gTally.load();
  if (tally && tally->notePaper(paperOut)) jobMessage("DEBUG: Paper is back after paper out: a new roll.\n");
}

void finishPaperCount() {
  // A second call finds null here and does nothing.
  PaperTally* tally = gTally.exchange(nullptr);
  if (!tally) return;
  // Takes the output lock and so waits for a block in progress; after it no countSent can still be
  // using the tally deleted below.
  setSentBytesObserver(nullptr);
  const PaperRoll roll = tally->roll();
  delete tally;
  if (!gPath.empty() && !savePaperRoll(gPath, roll))
    jobMessage("DEBUG: Unable to keep the paper count in \"%s\": %s\n", gPath.c_str(),
               std::generic_category().message(errno).c_str());
  jobMessage("DEBUG: Paper used on this roll: %llu mm of %d mm.\n", static_cast<unsigned long long>(roll.usedUm / 1000),
             roll.lengthMm);
  jobMessage(
      "ATTR: marker-colors=none marker-levels=%d marker-low-levels=%d marker-high-levels=100 "
      "marker-names=Paper marker-types=other\n",
      roll.percentLeft(), kPaperLowPercent);
  // '+' adds the reason to the queue and '-' removes it, so a job on a fresh roll clears an
  // earlier warning.
  jobMessage("STATE: %cmedia-low-warning\n", roll.low() ? '+' : '-');
}
