// The printer's state as the printer application learns it: the status
// query (16 04 04, answered 10 04 04 <status> <x>; read and paced by
// printer/status_query.h) on a PAPPL device, its printer-state-reasons, the
// wait of a job while the printer reports a fault, and the idle queries
// behind PAPPL's status callback.
#pragma once

#include <span>

#include <pappl/pappl.h>

#include "printer/status_query.h"
#include "printer_app/connection_drain.h"

// What one status query found (printer/status_query.h), with the
// printer-state-reasons PAPPL shows for it.
struct StatusCheck : StatusAnswer {
  pappl_preason_t reasons = PAPPL_PREASON_NONE;
};

// Decodes one status byte with the printer's table of conditions
// (printer/status_reader.h): a condition whose keyword PAPPL knows sets that
// reason (cover-open, media-empty); any other fault sets other (PAPPL 1.3
// has no vendor reason keywords; the text names it). A warning such as a
// skewed paper adds its text but no reason and does not hold printing. Pure.
StatusCheck checkFromStatusByte(unsigned char statusByte);

// The printer-state-reasons bits this module owns (set or cleared by it):
// those that some condition of the dialect's table can set.
pappl_preason_t statusReasonsOwned(StatusDialect dialect = StatusDialect::kFiveByteAnswer);

// The check of an answer of either dialect: its conditions' reasons. Pure.
StatusCheck checkFromAnswer(const StatusAnswer& answer);

// The bytes of `dialect`'s status query (16 04 04, or DLE EOT 1 to 4);
// empty for StatusDialect::kNone. Pure.
std::span<const unsigned char> statusQueryBytes(StatusDialect dialect);

// The length of the answer to `dialect`'s status query (0 for kNone). Pure.
size_t statusAnswerBytes(StatusDialect dialect);

// Sends the query of `dialect` on `device`, flushes it and reads the
// answer: at most kStatusAnswerReads reads, each bounded by
// PAPPL's device time-out (10 s for a network printer), and none after one
// that timed out. kNoAnswer at once for StatusDialect::kNone. With
// `socket` (the device's, printer_app/connection_drain.h), the bytes already
// waiting are dropped first, so that an answer that came late to an earlier
// query is never taken for this one, and the answers still owed are
// counted. Job or status thread; the device must not be used by another
// thread meanwhile.
StatusCheck queryPrinter(pappl_device_t* device, StatusDialect dialect = StatusDialect::kFiveByteAnswer,
                         PrinterSocket* socket = nullptr);

// A printer (by its id) that answered no status query: its jobs print
// without asking until it answers an idle query again. Any thread.
void rememberSilentPrinter(int printerId, bool silent);
bool printerKnownSilent(int printerId);

// The message of a job that waited for the printer and goes on printing;
// a job list shows it only while the job prints.
inline constexpr const char* kPrintingAgainMessage = "Printing.";

// Before a page: queries until the printer is ready (waitForReadyAnswer).
// A printer known silent, or of a model that reports no status, is not
// asked: the job prints at once, said once per job in its log. While it reports a
// fault the job waits, the printer shows the reasons and the job message
// says why ("Waiting for the printer: Out of paper."); the job goes on when
// the printer is ready, or after two queries in a row without an answer
// (a printer that cannot tell its state prints without waiting). Returns
// false when the job was canceled or the system stops. *answered (when
// given) tells whether the printer answered, and so had taken every byte
// sent before the query. `socket` (may be null) is the device's, for
// queryPrinter. Job thread.
bool waitUntilPrinterReady(pappl_job_t* job, pappl_device_t* device, bool* answered = nullptr,
                           PrinterSocket* socket = nullptr);

// PAPPL's status callback: asks the idle-query thread to refresh the
// printer's state and returns at once with the state last known, so that
// no IPP request waits for the printer. Any thread.
bool printerStatusCallback(pappl_printer_t* printer);

// Starts the idle-query thread for `system` (once; later calls do nothing)
// and stops it. Called from the system set-up and at exit.
void startIdleStatusQueries(pappl_system_t* system);
void stopIdleStatusQueries();
