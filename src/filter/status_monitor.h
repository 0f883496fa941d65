// The printer status monitor: a thread that asks the printer for its state
// about once per poll interval, tells the scheduler what it found, and keeps
// the flag that holds back printing.
//
// isPrinterStatusOK becomes true on the third normal answer in a row and
// false at once on any answer that reports a fault. When the printer's state
// cannot be learnt (no back channel, or a printer that has sent no byte for
// filterTiming.silenceLimitMs) the monitor says so once and sets the flag,
// so that the job prints without waiting instead of hanging.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// Written by the monitor, read by the page paths before they send.
extern std::atomic<bool> isPrinterStatusOK;
// Set by the colour page path while a copy and its status handshake are
// under way; the monitor sends no query while it is set.
extern std::atomic<bool> isPrinting;

// Decoded status byte (byte 3 of an answer).
struct PrinterStatusReport {
  int printerStatus;      // bit 0 cover open, bit 1 out of paper, bit 2 overheating
  bool skewed;            // bit 7 of the status byte
  const char* lines[2];   // "INFO: " messages for the scheduler, in order
  int lineCount;          // 0..2
};

// Decodes one status byte; pure.
PrinterStatusReport decodePrinterStatus(unsigned char statusByte);

// The printer-state-reasons keywords of a decoded status: cover-open-error,
// media-empty-error, com.vantrel-overheating-error and, for skewed paper
// (which does not hold the job), com.vantrel-paper-skewed-warning. Pure.
std::vector<std::string> stateReasonsFor(const PrinterStatusReport& report);

// The monitor thread's body: loops until stopPrinterStatusMonitor asks it
// to end. Writes its messages to standard error, its queries through
// queryPrinterStatusAnswer.
void printerStatusProcess();

// Start the monitor thread (with isPrinterStatusOK and the unknown-status
// mark cleared); stop it and wait until it has ended. Stopping
// is prompt (well under a second) and idempotent; after it returns the
// monitor writes nothing more.
void startPrinterStatusMonitor();
void stopPrinterStatusMonitor();

// True once the monitor gave up learning the printer's state (no back
// channel, or a printer that never answered); isPrinterStatusOK is then set.
bool printerStatusUnknown();

// Waits, polling once per filterTiming.pollIntervalMs, until
// isPrinterStatusOK is set. Returns true then; false when the job was
// canceled or the printer output failed first.
bool waitForPrinterReady();
