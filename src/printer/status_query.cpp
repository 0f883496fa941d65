#include "printer/status_query.h"

#include "printer/status_reader.h"

StatusAnswer statusAnswerOf(const PrinterStatusReport& report) {
  StatusAnswer answer;
  answer.statusByte = report.statusByte;
  answer.kind = report.fault ? StatusAnswer::kFault : StatusAnswer::kReady;
  answer.text = statusText(report);
  answer.conditions = report.conditions;
  return answer;
}

StatusAnswer statusAnswerFor(unsigned char statusByte) { return statusAnswerOf(decodePrinterStatus(statusByte)); }

StatusAnswer readDleEotAnswers(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads) {
  std::vector<unsigned char> answers;
  for (int r = 0; r < maxReads && answers.size() < kDleEotQueryCount; ++r) {
    unsigned char buffer[64];
    const ssize_t n = read(buffer, sizeof buffer);
    if (n <= 0) break;  // the read waited its time: no answer is coming
    for (ssize_t i = 0; i < n; ++i)
      if (looksLikeDleEotAnswer(buffer[i])) answers.push_back(buffer[i]);
  }
  if (answers.size() < kDleEotQueryCount) return StatusAnswer{};
  return statusAnswerOf(decodeDleEotAnswers(answers.data() + answers.size() - kDleEotQueryCount));
}

StatusAnswer readStatusAnswer(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads) {
  StatusAnswerFramer framer;
  unsigned char answer[kStatusAnswerSize];
  bool complete = false;
  for (int r = 0; r < maxReads && !complete; ++r) {
    unsigned char buffer[64];
    const ssize_t n = read(buffer, sizeof buffer);
    if (n <= 0) break;  // the read waited its time: no answer is coming
    framer.add(buffer, static_cast<size_t>(n));
    while (framer.next(answer)) complete = true;
  }
  if (!complete) return StatusAnswer{};
  return statusAnswerFor(answer[kStatusByteIndex]);
}
