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

#include "printer_app/pappl_sanitizer_suppressions.h"

int main(int argc, char* argv[]) {
  if (const int refused = checkSubmittedFiles(argc, argv); refused >= 0) return refused;
  const std::string subcommand = mainloopSubcommand(argc, argv);
  if (subcommand == "server") {
    restartWithHugePagesForPages(argv);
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
