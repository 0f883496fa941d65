// Time bounds of the filter's waits, read once at the start of the job.
//
// Each value can be overridden by an environment variable holding a whole
// number of milliseconds (1..3600000); a missing or malformed value keeps
// the default. The test suite shortens them to stay fast.
//
//   RASTERTOVANTREL_POLL_MS          pollIntervalMs       default  1000
//   RASTERTOVANTREL_ANSWER_MS        answerTimeoutMs      default  1000
//   RASTERTOVANTREL_SILENCE_MS       silenceLimitMs       default 15000
//   RASTERTOVANTREL_COPY_ANSWER_MS   copyAnswerTimeoutMs  default  5000
//   RASTERTOVANTREL_FAULT_POLL_MS    faultPollIntervalMs  default  1000
#pragma once

#include <sys/time.h>

struct FilterTiming {
  int pollIntervalMs;       // monitor cycle pause, page-path polling, post-send pause
  int answerTimeoutMs;      // wait for one status answer of the monitor
  int silenceLimitMs;       // a printer that sends no byte this long ignores queries
  int copyAnswerTimeoutMs;  // wait for the status answer after one printed copy
  int copyQueryAttempts;    // queries per copy before giving up (fixed: 3)
  int faultPollIntervalMs;  // least time from an answer reporting a fault to the next query
};

// The defaults, used where the environment names no value.
inline constexpr FilterTiming kDefaultFilterTiming = {1000, 1000, 15000, 5000, 3, 1000};

// kDefaultFilterTiming until readFilterTiming runs; read-only once threads
// exist.
extern FilterTiming filterTiming;

// Fills filterTiming from the defaults and the environment.
void readFilterTiming();

// Time from `from` to `to` as whole seconds and a microsecond part 0..999999.
void elapsedTime(const timeval& from, const timeval& to, long* seconds, long* micros);
