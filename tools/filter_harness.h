// Test harness: runs the filter as a child process against the simulated
// printer.
//
// The child gets the standard filter arguments, `env` over the caller's
// environment (an entry of `env` replaces the caller's entry of that name,
// a later one an earlier one), its raster on standard input (or as a file argument), and a
// back channel on file descriptor 3. The harness reads the child's standard
// output into a PrinterStream; each status query parsed there is answered
// on the back channel from `printer` (after answerDelayMs, in pieces of
// answerPieceBytes). Standard error and the exit status are captured.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "printer_status_model.h"
#include "printer_stream.h"

enum class BackChannelKind {
  kSocketPair,  // fd 3 is a socket the simulated printer answers on
  kClosed,      // fd 3 is not open
  kDevNull,     // fd 3 is /dev/null: reads give end of file at once
  kWriteOnly,   // fd 3 is open for writing only
};

struct FilterRun {
  std::string executable;                 // path of the filter
  std::vector<std::string> args;          // argv[1..]; empty: "1 user title 1 <options>"
  std::string options;                    // argument 5 when args is empty
  std::string rasterFile;                 // when set (and args empty): argument 6
  std::vector<unsigned char> stdinBytes;  // written to standard input, then closed
  std::vector<std::string> env;           // extra "NAME=value" entries
  BackChannelKind backChannel = BackChannelKind::kSocketPair;
  PrinterStatusModel printer;  // answers to status queries
  // When set, answers each query instead of `printer`: the status byte for
  // the query's time in seconds from the start of the child, with the
  // pictures received before the query.
  std::function<unsigned char(double seconds, int pictures)> statusAt;
  int answerDelayMs = 0;                   // delay before each answer
  int answerPieceBytes = 5;                // answer written in pieces of this size
  std::vector<unsigned char> answerNoise;  // bytes sent just before each answer (DLE EOT: the first only)
  int readPauseMs = 0;                     // pause after each read of output (a slow printer)
  long long sigtermAfterBytes = -1;        // SIGTERM once this much output arrived
  long long closeOutputAfterBytes = -1;    // stop reading output (EPIPE) after this much
  int timeoutMs = 30000;                   // SIGKILL after this long
  // Another maker's printer: answers DLE EOT n with one byte each from
  // `printer` (and 16 04 04 not at all); reads the stream as `dialect` says.
  bool dleEotPrinter = false;
  StreamDialect dialect;
};

struct FilterResult {
  int exitStatus = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;       // the ending signal, or 0
  bool timedOut = false;
  std::string err;                  // everything written to standard error
  PrinterStream out;                // everything written to standard output, parsed
  std::vector<int> answersAtQuery;  // for each query: answers already sent before it
  std::vector<double> queryTimes;   // for each query: seconds from the start of the child
  double firstPictureSeconds = -1;  // from the start of the child to the read that
                                    // brought the first byte of a GS v 0 (1D 76 30); -1: none
  double lastOutputSeconds = -1;    // from the start of the child to the last read of output
};

// Runs the filter to its end (or the time limit). When the child cannot be
// started, returns exitStatus -1 with the reason in `err`.
FilterResult runFilter(const FilterRun& run);

// The lines of `err` (without their newline).
std::vector<std::string> splitLines(const std::string& err);

// How many lines of `err` equal `line` exactly (without newline).
int countLines(const std::string& err, const std::string& line);
