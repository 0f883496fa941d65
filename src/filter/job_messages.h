// Messages to the scheduler on standard error, kept in order with the end
// of the job.
//
// A job's last line is its final message ("INFO: Ready to print.", an
// "ERROR: " line, ...). Every other line of the running job, from either
// thread, goes through jobMessage, which writes nothing once a final
// message has been written, so no line can follow the job's last word
// (a write error found by the monitor may end the job while the main
// thread is still working).
#pragma once

#include <string>
#include <vector>

// printf-like; writes the formatted text unless a final message was written.
void jobMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-like; writes the text unless a final message was already written
// (the first reason given for ending the job stands), and silences
// jobMessage for good. The caller ends the job.
void finalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows the printer's conditions to the scheduler as printer-state-reasons:
// writes "STATE: +a,b" for the reasons of `reasons` not shown yet and
// "STATE: -c" for shown ones no longer in it. The final message first
// withdraws every reason still shown, so none outlives the job.
void jobStateReasons(const std::vector<std::string>& reasons);

// Forgets the final message and the shown reasons, as at the start of a
// job (for running several jobs in one process). No other thread may write
// messages meanwhile.
void resetJobMessages();

// Points the library's log hook (diag/log.h) at jobMessage, so that the
// image and printer code's lines share the job's order and its final
// message. Call once at job start, before the monitor thread starts.
void routeLibraryLogToJobMessages();
