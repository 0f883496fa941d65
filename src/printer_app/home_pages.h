// The home pages: the system's ("/", every printer at a glance) and each
// printer's (PRINTER-PATH/), in place of PAPPL's. Each printer's status
// reads as sentences ("Idle, ready. No jobs waiting. Last job: 7, completed
// at 14:31:23.") and each job's line shows its message where its state is
// shown ("Started at 14:31:23" and "Waiting for the printer: Out of
// paper."), there and on the printer's jobs page (PRINTER-PATH/jobs, every
// job, a page of 20 at a time, with Cancel, Hold and Release; PAPPL keeps
// no document of an ended job here, so there is nothing to reprint). The
// buttons and their form checks are PAPPL's. Registered by the main thread
// (system) and the printer-creation callback; served on client threads.
#pragma once

#include <pappl/pappl.h>

#include <ctime>
#include <string>

// Adds the system's home page. Main thread, before the system runs.
void addSystemHomePage(pappl_system_t* system);

// Adds `printer`'s home and jobs pages; from the printer-creation
// callback, which PAPPL calls before it adds its own at the same paths.
void addPrinterHomePage(pappl_printer_t* printer);

// What a printer's status sentence is made of.
struct PrinterGlance {
  ipp_pstate_t state = IPP_PSTATE_IDLE;
  pappl_preason_t reasons = PAPPL_PREASON_NONE;
  bool holdingNewJobs = false;
  bool defaultOfSeveral = false;  // the default printer, and there are others
  int activeJobs = 0;             // pending, held or printing
  int lastJobId = 0;              // the last job that ended; 0 when none has
  ipp_jstate_t lastJobState = IPP_JSTATE_COMPLETED;
  time_t lastJobTime = 0;  // when it ended
};

// The sentences of a printer's status: its state ("Idle, ready.",
// "Printing.", "Stopped."), each reason as one sentence ("Out of paper."),
// the jobs waiting, the last job's end. Times in local time. Pure.
std::string printerStatusText(const PrinterGlance& glance);

// One sentence per printer-state-reasons bit in `reasons` (in PAPPL's
// order), each with one full stop: "Out of paper. Cover open.". Pure.
std::string printerReasonSentences(pappl_preason_t reasons);

// The state of a job with its time, as a job list shows it: "Queued at
// 14:31:23", "Started at ...", "Canceling", "Completed at ...". Pure.
std::string jobWhenText(ipp_jstate_t state, bool canceling, time_t created, time_t processed, time_t completed);
