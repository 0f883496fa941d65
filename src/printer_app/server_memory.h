// The printer application's memory: the one budget that every job's big
// buffers take from (page pictures, prepared pages, collated copies, bytes
// kept to send again), its size from the server option memory-limit, and
// glibc tuned so that freed page buffers go back to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/collated_copies.h"
#include "engine/memory_budget.h"
#include "engine/receipt_job.h"
#include "printer/settings.h"

// The server's budget (kDefaultMemoryBudgetBytes unless memory-limit says
// otherwise). Any thread.
MemoryBudget& serverMemoryBudget();

// The budget of the pages kept for collated copies (kKeptPagesBudgetBytes),
// taken from the server's. Any thread.
KeptPagesBudget& serverKeptPagesBudget();

// Reads a memory-limit value: a whole number of bytes, or of KB, MB or GB
// (binary: "512M", "1G", "300MB", "64MiB"; case does not matter). False for
// anything else, for 0 and for less than 16 MB (too little for one 80 mm
// receipt page of 1 m).
bool parseMemoryLimit(const char* text, size_t* bytes);

// Page buffers up to 8 MB from the heap, kept there when freed for the
// next pages (giveBackWhenQuiet returns them to the system); bigger ones
// mapped for their page. Main thread, before other threads start.
void tuneMallocForPages();

// The glibc tunables the server runs with: the page buffers that are
// mapped for their page get transparent huge pages (a fault a 2 MB rather
// than a 4 kB).
inline constexpr const char* kPageTunables = "glibc.malloc.hugetlb=1";

// Runs this program again (same process, same arguments) with
// GLIBC_TUNABLES=kPageTunables, which glibc reads only as a process starts;
// returns at once when GLIBC_TUNABLES is set (by whoever started it, or by
// the run before), and when the program cannot be run again. Main thread,
// first thing, before any other thread exists.
void restartWithHugePagesForPages(char* argv[]);

// Asks for the heap's free memory to go back to the system (a job freed
// its big buffers). Any thread.
void giveBackFreeMemory();

// Gives the heap's free memory back to the system when that was asked for
// and the server's memory budget holds nothing (no page anywhere is being
// made, kept or sent); true when it did. The job queue's dispatcher, each
// time it looks (at least twice a second).
bool giveBackWhenQuiet();

// "12 MB", "640 kB": a size rounded up, for messages.
std::string memorySizeText(size_t bytes);
