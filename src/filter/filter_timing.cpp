/*
 * Holds the time bounds of the filter's waits and splits the time between two timevals. Reading
 * starts from the defaults, then replaces those whose environment value passes the range check.
 */
#include "filter/filter_timing.h"

#include <cerrno>
#include <cstdlib>

FilterTiming filterTiming = kDefaultFilterTiming;

namespace {

int millisecondsFromEnv(const char* name, int fallback) {
  const char* text = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): nothing in the filter changes the environment
  if (!text || !*text) return fallback;
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, so an older error
  // would reject a good value.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > 3600000) return fallback;
  return static_cast<int>(value);
}

}  // namespace

void readFilterTiming() {
  const FilterTiming& d = kDefaultFilterTiming;
  filterTiming = d;
  filterTiming.pollIntervalMs = millisecondsFromEnv("RASTERTOVANTREL_POLL_MS", d.pollIntervalMs);
  filterTiming.answerTimeoutMs = millisecondsFromEnv("RASTERTOVANTREL_ANSWER_MS", d.answerTimeoutMs);
  filterTiming.silenceLimitMs = millisecondsFromEnv("RASTERTOVANTREL_SILENCE_MS", d.silenceLimitMs);
  filterTiming.copyAnswerTimeoutMs = millisecondsFromEnv("RASTERTOVANTREL_COPY_ANSWER_MS", d.copyAnswerTimeoutMs);
  filterTiming.faultPollIntervalMs = millisecondsFromEnv("RASTERTOVANTREL_FAULT_POLL_MS", d.faultPollIntervalMs);
}

void elapsedTime(const timeval& from, const timeval& to, long* seconds, long* micros) {
  long s = static_cast<long>(to.tv_sec - from.tv_sec);
  long us = static_cast<long>(to.tv_usec - from.tv_usec);
  // From 1 s 900000 us to 3 s 100000 us the differences are 2 and -800000; borrowing one second
  // gives 1 and 200000.
  if (us < 0) {
    us += 1000000;
    --s;
  }
  *seconds = s;
  *micros = us;
}
