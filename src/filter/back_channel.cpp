#include "filter/back_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/printer_io.h"
#include "printer/commands.h"

namespace {

constexpr int kBackChannelFd = 3;
// Longest single wait, so that a cancel or an abandon is seen promptly.
constexpr int kPollSliceMs = 20;
constexpr unsigned char kAnswerPrefix[] = {0x10, 0x04, 0x04};

std::mutex exchangeLock;            // held for one exchange; its holder alone reads fd 3
std::vector<unsigned char> pending;  // bytes read but not yet part of an answer
bool channelChecked = false;         // guarded by exchangeLock
std::atomic<bool> channelGone{false};
std::atomic<bool> answered{false};

// Marks the channel unusable; called with exchangeLock held.
void loseChannel() {
  channelGone.store(true);
  pending.clear();
}

bool channelReadable() {
  const int flags = fcntl(kBackChannelFd, F_GETFL);
  if (flags < 0) return false;
  const int mode = flags & O_ACCMODE;
  return mode == O_RDONLY || mode == O_RDWR;
}

// Reads what fd 3 has within `waitMs` into `pending`. Returns false when the
// channel turned out to be closed or broken.
bool readSome(int waitMs) {
  pollfd p{kBackChannelFd, POLLIN, 0};
  const int ready = poll(&p, 1, waitMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  if (p.revents & POLLNVAL) return false;
  if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return true;
  unsigned char chunk[256];
  const ssize_t n = read(kBackChannelFd, chunk, sizeof chunk);
  if (n == 0) return false;  // end of file: the channel is closed (or /dev/null)
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  answered.store(true);
  pending.insert(pending.end(), chunk, chunk + n);
  return true;
}

// Moves a complete answer from the front of `pending` into `answer`, after
// dropping any bytes that cannot start one.
bool takeAnswer(unsigned char answer[kStatusAnswerSize]) {
  size_t start = 0;
  while (start < pending.size()) {
    const size_t have = std::min(pending.size() - start, sizeof kAnswerPrefix);
    if (std::memcmp(&pending[start], kAnswerPrefix, have) == 0) break;
    ++start;
  }
  if (start > 0) {
    jobMessage("DEBUG: Back channel -- dropped %zu unexpected bytes.\n", start);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
  }
  if (pending.size() < static_cast<size_t>(kStatusAnswerSize)) return false;
  std::memcpy(answer, pending.data(), kStatusAnswerSize);
  pending.erase(pending.begin(), pending.begin() + kStatusAnswerSize);
  return true;
}

// Discards late answers of earlier queries. Returns false when the channel
// is closed.
bool discardStale() {
  for (int round = 0; round < 64; ++round) {
    const size_t before = pending.size();
    if (!readSome(0)) return false;
    if (pending.size() == before) break;
  }
  if (!pending.empty())
    jobMessage("DEBUG: Back channel -- discarded %zu late bytes.\n", pending.size());
  pending.clear();
  return true;
}

}  // namespace

namespace {

// Called with exchangeLock held.
void checkChannelOnce() {
  if (channelChecked) return;
  channelChecked = true;
  if (!channelReadable()) loseChannel();
}

}  // namespace

void checkBackChannel() {
  std::lock_guard<std::mutex> hold(exchangeLock);
  checkChannelOnce();
}

StatusExchange queryPrinterStatusAnswer(int timeoutMs, unsigned char answer[kStatusAnswerSize],
                                        AnswerAge age, const std::atomic<bool>* abandon) {
  std::lock_guard<std::mutex> hold(exchangeLock);
  checkChannelOnce();
  if (channelGone.load()) return StatusExchange::kNoBackChannel;
  if (!(age == AnswerAge::kFresh ? discardStale() : readSome(0))) {
    loseChannel();
    return StatusExchange::kNoBackChannel;
  }
  if (!sendToPrinter(kCmdFilterStatusQuery, sizeof kCmdFilterStatusQuery))
    return StatusExchange::kOutputFailed;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (takeAnswer(answer)) return StatusExchange::kAnswer;
    if (jobCanceled() || (abandon && abandon->load())) return StatusExchange::kAbandoned;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return StatusExchange::kTimeout;
    if (!readSome(static_cast<int>(std::min<long>(left.count(), kPollSliceMs)))) {
      loseChannel();
      return StatusExchange::kNoBackChannel;
    }
  }
}

bool printerHasAnswered() { return answered.load(); }

bool backChannelGone() { return channelGone.load(); }

void forgetBackChannelState() {
  std::lock_guard<std::mutex> hold(exchangeLock);
  channelChecked = false;
  channelGone.store(false);
  answered.store(false);
  pending.clear();
}
