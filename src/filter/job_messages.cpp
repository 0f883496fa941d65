/*
 * Writes scheduler messages to standard error under one lock, which also guards the final flag and
 * the list of shown reasons. Once finalMessage has set the flag, jobMessage, jobStateReasons and
 * further final messages return without output until resetJobMessages clears it.
 */
#include "filter/job_messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "diag/log.h"

namespace {

std::mutex messageLock;                 // orders the final message after every status line
bool finalWritten = false;              // guarded by messageLock
std::vector<std::string> shownReasons;  // guarded by messageLock

// "STATE: <sign>a,b\n" for `reasons`, or "" when there are none.
std::string stateLine(char sign, const std::vector<std::string>& reasons) {
  // The empty string lets callers pass the result straight to fputs, which then writes nothing.
  if (reasons.empty()) return "";
  std::string line = "STATE: ";
  line += sign;
  for (size_t i = 0; i < reasons.size(); ++i) line += (i ? "," : "") + reasons[i];
  return line + "\n";
}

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
  if (finalWritten) return;
  finalWritten = true;
  // The withdrawal is written under the same lock as the final text, so no other message can come
  // between them.
  std::fputs(stateLine('-', shownReasons).c_str(), stderr);
  shownReasons.clear();
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void jobStateReasons(const std::vector<std::string>& reasons) {
  std::lock_guard<std::mutex> hold(messageLock);
  if (finalWritten) return;
  std::vector<std::string> added, removed;
  for (const std::string& r : reasons)
    if (std::find(shownReasons.begin(), shownReasons.end(), r) == shownReasons.end()) added.push_back(r);
  for (const std::string& r : shownReasons)
    if (std::find(reasons.begin(), reasons.end(), r) == reasons.end()) removed.push_back(r);
  // With a and b shown and b and c now given, this writes "STATE: -a" and then "STATE: +c"; b
  // stays shown without a new line.
  std::fputs(stateLine('-', removed).c_str(), stderr);
  std::fputs(stateLine('+', added).c_str(), stderr);
  shownReasons = reasons;
}

void resetJobMessages() {
  std::lock_guard<std::mutex> hold(messageLock);
  finalWritten = false;
  shownReasons.clear();
}

void routeLibraryLogToJobMessages() {
  setLogHook([](void*, const char* line) { jobMessage("%s", line); }, nullptr);
}
