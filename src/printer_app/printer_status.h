// The printer's state as the printer application learns it: the status
// query (16 04 04, answered 10 04 04 <status> <x>), its decoding into
// printer-state-reasons and a readable text, the wait of a job while the
// printer reports a fault, and the idle queries behind PAPPL's status
// callback.
#pragma once

#include <sys/types.h>
#include <functional>
#include <string>

#include <pappl/pappl.h>

#include "printer/status_reader.h"

// What one status query found.
struct StatusCheck {
  enum Kind {
    kReady,     // a normal answer (a skewed paper alone still counts as ready)
    kFault,     // cover open, out of paper or overheating
    kNoAnswer,  // no complete answer within the read limit, or a failed write
  } kind = kNoAnswer;
  unsigned char statusByte = 0;                  // byte 3 of the answer
  pappl_preason_t reasons = PAPPL_PREASON_NONE;  // what PAPPL shows
  std::string text;                              // e.g. "Out of paper.", empty when normal
};

// Decodes one status byte with the printer's table of conditions
// (printer/status_reader.h): a condition whose keyword PAPPL knows sets that
// reason (cover-open, media-empty); any other fault sets other (PAPPL 1.3
// has no vendor reason keywords; the text names it). A warning such as a
// skewed paper adds its text but no reason and does not hold printing. Pure.
StatusCheck checkFromStatusByte(unsigned char statusByte);

// The same for a status already decoded (e.g. the answers to DLE EOT). Pure.
StatusCheck checkFromReport(const PrinterStatusReport& report);

// The printer-state-reasons bits this module owns (set or cleared by it):
// those that some condition of the dialect's table can set.
pappl_preason_t statusReasonsOwned(StatusDialect dialect = StatusDialect::kFiveByteAnswer);

// Reads the answer through `read` (bytes into a buffer, at most the size
// given; <= 0 when nothing came in its time), at most `maxReads` times and
// no more after a read that brought nothing, until an answer is complete
// (StatusAnswerFramer: stray bytes and cut answers are skipped). When a read
// completes more than one answer, the last is the freshest and is taken.
// Pure apart from `read`.
StatusCheck readStatusAnswer(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads);

// The DLE EOT dialect: reads through `read` as readStatusAnswer does until
// three bytes shaped like DLE EOT answers (looksLikeDleEotAnswer) are in,
// other bytes dropped; when more came, the last three are the answers (a
// stray byte comes before them). Decoded with dleEotConditions(). Pure
// apart from `read`.
StatusCheck readDleEotAnswers(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads);

// Sends the query of `dialect` on `device` (16 04 04, or DLE EOT 1, 2, 4),
// flushes it and reads the answer: at most three reads, each bounded by
// PAPPL's device time-out (10 s for a network printer), and none after one
// that timed out. kNoAnswer at once for StatusDialect::kNone. Job or status
// thread; the device must not be used by another thread meanwhile.
StatusCheck queryPrinter(pappl_device_t* device, StatusDialect dialect = StatusDialect::kFiveByteAnswer);

// How a wait for readiness ended.
enum class ReadyWait { kReady, kUnanswered, kCanceled };

// The pace of the wait before a page, apart from PAPPL: asks `query` until
// an answer is normal, calling `onFault` with each answer that reports a
// fault; after a fault answer, or one without an answer, `pause` sleeps
// kReadyPollIntervalMs (false from it: canceled) before the next query, so a
// printer out of paper is asked about once a second. Gives up after
// kUnansweredBeforeGivingUp queries in a row without an answer. Caller's
// thread.
inline constexpr int kReadyPollIntervalMs = 1000;
inline constexpr int kUnansweredBeforeGivingUp = 2;
ReadyWait waitForReadyAnswer(const std::function<StatusCheck()>& query, const std::function<bool(int ms)>& pause,
                             const std::function<void(const StatusCheck&)>& onFault);

// A printer (by its id) that answered no status query: its jobs print
// without asking until it answers an idle query again. Any thread.
void rememberSilentPrinter(int printerId, bool silent);
bool printerKnownSilent(int printerId);

// Before a page: queries until the printer is ready (waitForReadyAnswer).
// A printer known silent, or of a model that reports no status, is not
// asked: the job prints at once, said once per job in its log. While it reports a
// fault the job waits, the printer shows the reasons and the job message
// says why ("Waiting for the printer: Out of paper."); the job goes on when
// the printer is ready, or after two queries in a row without an answer
// (a printer that cannot tell its state prints without waiting). Returns
// false when the job was canceled or the system stops. Job thread.
bool waitUntilPrinterReady(pappl_job_t* job, pappl_device_t* device);

// PAPPL's status callback: asks the idle-query thread to refresh the
// printer's state and returns at once with the state last known, so that
// no IPP request waits for the printer. Any thread.
bool printerStatusCallback(pappl_printer_t* printer);

// Starts the idle-query thread for `system` (once; later calls do nothing)
// and stops it. Called from the system set-up and at exit.
void startIdleStatusQueries(pappl_system_t* system);
void stopIdleStatusQueries();
