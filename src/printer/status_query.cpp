/*
 * Turns back-channel bytes into one decoded verdict: readStatusAnswer frames them, and the status
 * byte of the last complete frame goes through statusAnswerFor.
 */
#include "printer/status_query.h"

#include "printer/status_reader.h"

StatusAnswer statusAnswerFor(unsigned char statusByte) {
  const PrinterStatusReport report = decodePrinterStatus(statusByte);
  StatusAnswer answer;
  answer.statusByte = statusByte;
  answer.kind = report.fault ? StatusAnswer::kFault : StatusAnswer::kReady;
  answer.text = statusText(report);
  return answer;
}

StatusAnswer readStatusAnswer(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads) {
  StatusAnswerFramer framer;
  unsigned char answer[kStatusAnswerSize];
  bool complete = false;
  // The framer outlives the single read, so an answer split as 10 04 and then 04 20 00 is
  // completed by the second.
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
