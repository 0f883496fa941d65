/*
 * Cuts five-byte answers out of a byte stream and decodes status bytes into reports by walking a
 * table of conditions. Both dialects end in decodeStatus: decodePrinterStatus hands it one byte in
 * slot 0, decodeDleEotAnswers four bytes in slots 1 to 4. The helpers that build answers use the
 * same rows, so encoding and decoding follow one table. The mutable state shared here is
 * activeConditions, read without a lock. Reports point into the table they were decoded with,
 * which must outlive them.
 */
#include "printer/status_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPrefixSize = sizeof kStatusAnswerPrefix;
constexpr size_t kAnswerSize = kStatusAnswerSize;

// True when the bytes from `at` on agree with the prefix as far as they go.
bool mayBeginAnswer(const std::vector<unsigned char>& bytes, size_t at) {
  // Near the end of the buffer fewer than three bytes are compared, so a lone trailing 10 counts
  // as a possible beginning and is kept. `at` must be below bytes.size().
  const size_t have = std::min(bytes.size() - at, kPrefixSize);
  return std::memcmp(&bytes[at], kStatusAnswerPrefix, have) == 0;
}

// Wants the whole prefix, unlike mayBeginAnswer: a partial one at the end of the buffer is no
// match.
bool prefixAt(const std::vector<unsigned char>& bytes, size_t at) {
  return at + kPrefixSize <= bytes.size() && std::memcmp(&bytes[at], kStatusAnswerPrefix, kPrefixSize) == 0;
}

// The five-byte answer's status byte: name, mask, whenSet, printerStatus
// bit, holds printing, reason, text, query, phrase, message key, label.
constexpr StatusCondition kConditions[] = {
    {"cover-open", 0x04, true, 1, true, "cover-open-error", "The cover is open.", 0, "Open the printer cover", 1,
     "printerStatus1"},
    {"paper-out", 0x20, false, 2, true, "media-empty-error", "Out of paper.", 0, "out of paper", 2, "printerStatus2"},
    {"overheat", 0x10, true, 4, true, "com.vantrel-overheating-error", "The printer is overheating.", 0,
     "Printer is overheating", 4, "PrinterStatus3"},
    {"skewed", 0x80, true, 0, false, "com.vantrel-paper-skewed-warning", "The paper is skewed.", 0,
     "the paper is skewed", 8, "paperStatus"},
};

// The one-byte answers to DLE EOT 1 to 4 (the layout most ESC/POS printers
// share). Cover open, out of paper and overheating read as the five-byte
// answer's rows do, fixed messages included.
constexpr StatusCondition kDleEotConditions[] = {
    {"cover-open", 0x04, true, 1, true, "cover-open-error", "The cover is open.", 2, "Open the printer cover", 1,
     "printerStatus1"},
    {"offline", 0x08, true, 0, true, "offline-report", "The printer is offline.", 1, "the printer is offline", 0,
     nullptr, true},
    {"paper-out", 0x60, true, 2, true, "media-empty-error", "Out of paper.", 4, "out of paper", 2, "printerStatus2"},
    {"overheat", 0x40, true, 4, true, "com.vantrel-overheating-error", "The printer is overheating.", 3,
     "Printer is overheating", 4, "PrinterStatus3"},
    {"cutter-jam", 0x08, true, 0, true, "media-jam-error", "The paper is jammed at the cutter.", 3,
     "the paper is jammed at the cutter"},
    {"stopped", 0x20, true, 0, true, "other-error", "The printer has stopped with an error; switch it off and on.", 3,
     "the printer has stopped with an error"},
    {"error", 0x40, true, 0, true, "other-error", "The printer reports an error.", 2, "the printer reports an error", 0,
     nullptr, true},
    {"paper-near-end", 0x0C, true, 0, false, "media-low-report", "The paper is nearly used up.", 4,
     "the paper is nearly used up"},
};

// Used by the five-byte functions; the DLE EOT ones go to kDleEotConditions directly.
std::span<const StatusCondition> activeConditions = kConditions;

// The filter's fixed messages by printerStatus (0..7), without and with
// skewed paper.
const char* const kPlainText[8] = {
    "INFO: Status Process OK -- Normal.\n",
    "INFO: Status Process Error -- Open the printer cover.\n",
    "INFO: Status Process Error -- Out of paper.\n",
    "INFO: Status Process Error -- Open the printer cover, out of paper.\n",
    "INFO: Status Process Error -- Printer is overheating.\n",
    "INFO: Status Process Error -- Open the printer cover, Printer is overheating.\n",
    "INFO: Status Process Error -- Printer is overheating, out of paper.\n",
    nullptr,
};
const char* const kSkewText[8] = {
    "INFO: Status Process Error -- The paper is skewed.\n",
    "INFO: Status Process Error -- Open the Printer cover, the paper is skewed.\n",
    "INFO: Status Process Error -- Out of paper, the paper is skewed.\n",
    "INFO: Status Process Error -- Open the printer cover, out of paper, the paper is skewed.\n",
    "INFO: Status Process Error -- Printer is overheating, the paper is skewed.\n",
    "INFO: Status Process Error -- Open the printer cover, Printer is overheating, the paper is skewed.\n",
    "INFO: Status Process Error -- Printer is overheating, the paper is skewed.\n",
    nullptr,
};
// Lies above the three printerStatus bits, so key & 7 still indexes the message tables.
constexpr int kSkewKey = 8;

// The fixed messages of a message key (bits 1, 2, 4 as printerStatus, 8 the
// skewed paper).
void fixedMessages(int key, PrinterStatusReport& report) {
  // Key 9 (cover 1, skew 8) gives code 1 and the skew text alone; key 12 gives code 4 and two
  // lines, which fills report.lines.
  const int code = key & 7;
  // Entry 7 is nullptr in both tables and must not be assigned to a std::string.
  if (code >= 7) return;  // every fault at once: no message
  if (!(key & kSkewKey)) {
    report.lines[report.lineCount++] = kPlainText[code];
  } else {
    // Overheating with the cover closed or open: the plain text first.
    if (code == 4 || code == 5) report.lines[report.lineCount++] = kPlainText[code];
    report.lines[report.lineCount++] = kSkewText[code];
  }
}

// One message from the phrases of the conditions that hold.
std::string composedMessage(const PrinterStatusReport& report) {
  std::string phrases;
  for (const StatusCondition* c : report.conditions) {
    if (!phrases.empty()) phrases += ", ";
    phrases += c->phrase;
  }
  // Only an ASCII small letter is raised: "the printer is offline" becomes "The printer is
  // offline", while "Open the printer cover" stays as it is.
  if (!phrases.empty() && phrases[0] >= 'a' && phrases[0] <= 'z') phrases[0] = static_cast<char>(phrases[0] - 32);
  return std::string(report.fault ? "INFO: Status Process Error -- " : "INFO: Status Process Warning -- ") + phrases +
         ".\n";
}

// With whenSet true one bit of the mask is enough: 0x60 matches 0x20 or 0x40. With whenSet false
// all of its bits must be clear.
bool holds(const StatusCondition& condition, unsigned char statusByte) {
  return ((statusByte & condition.mask) != 0) == condition.whenSet;
}

}  // namespace

void StatusAnswerFramer::add(const unsigned char* bytes, size_t count) {
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

bool StatusAnswerFramer::next(unsigned char answer[kStatusAnswerSize], size_t* dropped) {
  size_t start = 0;
  bool found = false;
  for (;;) {
    while (start < bytes_.size() && !mayBeginAnswer(bytes_, start)) ++start;
    // What is left may still grow into an answer, so it stays from `start` on for a later add().
    if (bytes_.size() - start < kAnswerSize) break;
    // Another answer beginning inside this one: this one was cut short.
    size_t restart = 0;
    // In 10 04 04 10 04 04 20 00 a prefix stands at offset 3, so the first three bytes are dropped
    // and 10 04 04 20 00 is the answer. A status byte of 0x10 alone does not restart. Offsets
    // begin at 3, which leaves 0 free to mean "none".
    for (size_t at = start + kStatusByteIndex; at < start + kAnswerSize && !restart; ++at)
      if (prefixAt(bytes_, at)) restart = at;
    if (restart) {
      start = restart;
      continue;
    }
    std::memcpy(answer, &bytes_[start], kAnswerSize);
    found = true;
    break;
  }
  if (dropped) *dropped = start;
  // Without an answer only the stray bytes go; with one, its five bytes go too, though *dropped
  // does not count them.
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(found ? start + kAnswerSize : start));
  return found;
}

std::vector<unsigned char> statusAnswerBytes(unsigned char statusByte) {
  std::vector<unsigned char> bytes(std::begin(kStatusAnswerPrefix), std::end(kStatusAnswerPrefix));
  bytes.push_back(statusByte);
  bytes.push_back(0x00);
  return bytes;
}

std::span<const StatusCondition> statusConditions() { return activeConditions; }

// Returning the old table lets the caller restore it with a second call.
std::span<const StatusCondition> replaceStatusConditionsForTesting(std::span<const StatusCondition> table) {
  const std::span<const StatusCondition> before = activeConditions;
  activeConditions = table;
  return before;
}

const StatusCondition* statusConditionNamed(const std::string& name) {
  for (const StatusCondition& c : activeConditions)
    if (name == c.name) return &c;
  return nullptr;
}

unsigned char normalStatusByte() {
  unsigned char byte = 0;
  for (const StatusCondition& c : activeConditions)
    if (!c.whenSet) byte |= c.mask;
  return byte;
}

unsigned char statusByteWith(const StatusCondition& condition) {
  // XOR moves the row's bits away from their normal level, whichever that is: cover-open gives
  // 0x20 ^ 0x04 = 0x24, paper-out 0x20 ^ 0x20 = 0x00.
  return static_cast<unsigned char>(normalStatusByte() ^ condition.mask);
}

PrinterStatusReport decodeStatus(std::span<const StatusCondition> table, const unsigned char statusBytes[5],
                                 unsigned present) {
  PrinterStatusReport report;
  report.statusByte = (present & 1) ? statusBytes[0] : 0;
  const auto rowHolds = [&](const StatusCondition& c) {
    // The range test comes first because c.query is both a shift count and an index into the five
    // bytes.
    return c.query >= 0 && c.query <= 4 && (present & (1u << c.query)) && holds(c, statusBytes[c.query]);
  };
  // Needs a pass of its own, since a general row may precede the fault that silences it: offline
  // stands before paper-out. Answers 0x1A to query 1 and 0x16 to query 2 report cover-open alone.
  // A warning such as paper-near-end silences nothing.
  bool namedFault = false;  // a fault that is not general holds
  for (const StatusCondition& c : table) namedFault = namedFault || (!c.general && c.holdsPrinting && rowHolds(c));
  int key = 0;
  // Stays true when no condition holds, so key 0 selects the "Normal" message. A single row
  // without a message key switches the whole report to the composed message.
  bool fixed = true;  // every condition that holds has a fixed message
  for (const StatusCondition& c : table) {
    if (!rowHolds(c) || (c.general && namedFault)) continue;
    report.conditions.push_back(&c);
    report.printerStatus |= c.printerStatusBit;
    report.fault |= c.holdsPrinting;
    key |= c.messageKey;
    fixed = fixed && c.messageKey != 0;
    char line[160];
    // The number is the status accumulated so far, not the row's own bit: status byte 0x04 means
    // cover open and paper out, and logs 1, then 3. Rows without a bit log 0.
    std::snprintf(line, sizeof line, "DEBUG: Error and Warn -- %s -- %X.\n", c.debugLabel ? c.debugLabel : c.name,
                  c.printerStatusBit ? static_cast<unsigned>(report.printerStatus) : 0u);
    report.debugLines.emplace_back(line);
  }
  report.skewed = (key & kSkewKey) != 0;
  if (fixed)
    fixedMessages(key, report);
  else
    report.lines[report.lineCount++] = composedMessage(report);
  return report;
}

PrinterStatusReport decodePrinterStatus(unsigned char statusByte) {
  // A present mask of 1 admits rows of query 0 only; the zeros merely fill the other slots.
  const unsigned char bytes[5] = {statusByte, 0, 0, 0, 0};
  return decodeStatus(activeConditions, bytes, 1u);
}

std::span<const StatusCondition> dleEotConditions() { return kDleEotConditions; }

const StatusCondition* dleEotConditionNamed(const std::string& name) {
  for (const StatusCondition& c : kDleEotConditions)
    if (name == c.name) return &c;
  return nullptr;
}

// Bits 2, 3, 5 and 6 are free to carry conditions: 0x12 and 0x1A pass, 0x10 fails because bit 1 is
// clear.
bool looksLikeDleEotAnswer(unsigned char byte) { return (byte & 0x93) == 0x12; }

// Rows of other queries are skipped, so one list serves all four calls: paper-out alone gives 0x72
// for n = 4 and 0x12 for the rest.
unsigned char dleEotAnswerWith(int n, std::span<const StatusCondition* const> conditions) {
  unsigned char byte = 0x12;
  for (const StatusCondition* c : conditions)
    if (c->query == n) byte = static_cast<unsigned char>(c->whenSet ? byte | c->mask : byte & ~c->mask);
  return byte;
}

PrinterStatusReport decodeDleEotAnswers(const unsigned char answers[kDleEotQueryCount]) {
  unsigned char bytes[5] = {0, 0, 0, 0, 0};
  unsigned present = 0;
  for (int i = 0; i < kDleEotQueryCount; ++i) {
    // Slots are numbered by query, not by position. The mask ends as 0x1E, and with bit 0 clear
    // the report's statusByte stays 0.
    bytes[kDleEotQueries[i]] = answers[i];
    present |= 1u << kDleEotQueries[i];
  }
  return decodeStatus(kDleEotConditions, bytes, present);
}

// The rows "stopped" and "error" share the keyword other-error but do not appear together: "error"
// is general and gives way to the fault "stopped".
std::vector<std::string> stateReasonsFor(const PrinterStatusReport& report) {
  std::vector<std::string> reasons;
  for (const StatusCondition* c : report.conditions) reasons.push_back(c->reason);
  return reasons;
}

std::string statusText(const PrinterStatusReport& report) {
  std::string text;
  for (const StatusCondition* c : report.conditions) {
    if (!text.empty()) text += " ";
    text += c->text;
  }
  return text;
}
