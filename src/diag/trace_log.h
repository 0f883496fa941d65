// Trace log and diagnostic switches.
//
// TraceLog appends printf-formatted records to /tmp//Print.log while the
// trace switch is on; nothing in the filter turns it on. The other three
// switches gate the picture and command dumps (diag/debug_dump.h).
#pragma once

#include <cstdio>

// Diagnostic switches, all 0 (off) at start.
extern int nSaveLogData;        // nonzero: TraceLog writes to the log file
extern int nSaveMiddleBmpData;  // nonzero: saveOneBitBmpFile writes its dumps
extern int nSaveMainBmpData;    // nonzero: the main 1-bit and 24-bit dumps are written
extern int nSaveRawData;        // nonzero: SaveDataRaw writes its dumps

// Directory of the log file and every dump; filled with "/tmp" on first use.
extern char path[256];

// Appends the formatted message (at most 1023 characters, nothing added) to
// /tmp//Print.log; does nothing while nSaveLogData is 0. The file is opened
// per record without following a link planted at its name, created 0600.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Store their argument in the matching switch.
void SetSaveLogDataFalg(int value);
void SetSaveMiddleBmpDataFalg(int value);
void SetSaveMainBmpDataFalg(int value);
void SetSaveRawDataFalg(int value);

// Return 0 whatever the switch holds (callers test the variables directly).
int GetSaveLogDataFalg();
int GetSaveMiddleBmpDataFalg();
int GetSaveMainBmpDataFalg();
int GetSaveRawDataFalg();

// Fills `path` with "/tmp" when it is empty; always returns true.
bool GetPath();

// Kept for callers of the library; has no effect.
void TraceLogDebug();

// Opens `name` for writing without following a symbolic link at that name,
// and only if it is (or becomes) a regular file owned by this user; the file
// is made readable by its owner only (mode 0600).
// `append` keeps the content and writes at the end; otherwise the file is
// truncated. Returns a stdio stream the caller closes, or nullptr.
FILE* OpenDiagnosticFile(const char* name, bool append);
