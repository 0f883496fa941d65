// The printer's answers to the status query: how they are cut out of the
// bytes of the back channel, and what their status byte means.
//
// The query 16 04 04 is answered with five bytes:
//
//   10 04 04 <status byte> <one byte more, not interpreted>
//
// The status byte's bits are read by one table of conditions (cover open,
// out of paper, overheating, paper skewed); every front end and the printer
// simulator read and write answers through this module. No libcups, no
// PAPPL, no process state: any thread may use it on its own records.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "printer/commands.h"

// The first three bytes of every answer.
inline constexpr unsigned char kStatusAnswerPrefix[] = {0x10, 0x04, 0x04};
// Position of the status byte in an answer.
inline constexpr int kStatusByteIndex = 3;

// --- Framing -------------------------------------------------------------------

// Cuts answers out of the bytes read from the back channel, which may come in
// pieces, after stray bytes, or several in one read.
//
//   ... xx xx | 10 04 04 ss ee | 10 04 04 ss ee | 10 04 ...
//     dropped   an answer        the next one     kept, incomplete
//
// Bytes that cannot begin an answer are dropped. An answer cut short by the
// start of another (10 04 04 where its status byte or its last byte should
// be) is dropped in favour of the one that follows, once that one's prefix is
// in. One record per reader; not shared between threads without a lock.
class StatusAnswerFramer {
 public:
  // Appends `count` bytes read from the back channel.
  void add(const unsigned char* bytes, size_t count);

  // Moves the first complete answer into answer[0..4] and returns true; the
  // bytes after it stay for the next call. Returns false, answer[] untouched,
  // when no complete answer is in yet; bytes that may begin one are kept.
  // Either way *dropped (when given) receives the number of bytes dropped
  // before the answer or as stray bytes.
  bool next(unsigned char answer[kStatusAnswerSize], size_t* dropped = nullptr);

  // Bytes held: the start of an answer not yet complete, or answers not yet
  // taken.
  size_t buffered() const { return bytes_.size(); }

  // Drops every byte held.
  void clear() { bytes_.clear(); }

 private:
  std::vector<unsigned char> bytes_;
};

// The five bytes of an answer carrying `statusByte` (the last byte 00), as a
// printer sends it.
std::vector<unsigned char> statusAnswerBytes(unsigned char statusByte);

// --- Decoding ----------------------------------------------------------------

// One condition the status byte reports. A new condition of the printer is a
// new row of statusConditions().
struct StatusCondition {
  const char* name;      // short name, e.g. "paper-out" (the simulator's plans use it)
  unsigned char mask;    // its bit in the status byte
  bool whenSet;          // true: the condition holds while the bit is set; false: while it is clear
  int printerStatusBit;  // its bit in PrinterStatusReport::printerStatus, 0 for none
  bool holdsPrinting;    // a fault: printing waits until it is gone
  const char* reason;    // printer-state-reasons keyword, e.g. "media-empty-error"
  const char* text;      // a sentence for people, e.g. "Out of paper."
};

// The table of conditions, in the order their texts and keywords are given.
std::span<const StatusCondition> statusConditions();

// The condition named `name`, or nullptr.
const StatusCondition* statusConditionNamed(const std::string& name);

// The status byte of a printer with no condition: every "clear" bit set
// (paper present), every other bit clear. 0x20.
unsigned char normalStatusByte();

// The status byte of a printer with `condition` alone.
unsigned char statusByteWith(const StatusCondition& condition);

// A decoded status byte.
struct PrinterStatusReport {
  unsigned char statusByte = 0;
  int printerStatus = 0;                           // bit 0 cover open, bit 1 out of paper, bit 2 overheating
  bool skewed = false;                             // bit 7: the paper is skewed (a warning)
  bool fault = false;                              // a condition that holds printing
  std::vector<const StatusCondition*> conditions;  // those that hold, in table order
  const char* lines[2] = {nullptr, nullptr};       // the filter's "INFO: " messages, in order
  int lineCount = 0;                               // 0..2 (none when printerStatus is 7 or more)
};

// Decodes one status byte. Pure.
PrinterStatusReport decodePrinterStatus(unsigned char statusByte);

// The printer-state-reasons keywords of the conditions that hold, in table
// order: cover-open-error, media-empty-error, com.vantrel-overheating-error,
// com.vantrel-paper-skewed-warning. Pure.
std::vector<std::string> stateReasonsFor(const PrinterStatusReport& report);

// The texts of the conditions that hold, separated by a blank ("The cover is
// open. Out of paper."); empty when none holds. Pure.
std::string statusText(const PrinterStatusReport& report);
