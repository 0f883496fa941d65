// The library's one channel for its trace and DEBUG lines.
//
// Image and printer code never writes to standard error itself: it hands
// each line to logLine, which passes it to the hook that the program set.
// The filter points the hook at its job messages, so that no library line
// can follow the job's final message; another front end may point it at its
// own log, or nowhere. Without a hook, lines are dropped.
#pragma once

// Receives one formatted line, as the library wrote it (its own newline or
// "\r\n" included). `context` is the pointer given to setLogHook. May be
// called from any thread that runs library code; the hook must be safe for
// that.
using LogHook = void (*)(void* context, const char* line);

// Sets the hook (nullptr: drop every line). Call before any thread that uses
// the library starts; the hook and context are read without a lock.
void setLogHook(LogHook hook, void* context);

// printf-like; formats the line and hands it to the hook, if one is set.
// Lines longer than 4095 bytes are cut. Any thread may call it.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when a hook is set, for callers that would otherwise build a costly
// line for nobody.
bool logEnabled();
