// The submit sub-command's check of its files, made before anything is
// sent, so that `submit` of a PDF names the file and its type (the server
// refuses it too: format_gate.h). Main thread.
#pragma once

#include <string>

// The MIME type of a document from its first bytes as PAPPL types it (PDF,
// PostScript, JPEG, PNG, PWG and Apple raster), or "" when none of these.
std::string documentFormatOf(const unsigned char* header, size_t size);

// True for the formats the printers take: PNG, JPEG, PWG and Apple raster,
// the printers' own command stream and application/octet-stream (typed by
// its bytes on arrival).
bool formatTaken(const std::string& format);

// For a command line that submits files (`submit`, or files without a
// sub-command): -1 when every file may be sent, else the exit status after
// a message on standard error naming the file and its format. Files that
// cannot be read are left to PAPPL, which reports them.
int checkSubmittedFiles(int argc, char* argv[]);
