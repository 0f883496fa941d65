// The queue's paper roll in the filter: the rows of paper each job's bytes
// move (counted as they reach the backend), added to the count kept for
// the queue since its last new roll, and reported to the scheduler as the
// queue's marker (supply) attributes.
//
// The count lives in CUPS_CACHEDIR (the scheduler's cache folder, which
// the filter's user lp may write; /var/cache/cups when unset), one file per
// queue: "rastertovantrel-QUEUE.paper". A count that cannot be read or
// written is a DEBUG line, never a failed job.
//
// Job options (also as queue defaults, lpadmin -o NAME-default=VALUE):
//   paper-roll=new             a new roll was put in before this job
//   paper-roll-length=METRES   the roll's length, kept for the queue
#pragma once

#include <string>

#include "printer/printer_sink.h"

// The count's file for the queue named by $PRINTER under $CUPS_CACHEDIR;
// empty when there is no queue name (the filter run by hand). Characters
// other than letters, digits, '-', '_' and '.' become '_'.
std::string paperRollPathForQueue();

// Starts counting for this job: reads the queue's file (a roll of
// defaultRollLengthMm(widthMm) when it has none), applies the job's
// options (`options` as the filter's fifth argument) and from then on
// counts what sendToPrinter sends. `dpi`: the rows per inch down the paper.
// Nothing without a queue name (paperRollPathForQueue empty).
// Main thread, before the first page is sent; later calls do nothing.
void startPaperCount(const char* options, int dpi, int widthMm);

// The printer's paper sensor as the status monitor decoded it: paper out,
// then paper present again, is a new roll. Any thread; nothing before
// startPaperCount.
void notePaperSensor(bool paperOut);

// Ends counting: saves the count (a DEBUG line when it cannot) and writes
// the queue's markers: "ATTR: marker-colors=none marker-levels=N
// marker-low-levels=10 marker-high-levels=100 marker-names=Paper
// marker-types=other" and "STATE: +media-low-warning" (or -) by the
// level. Main thread, after the status monitor stopped; nothing when
// counting never started.
void finishPaperCount();
