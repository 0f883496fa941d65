#include "filter/job_messages.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex messageLock;  // orders the final message after every status line
bool finalWritten = false;  // guarded by messageLock

}  // namespace

void jobMessage(const char* format, ...) {
  std::lock_guard<std::mutex> hold(messageLock);
  if (finalWritten) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void finalMessage(const char* format, ...) {
  std::lock_guard<std::mutex> hold(messageLock);
  finalWritten = true;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}
