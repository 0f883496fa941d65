// Messages to the scheduler on standard error, kept in order with the end
// of the job.
//
// A job's last line is its final message ("INFO: Ready to print.", an
// "ERROR: " line, ...). Lines that the status monitor side writes (its
// status reports and the back channel's notes) go through statusMessage,
// which writes nothing once a final message has been written, so no
// monitor line can follow the job's last word.
#pragma once

// printf-like; writes the formatted text unless a final message was written.
void statusMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-like; silences statusMessage for good, then writes the text.
// Returns nothing; the caller ends the job.
void finalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
