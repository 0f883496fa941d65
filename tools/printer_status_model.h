// Simulated printer, part 2: how it answers the status query 16 04 04.
//
// The answer is 10 04 04 <status byte> 00. The status byte follows the
// printer's bits: 0x04 cover open, 0x20 paper present, 0x10 overheating,
// 0x80 paper skewed. The model walks through phases, each answering a given
// number of queries with one condition; the last phase lasts for ever.
// This record holds no descriptors, so the same model serves a pipe, a
// socket pair or a TCP connection.
#pragma once

#include <vector>

enum class PrinterCondition { kNormal, kCoverOpen, kOutOfPaper, kOverheating, kSkewed };

// 0x20, 0x24, 0x00, 0x30, 0xA0.
unsigned char statusByteFor(PrinterCondition condition);

struct StatusPhase {
  unsigned char statusByte;
  int answers;  // queries answered in this phase before the next; ignored for the last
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
