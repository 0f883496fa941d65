// vantrel-printer-app: an IPP Everywhere printer application for the
// receipt printers, with PAPPL's usual sub-commands (server, add, submit,
// status, printers, jobs, devices, drivers, autoadd, shutdown, ...).
#include <pappl/pappl.h>

#include <cstdio>
#include <string>

#include "printer_app/app_system.h"
#include "printer_app/drivers.h"
#include "printer_app/job_queue.h"
#include "printer_app/pappl_replacements.h"
#include "printer_app/printer_status.h"
#include "printer_app/server_memory.h"
#include "printer_app/submit_check.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: PAPPL's main loop and libcups keep some allocations
// until exit; leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcups.so\nleak:libpappl.so\n"; }
#endif

#if defined(__SANITIZE_THREAD__)
// Reports that lie inside PAPPL 1.3.1 itself:
// - it takes its system and printer locks in both orders (printer set-up
//   against IPP requests);
// - a client thread stores a new job's file name (_papplJobSubmitFile)
//   without the job's lock while the main loop saves the state and reads it;
// - papplSystemDelete closes the log that its detached client threads,
//   already ended, last used: nothing joins them for the tool to see.
extern "C" const char* __tsan_default_suppressions() {
  return "deadlock:libpappl.so\n"
         "race:_papplJobSubmitFile\n"
         "race:papplSystemDelete\n";
}
#endif

int main(int argc, char* argv[]) {
  if (const int refused = checkSubmittedFiles(argc, argv); refused >= 0) return refused;
  const std::string subcommand = mainloopSubcommand(argc, argv);
  if (subcommand == "server") {
    // The job order rests on libpappl reaching the replaced functions.
    if (const std::string problem = papplReplacementProblem(); !problem.empty()) {
      std::fprintf(stderr, "%s: Not started: %s\n", kAppName, problem.c_str());
      return 1;
    }
  }
  setServing(subcommand == "server");
  tuneMallocForPages();
  const int status = papplMainloop(argc, argv, kAppVersion, kFooterHtml, static_cast<int>(receiptDrivers().size()),
                                   receiptDrivers().data(), receiptAutoAdd, queuedDriverCallback, nullptr, nullptr,
                                   createAppSystem, nullptr, nullptr);
  stopJobQueue();
  stopIdleStatusQueries();
  if (subcommand == "shutdown" && status == 0 && !waitForServerToStop(30)) {
    std::fprintf(stderr, "%s: The server has not stopped within 30 seconds.\n", kAppName);
    return 1;
  }
  return status;
}
