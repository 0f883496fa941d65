// Remembers, from one job to the next, that the printer answered no status
// query: the next job then prints at once instead of waiting out the
// silence limit again (it still asks, and an answer ends the memory).
//
// The memory is a file $TMPDIR/rastertovantrel-silent-<PRINTER> (the
// scheduler gives every filter TMPDIR and PRINTER); without PRINTER nothing
// is remembered. Any thread; each call touches the file system once.
#pragma once

#include <string>

// The file that holds the memory, or "" when nothing can be remembered.
std::string silentPrinterMarkPath();

// True when an earlier job found this printer silent.
bool printerFoundSilentBefore();

// Remembers that this printer answers nothing; forgets it again.
void rememberSilentPrinter();
void forgetSilentPrinter();
