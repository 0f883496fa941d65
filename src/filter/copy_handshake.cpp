/*
 * Sends a status query after a printed copy and turns the outcome of the exchange into a
 * CopyHandshake. Both public functions pass their dialect's query as a callable to one shared
 * retry loop, which repeats it only after a timeout.
 */
#include "filter/copy_handshake.h"

#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"

namespace {

template <typename Exchange>
CopyHandshake awaitCopy(int copy, bool printerStatusUnknown, Exchange exchange) {
  const bool expectAnswer = !printerStatusUnknown;
  const int attempts = expectAnswer ? filterTiming.copyQueryAttempts : 1;
  const int timeoutMs = expectAnswer ? filterTiming.copyAnswerTimeoutMs : 0;
  // With the default timing, three queries of 5000 ms each bound the wait at about 15 seconds per
  // copy.
  for (int attempt = 0; attempt < attempts; ++attempt) {
    switch (exchange(timeoutMs)) {
      case StatusExchange::kAnswer: return CopyHandshake::kAnswered;
      case StatusExchange::kNoBackChannel: return CopyHandshake::kNoBackChannel;
      case StatusExchange::kOutputFailed: return CopyHandshake::kOutputFailed;
      case StatusExchange::kAbandoned: return CopyHandshake::kCanceled;
      case StatusExchange::kTimeout: break;
    }
    // A cancel noticed after a timed-out query ends the wait here, before another query is sent or
    // the warning is written.
    if (jobCanceled()) return CopyHandshake::kCanceled;
  }
  if (expectAnswer)
    jobMessage(
        "WARNING: The printer did not answer %d status queries after copy %d; going on with the next "
        "copy.\n",
        attempts, copy + 1);
  return CopyHandshake::kGaveUp;
}

}  // namespace

CopyHandshake awaitCopyStatus(int copy, unsigned char answer[kStatusAnswerSize], bool printerStatusUnknown) {
  return awaitCopy(copy, printerStatusUnknown,
                   [answer](int timeoutMs) { return queryPrinterStatusAnswer(timeoutMs, answer, AnswerAge::kFresh); });
}

CopyHandshake awaitCopyDleEotStatus(int copy, unsigned char answers[kDleEotQueryCount], bool printerStatusUnknown) {
  return awaitCopy(copy, printerStatusUnknown,
                   [answers](int timeoutMs) { return queryDleEotStatus(timeoutMs, answers); });
}
