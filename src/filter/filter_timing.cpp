#include "filter/filter_timing.h"

#include <cerrno>
#include <cstdlib>

FilterTiming filterTiming = {1000, 1000, 15000, 5000, 3};

namespace {

int millisecondsFromEnv(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > 3600000) return fallback;
  return static_cast<int>(value);
}

}  // namespace

void readFilterTiming() {
  filterTiming = FilterTiming{1000, 1000, 15000, 5000, 3};
  filterTiming.pollIntervalMs = millisecondsFromEnv("RASTERTOVANTREL_POLL_MS", 1000);
  filterTiming.answerTimeoutMs = millisecondsFromEnv("RASTERTOVANTREL_ANSWER_MS", 1000);
  filterTiming.silenceLimitMs = millisecondsFromEnv("RASTERTOVANTREL_SILENCE_MS", 15000);
  filterTiming.copyAnswerTimeoutMs = millisecondsFromEnv("RASTERTOVANTREL_COPY_ANSWER_MS", 5000);
}
