// The single writer of standard output, the printer's byte stream.
//
// Every command, status query and picture leaves through sendToPrinter, which
// holds one lock for the whole block and flushes at its end, so the bytes of
// one call never mix with another thread's bytes. Nothing else in the filter
// may write to standard output while the job runs.
#pragma once

#include <cstddef>
#include <span>

#include "printer/printer_sink.h"

// Writes the pieces in order as one uninterrupted block, then flushes.
// Returns true when every byte reached the backend. On the first failure
// (EPIPE when the backend went away, or any other write error) writes one
// "ERROR: Unable to send data to the printer: <reason>" line, and from then
// on every call returns false at once without writing. Any thread.
bool sendToPrinter(std::span<const ByteSpan> pieces);
bool sendToPrinter(const unsigned char* data, size_t count);

// Calls `observer` (nullptr: none) with every block the backend took, in
// order, under the output lock: what reached the printer, for the paper
// count. Main thread, while no other thread sends.
void setSentBytesObserver(void (*observer)(ByteSpan bytes));

// True once a write to the printer has failed.
bool printerOutputFailed();

// Standard output as a PrinterSink: write() is sendToPrinter. Any thread.
PrinterSink& standardOutputSink();

// Writes data[0..count-1] to standard output as one block, without flushing;
// nothing for count <= 0. Only sendToPrinter calls it, under its lock.
void SendDataToBackEnd(const unsigned char* data, size_t count);
