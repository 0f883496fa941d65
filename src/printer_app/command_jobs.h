// Small jobs of the printer's own commands, for the buttons of the web page
// and Identify-Printer: they wait their turn in the printer's queue like
// any job, so they never fall inside a receipt being printed.
//
// Each is a raw job (the printer's format, kPrinterFormat) made from a file
// in the spool folder, printed by printRawFile. Any thread.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "printer/models.h"

using CommandBytes = std::vector<unsigned char>;

// ESC @, the pulse for cash drawer 1 or 2 (drawerPulseCommand). Empty for
// any other drawer.
CommandBytes drawerJobBytes(int drawer);
// ESC @, a feed of kFeedAndCutRows rows, a full cut (GS V A 0).
inline constexpr int kFeedAndCutRows = 96;  // 12 mm at 203 dpi
CommandBytes feedAndCutJobBytes();

// The identify slip for a head of `dots` dots: ESC @, one raster picture
// with "IDENTIFY", the printer's name, where it is reached (`uri`) and
// `message` (left out when empty) in large letters, a feed, a full cut.
CommandBytes identifySlipBytes(int dots, const std::string& name, const std::string& uri, const std::string& message);

// Writes `bytes` to a file in the spool folder and submits it as job
// `jobName` of `user`. The job's id, or 0 (the reason logged) on failure.
int submitCommandJob(pappl_printer_t* printer, const char* user, const char* jobName, const CommandBytes& bytes);

// The printer's IPP URI as clients reach it: ipp://HOST:PORT/ipp/print/NAME.
std::string printerIppUri(pappl_printer_t* printer);

// PAPPL identify callback: prints the identify slip (with `message`) as a
// command job.
void identifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message);
