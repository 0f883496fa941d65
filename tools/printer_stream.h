// Simulated printer, part 1: what the printer makes of the byte stream.
//
// feedPrinterStream parses the printer's command language incrementally
// (bytes may arrive in any pieces) into a list of command texts and the
// bitmap that would print:
//
//   "init"                 1B 40          "density N"     1D 83 N
//   "align N"              1B 61 N        "paper mode N"  1B 01 N
//   "feed N"               1B 4A N        "standby N"     1B 05 N
//   "raster XxY"           1D 76 30 00 xL xH yL yH + X*Y bytes (X bytes/row)
//   "raster XxY mode M"    the same with mode byte M != 0
//   "status query"         16 04 04       "dle status query"  10 04 04
//   "battery query"        10 04 05       "self test" / "button print"
//   "cut full" / "cut partial"            ESC i, ESC m, GS V A 0, GS V B 0
//   "zeros N"              a run of N zero bytes between commands
//   "unknown 0xNN"         any other byte, taken alone
//
// The bitmap: every raster row appended as printed (MSB = leftmost dot,
// 1 = dot), and N blank rows for "feed N".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct PrinterStream {
  std::vector<unsigned char> bytes;               // everything received
  size_t parsed = 0;                              // bytes consumed by complete commands
  std::vector<std::string> commands;              // texts of the complete commands
  std::vector<size_t> offsets;                    // offset in `bytes` of each command
  std::vector<std::vector<unsigned char>> rows;   // printed rows, packed; blank rows empty
  size_t widthBytes = 0;                          // widest row seen
  int statusQueries = 0;                          // "status query" commands seen
};

// Appends data[0..count-1] and parses every command now complete. Calls
// onStatusQuery (if set) once for each 16 04 04 as soon as it is parsed.
void feedPrinterStream(PrinterStream& stream, const unsigned char* data, size_t count,
                       const std::function<void()>& onStatusQuery = {});

// Parses a whole stream at once.
PrinterStream parsePrinterStream(const std::vector<unsigned char>& bytes);

// The bytes of every command except those whose text is `skip`, in order
// (for example the stream without the monitor's "status query" commands).
std::vector<unsigned char> bytesWithout(const PrinterStream& stream, const std::string& skip);

// "" when the stream ends on a command boundary; otherwise a description of
// the command left incomplete, e.g. "raster 72x100: 512 of 7200 bytes".
std::string unfinishedCommand(const PrinterStream& stream);

// The commands joined by ", ", e.g. "init, density 4, raster 72x1120".
std::string commandSummary(const PrinterStream& stream);

// Writes the printed bitmap as a 1-bit grayscale PNG (dots black) with
// widthBytes * 8 columns. Returns false when the file cannot be written or
// nothing was printed.
bool writeBitmapPng(const PrinterStream& stream, const std::string& path);
