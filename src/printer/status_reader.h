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

  // Moves every byte held into `out` (appended), leaving none.
  void takeAll(std::vector<unsigned char>& out) {
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    bytes_.clear();
  }

 private:
  std::vector<unsigned char> bytes_;
};

// The five bytes of an answer carrying `statusByte` (the last byte 00), as a
// printer sends it.
std::vector<unsigned char> statusAnswerBytes(unsigned char statusByte);

// --- Decoding ----------------------------------------------------------------

// One condition a printer reports. A new condition of the printer is a new
// row of its dialect's table (statusConditions(), dleEotConditions()): its
// bit, the keyword and sentence shown by both front ends, and the filter's
// phrase and DEBUG line all come from the row.
struct StatusCondition {
  const char* name;      // short name, e.g. "paper-out" (the simulator's plans use it)
  unsigned char mask;    // its bits in the status byte; the condition holds when any is set (whenSet)
  bool whenSet;          // true: the condition holds while the bit is set; false: while it is clear
  int printerStatusBit;  // its bit in PrinterStatusReport::printerStatus, 0 for none
  bool holdsPrinting;    // a fault: printing waits until it is gone
  const char* reason;    // printer-state-reasons keyword, e.g. "media-empty-error"
  const char* text;      // a sentence for people, e.g. "Out of paper."
  // Which status byte carries the bit: 0 the status byte of the five-byte
  // answer to 16 04 04; n (1..4) the one-byte answer to DLE EOT n (10 04 n).
  int query = 0;
  // The filter's phrase in its "INFO: Status Process Error -- ..." line,
  // e.g. "Open the printer cover".
  const char* phrase = "";
  // Its key in the filter's table of fixed messages for the conditions of
  // the five-byte answer (1 cover, 2 paper, 4 heat, 8 skew); 0: the message
  // is made from the phrases.
  int messageKey = 0;
  // The label of the filter's "DEBUG: Error and Warn -- <label> -- N." line;
  // nullptr: the condition's name.
  const char* debugLabel = nullptr;
  // A general condition (offline, an unnamed error) that the printer also
  // reports beside a fault that says more: it holds only while no other
  // fault does.
  bool general = false;
};

// The conditions of the five-byte answer to 16 04 04, in the order their
// texts and keywords are given.
std::span<const StatusCondition> statusConditions();

// The condition named `name` in statusConditions(), or nullptr.
const StatusCondition* statusConditionNamed(const std::string& name);

// The status byte of a printer with no condition: every "clear" bit set
// (paper present), every other bit clear. 0x20.
unsigned char normalStatusByte();

// The status byte of a printer with `condition` alone.
unsigned char statusByteWith(const StatusCondition& condition);

// A decoded status.
struct PrinterStatusReport {
  unsigned char statusByte = 0;                    // the five-byte answer's status byte (0 for DLE EOT)
  int printerStatus = 0;                           // bit 0 cover open, bit 1 out of paper, bit 2 overheating
  bool skewed = false;                             // the condition of message key 8 (skewed paper, a warning)
  bool fault = false;                              // a condition that holds printing
  std::vector<const StatusCondition*> conditions;  // those that hold, in table order
  // The filter's "INFO: " messages, in order: the fixed ones of the
  // five-byte answer's conditions, or one made from the phrases when a
  // condition without a message key holds.
  std::string lines[2];
  int lineCount = 0;  // 0..2 (none when printerStatus is 7 or more)
  // The filter's "DEBUG: Error and Warn -- ..." lines, one per condition
  // that holds, in table order.
  std::vector<std::string> debugLines;
};

// Decodes one status byte of the five-byte answer. Pure.
PrinterStatusReport decodePrinterStatus(unsigned char statusByte);

// Decodes the status bytes of `table`'s rows: statusBytes[n] is the byte
// that rows of query n read (index 0: the five-byte answer's status byte).
// A row whose byte is not present (bit n of `present` clear) never holds.
PrinterStatusReport decodeStatus(std::span<const StatusCondition> table, const unsigned char statusBytes[5],
                                 unsigned present);

// The printer-state-reasons keywords of the conditions that hold, in table
// order: cover-open-error, media-empty-error, com.vantrel-overheating-error,
// com.vantrel-paper-skewed-warning. Pure.
std::vector<std::string> stateReasonsFor(const PrinterStatusReport& report);

// The texts of the conditions that hold, separated by a blank ("The cover is
// open. Out of paper."); empty when none holds. Pure.
std::string statusText(const PrinterStatusReport& report);

// Replaces the table of the five-byte answer's conditions (tests only, while
// no other thread decodes); returns the table it replaced. The span must
// outlive its use.
std::span<const StatusCondition> replaceStatusConditionsForTesting(std::span<const StatusCondition> table);

// --- DLE EOT: one byte per query -----------------------------------------------

// How a printer is asked for its state.
enum class StatusDialect {
  kFiveByteAnswer,  // 16 04 04, answered 10 04 04 <status> <extra>
  kDleEot,          // DLE EOT n (10 04 n) for n = 1, 2, 3, 4, one byte each
  kNone,            // not asked: the printer cannot tell its state
};

// The queries of the DLE EOT dialect, in the order they are sent, and the
// bytes of all of them in one block.
inline constexpr unsigned char kDleEotQueries[] = {1, 2, 3, 4};
inline constexpr int kDleEotQueryCount = 4;
inline constexpr unsigned char kDleEotQueryBytes[] = {0x10, 0x04, 0x01, 0x10, 0x04, 0x02,
                                                      0x10, 0x04, 0x03, 0x10, 0x04, 0x04};

// The conditions the DLE EOT answers report: offline (n 1, bit 3), cover
// open (n 2, bit 2), an error (n 2, bit 6), its cause (n 3: bit 3 a jam at
// the cutter, bit 5 an error only switching off and on clears, bit 6 one
// the printer recovers from by itself, the print head too hot), paper near
// its end (n 4, bits 2-3, a warning) and out of paper (n 4, bits 5-6). A
// condition that the five-byte answer also reports has the same keyword,
// sentence and phrase. Offline and the unnamed error are general: a printer
// sets them beside the fault that causes them (the cover open, a cutter
// jam), and they are reported only when no other fault holds.
std::span<const StatusCondition> dleEotConditions();

// The condition named `name` in dleEotConditions(), or nullptr.
const StatusCondition* dleEotConditionNamed(const std::string& name);

// True for a byte shaped like a DLE EOT answer: bits 1 and 4 set, bits 0
// and 7 clear.
bool looksLikeDleEotAnswer(unsigned char byte);

// The answer to DLE EOT n of a printer with `conditions` (rows of
// dleEotConditions()): 0x12 with each condition's bits of query n.
unsigned char dleEotAnswerWith(int n, std::span<const StatusCondition* const> conditions);

// Decodes the answers to kDleEotQueries (answers[i] answers
// kDleEotQueries[i]) with dleEotConditions(). Pure.
PrinterStatusReport decodeDleEotAnswers(const unsigned char answers[kDleEotQueryCount]);
