// The printer status monitor: a thread that asks the printer for its state
// about once per poll interval, tells the scheduler what it found, and keeps
// the flag that holds back printing.
//
// The flags live in the job's PrintSession (engine/print_session.h):
// isPrinterStatusOK becomes true on the third normal answer in a row and
// false at once on any answer that reports a fault. When the printer's state
// cannot be learnt (no back channel, or a printer that has sent no byte for
// filterTiming.silenceLimitMs) the monitor says so once, sets
// printerStatusUnknown and the flag, so that the job prints without waiting
// instead of hanging; a printer found silent is remembered for the next
// jobs (filter/silent_printer.h), which print at once. The model's status
// dialect (printer/models.h) says how to ask: 16 04 04, DLE EOT, or not at
// all. While session.isPrinting is set it sends no query.
#pragma once

#include <cstdint>

#include "engine/print_session.h"
#include "printer/status_reader.h"

// The monitor thread's body: loops until stopPrinterStatusMonitor asks it
// to end. Pauses filterTiming.pollIntervalMs between queries; with the quick
// status check, while the printer is not ready, queries again right after
// each answer, the starts at least 50 ms apart. After an answer that reports
// a fault (its own or the copy handshake's) the next query comes
// filterTiming.faultPollIntervalMs after that answer, in both modes. Writes
// its messages through jobMessage, its queries through
// queryPrinterStatusAnswer, and the session's readiness flags.
void printerStatusProcess(PrintSession& session);

// Start the monitor thread on `session` (called from the job thread; the
// session must outlive the thread); stop it and wait until it has ended.
// Stopping is prompt (well under a second) and idempotent; after it returns
// the monitor writes nothing more and no longer touches the session.
void startPrinterStatusMonitor(PrintSession& session);
void stopPrinterStatusMonitor();

// Decodes one answer of the printer (beginning 10 04 04) as the monitor
// does: DEBUG trail, INFO lines, printer-state-reasons; a fault clears
// isPrinterStatusOK and the count of normal answers, the third normal answer
// in a row sets it. Counts the answer in session.answersDecoded and wakes
// the job thread's waits. The monitor and the copy handshake call it.
void takeStatusAnswer(PrintSession& session, const unsigned char status[kStatusAnswerSize]);

// The answers to DLE EOT 1, 2 and 4: a DEBUG line with the three bytes,
// then as takeStatusReport.
void takeDleEotAnswers(PrintSession& session, const unsigned char answers[kDleEotQueryCount]);

// The same for a status already decoded (the answers to DLE EOT): DEBUG
// lines of its conditions, INFO lines, printer-state-reasons, readiness.
void takeStatusReport(PrintSession& session, const PrinterStatusReport& report);

// Waits until session.isPrinterStatusOK is set, woken the moment the
// monitor (or the copy handshake) sets it, in both status check modes.
// Returns true then; false when the job was canceled or the printer output
// failed first. Job thread.
bool waitForPrinterReady(PrintSession& session);

// Makes sure an answer of the printer was decoded after session.answersDecoded
// was `answersBefore` (taken before the page was sent): returns at once if
// one was, else asks the monitor to query now and waits for it, at most
// 2 x (answer time-out + poll interval). A fault in that answer holds the
// next page. True when an answer came (or none can come: no back channel,
// unknown state, cancel); false after the wait ran out. Job thread.
bool awaitFreshStatus(PrintSession& session, uint64_t answersBefore);
