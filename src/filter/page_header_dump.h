// The fields of a CUPS raster page header as lines of the trace log
// (diag/trace_log.h): a diagnostic of the filter, which reads CUPS raster.
#pragma once

#include <cups/raster.h>

// Writes the main fields of a raster page header as trace log lines
// (through TraceLog, so only while nSaveLogData is set), each as the signed
// number its four bytes hold. Null: nothing. Not thread-safe (TraceLog's
// switch and path are shared).
void SaveCupsPageHeader2Info(const cups_page_header2_t* header);
