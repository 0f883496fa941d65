/*
 * Formats each line into a stack buffer and passes it to the one installed hook, which must copy
 * any text it keeps after returning.
 */
#include "diag/log.h"

#include <cstdarg>
#include <cstdio>

namespace {
LogHook logHook = nullptr;
void* logContext = nullptr;
}  // namespace

void setLogHook(LogHook hook, void* context) {
  logHook = hook;
  logContext = context;
}

bool logEnabled() { return logHook != nullptr; }

void logLine(const char* format, ...) {
  if (!logHook) return;
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  logHook(logContext, line);
}
