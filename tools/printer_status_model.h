// Simulated printer, part 2: how it answers the status query 16 04 04.
//
// The answer is 10 04 04 <status byte> 00, made and named with the printer's
// table of conditions (printer/status_reader.h): 0x20 when normal (paper
// present), 0x24 cover open, 0x00 out of paper, 0x30 overheating, 0xA0 paper
// skewed. The model walks through phases, each answering a given number of
// queries with one status byte; the last phase lasts for ever. This record
// holds no descriptors, so the same model serves a pipe, a socket pair or a
// TCP connection.
#pragma once

#include <string>
#include <vector>

enum class PrinterCondition { kNormal, kCoverOpen, kOutOfPaper, kOverheating, kSkewed };

// 0x20, 0x24, 0x00, 0x30, 0xA0.
unsigned char statusByteFor(PrinterCondition condition);

// The status byte of a condition named as in the table of conditions
// ("cover-open", "paper-out", "overheat", "skewed", ...) or "normal".
// Returns false for any other name.
bool statusByteForName(const std::string& name, unsigned char* statusByte);

// The name of a status byte: "normal", the name of the one condition it
// reports, or the names of its conditions joined by "+".
std::string statusByteName(unsigned char statusByte);

struct StatusPhase {
  unsigned char statusByte;
  int answers;  // queries answered in this phase before the next; ignored for the last
  // Its conditions by name ("paper-near-end", "cover-open+paper-out"); ""
  // for those of statusByte. The DLE EOT answers are made from them.
  std::string name = "";
};

struct PrinterStatusModel {
  std::vector<StatusPhase> phases;  // empty: always normal
  bool silent = false;              // never answers
  int answered = 0;                 // queries answered so far
};

// A model that answers `condition` for ever.
PrinterStatusModel steadyPrinter(PrinterCondition condition);

// The five answer bytes for the next query (and counts it); empty when the
// printer is silent.
std::vector<unsigned char> nextStatusAnswer(PrinterStatusModel& model);

// The one-byte answer to DLE EOT n (dleEotAnswerWith) of the phase the
// model is in; DLE EOT 1 begins a new reading and counts as one answer. A
// fault also sets offline, and a cause of DLE EOT 3 the error bit of DLE
// EOT 2, as printers of that dialect do. Empty when the printer is silent.
std::vector<unsigned char> nextDleEotAnswer(PrinterStatusModel& model, int n);

// True for a condition name either dialect knows (or "normal").
bool knownConditionName(const std::string& name);
