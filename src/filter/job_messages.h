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

// printf-like; writes the formatted text unless a final message was written.
void jobMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-like; silences jobMessage for good, then writes the text.
// Returns nothing; the caller ends the job.
void finalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
