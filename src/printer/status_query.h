// Asking the printer for its state: the answer to one status query read
// from the back channel, and the pace of the wait until the printer is
// ready. No libcups, no PAPPL, no state: everything outside (reads, queries,
// pauses) comes through the functions the caller gives, on the caller's
// thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "printer/status_reader.h"

// What one status query found.
struct StatusAnswer {
  enum Kind {
    kReady,     // a normal answer (a skewed paper alone still counts as ready)
    kFault,     // a condition that holds printing: cover open, out of paper, overheating
    kNoAnswer,  // no complete answer within the read limit, or a failed write
  } kind = kNoAnswer;
  unsigned char statusByte = 0;                    // byte 3 of the answer
  std::string text;                                // the conditions' texts, e.g. "Out of paper."; empty when normal
  std::vector<const StatusCondition*> conditions;  // those that hold, in their table's order
};

// The answer of a decoded status (either dialect). Pure.
StatusAnswer statusAnswerOf(const PrinterStatusReport& report);

// The answer that carries `statusByte`, decoded with the table of
// conditions (printer/status_reader.h). Pure.
StatusAnswer statusAnswerFor(unsigned char statusByte);

// Reads the answer through `read` (bytes into a buffer, at most the size
// given; <= 0 when nothing came in its time), at most `maxReads` times and
// no more after a read that brought nothing, until an answer is complete
// (StatusAnswerFramer: stray bytes and cut answers are skipped). When a read
// completes more than one answer, the last is the freshest and is taken.
// Pure apart from `read`.
StatusAnswer readStatusAnswer(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads);

// How many reads a status query's answer may take: each of the DLE EOT
// dialect's four answers may come in a packet of its own, after a stray
// byte or two.
inline constexpr int kStatusAnswerReads = 8;

// The DLE EOT dialect: reads through `read` as readStatusAnswer does until
// kDleEotQueryCount bytes shaped like DLE EOT answers (looksLikeDleEotAnswer)
// are in, other bytes dropped; when more came, the last ones are the answers (a
// stray byte comes before them). Decoded with dleEotConditions(). Pure
// apart from `read`.
StatusAnswer readDleEotAnswers(const std::function<ssize_t(unsigned char*, size_t)>& read, int maxReads);

// How a wait for readiness ended.
enum class ReadyWait { kReady, kUnanswered, kCanceled };

inline constexpr int kReadyPollIntervalMs = 1000;
inline constexpr int kUnansweredBeforeGivingUp = 2;

// The pace of the wait before a page: asks `query` (returning a
// StatusAnswer or a type derived from it) until an answer is normal,
// calling `onFault` with each answer that reports a fault; after a fault
// answer, or one without an answer, `pause(ms)` sleeps kReadyPollIntervalMs
// (false from it: canceled) before the next query, so a printer out of paper
// is asked about once a second. Gives up after kUnansweredBeforeGivingUp
// queries in a row without an answer. Caller's thread.
template <typename Query, typename Pause, typename OnFault>
ReadyWait waitForReadyAnswer(Query&& query, Pause&& pause, OnFault&& onFault) {
  int unanswered = 0;
  for (;;) {
    const auto answer = query();
    if (answer.kind == StatusAnswer::kReady) return ReadyWait::kReady;
    if (answer.kind == StatusAnswer::kNoAnswer) {
      if (++unanswered >= kUnansweredBeforeGivingUp) return ReadyWait::kUnanswered;
    } else {
      unanswered = 0;
      onFault(answer);
    }
    if (!pause(kReadyPollIntervalMs)) return ReadyWait::kCanceled;
  }
}
