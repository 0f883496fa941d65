/*
 * Keeps one cancel flag, set by the SIGTERM handler or by requestJobCancel and polled by the
 * sliced sleep and other callers through jobCanceled.
 */
#include "filter/job_signals.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

std::atomic<bool> canceled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Longest slice of a cancelable sleep; bounds how late a cancel is seen.
constexpr int kSleepSliceMs = 20;

extern "C" void onTerminate(int) { canceled.store(true); }

}  // namespace

void installJobSignalHandlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction term {};
  term.sa_handler = onTerminate;
  sigemptyset(&term.sa_mask);
  term.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &term, nullptr);
}

bool jobCanceled() { return canceled.load(); }

void requestJobCancel() { canceled.store(true); }

bool sleepUnlessCanceled(int ms, const std::atomic<bool>* stop) {
  using Clock = std::chrono::steady_clock;
  // A fixed end on the steady clock keeps late wake-ups from adding up over the slices.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Checked before the time left, so even a sleep of 0 ms returns false once the job is
    // canceled.
    if (jobCanceled() || (stop && stop->load())) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return true;
    // A 50 ms sleep takes slices of about 20, 20 and 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(left.count(), kSleepSliceMs)));
  }
}
