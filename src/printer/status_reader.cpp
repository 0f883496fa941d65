#include "printer/status_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPrefixSize = sizeof kStatusAnswerPrefix;
constexpr size_t kAnswerSize = kStatusAnswerSize;

// True when the bytes from `at` on agree with the prefix as far as they go.
bool mayBeginAnswer(const std::vector<unsigned char>& bytes, size_t at) {
  const size_t have = std::min(bytes.size() - at, kPrefixSize);
  return std::memcmp(&bytes[at], kStatusAnswerPrefix, have) == 0;
}

bool prefixAt(const std::vector<unsigned char>& bytes, size_t at) {
  return at + kPrefixSize <= bytes.size() && std::memcmp(&bytes[at], kStatusAnswerPrefix, kPrefixSize) == 0;
}

constexpr StatusCondition kConditions[] = {
    // name         mask  whenSet printerStatus holds  reason                              text
    {"cover-open", 0x04, true, 1, true, "cover-open-error", "The cover is open."},
    {"paper-out", 0x20, false, 2, true, "media-empty-error", "Out of paper."},
    {"overheat", 0x10, true, 4, true, "com.vantrel-overheating-error", "The printer is overheating."},
    {"skewed", 0x80, true, 0, false, "com.vantrel-paper-skewed-warning", "The paper is skewed."},
};

// The filter's messages by printerStatus (0..7), without and with skewed paper.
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
    if (bytes_.size() - start < kAnswerSize) break;
    // Another answer beginning inside this one: this one was cut short.
    size_t restart = 0;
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
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(found ? start + kAnswerSize : start));
  return found;
}

std::vector<unsigned char> statusAnswerBytes(unsigned char statusByte) {
  std::vector<unsigned char> bytes(std::begin(kStatusAnswerPrefix), std::end(kStatusAnswerPrefix));
  bytes.push_back(statusByte);
  bytes.push_back(0x00);
  return bytes;
}

std::span<const StatusCondition> statusConditions() { return kConditions; }

const StatusCondition* statusConditionNamed(const std::string& name) {
  for (const StatusCondition& c : kConditions)
    if (name == c.name) return &c;
  return nullptr;
}

unsigned char normalStatusByte() {
  unsigned char byte = 0;
  for (const StatusCondition& c : kConditions)
    if (!c.whenSet) byte |= c.mask;
  return byte;
}

unsigned char statusByteWith(const StatusCondition& condition) {
  return static_cast<unsigned char>(normalStatusByte() ^ condition.mask);
}

PrinterStatusReport decodePrinterStatus(unsigned char statusByte) {
  PrinterStatusReport report;
  report.statusByte = statusByte;
  for (const StatusCondition& c : kConditions) {
    if (!holds(c, statusByte)) continue;
    report.conditions.push_back(&c);
    report.printerStatus |= c.printerStatusBit;
    report.fault |= c.holdsPrinting;
    if (std::strcmp(c.name, "skewed") == 0) report.skewed = true;
  }
  const int code = report.printerStatus;
  if (code >= 7) return report;  // every fault at once: no message
  if (!report.skewed) {
    report.lines[report.lineCount++] = kPlainText[code];
  } else {
    // Overheating with the cover closed or open: the plain text first.
    if (code == 4 || code == 5) report.lines[report.lineCount++] = kPlainText[code];
    report.lines[report.lineCount++] = kSkewText[code];
  }
  return report;
}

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
