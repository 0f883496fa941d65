#include "filter/back_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/printer_io.h"
#include "printer/commands.h"
#include "printer/status_reader.h"

namespace {

constexpr int kBackChannelFd = 3;
// Longest single wait, so that a cancel or an abandon is seen promptly.
constexpr int kPollSliceMs = 20;
std::mutex exchangeLock;      // held for one exchange; its holder alone reads fd 3
StatusAnswerFramer pending;   // bytes read but not yet taken as an answer
bool channelChecked = false;  // guarded by exchangeLock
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
  pending.add(chunk, static_cast<size_t>(n));
  return true;
}

// Moves the first complete answer in `pending` into `answer`, after
// dropping any bytes that cannot start one.
bool takeAnswer(unsigned char answer[kStatusAnswerSize]) {
  size_t dropped = 0;
  const bool complete = pending.next(answer, &dropped);
  if (dropped > 0) jobMessage("DEBUG: Back channel -- dropped %zu unexpected bytes.\n", dropped);
  return complete;
}

// Discards late answers of earlier queries. Returns false when the channel
// is closed.
bool discardStale() {
  for (int round = 0; round < 64; ++round) {
    const size_t before = pending.buffered();
    if (!readSome(0)) return false;
    if (pending.buffered() == before) break;
  }
  if (pending.buffered() > 0) jobMessage("DEBUG: Back channel -- discarded %zu late bytes.\n", pending.buffered());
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

StatusExchange queryPrinterStatusAnswer(int timeoutMs, unsigned char answer[kStatusAnswerSize], AnswerAge age,
                                        const std::atomic<bool>* abandon) {
  std::lock_guard<std::mutex> hold(exchangeLock);
  checkChannelOnce();
  if (channelGone.load()) return StatusExchange::kNoBackChannel;
  if (!(age == AnswerAge::kFresh ? discardStale() : readSome(0))) {
    loseChannel();
    return StatusExchange::kNoBackChannel;
  }
  if (!sendToPrinter(kCmdFilterStatusQuery, sizeof kCmdFilterStatusQuery)) return StatusExchange::kOutputFailed;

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

namespace {

// How long after the third answer byte the channel is watched for more.
constexpr int kStrayByteWatchMs = 30;

enum class DleReading { kAnswers, kAmbiguous, kNone, kGone, kAbandoned };

// One DLE EOT exchange; called with exchangeLock held.
DleReading readDleEotOnce(int timeoutMs, unsigned char answers[kDleEotQueryCount], const std::atomic<bool>* abandon,
                          StatusExchange* failure) {
  if (!discardStale()) return DleReading::kGone;
  if (!sendToPrinter(kDleEotQueryBytes, sizeof kDleEotQueryBytes)) {
    *failure = StatusExchange::kOutputFailed;
    return DleReading::kNone;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<unsigned char> got;
  size_t dropped = 0;
  bool watched = false;
  for (;;) {
    std::vector<unsigned char> raw;
    pending.takeAll(raw);
    for (unsigned char b : raw) {
      if (looksLikeDleEotAnswer(b))
        got.push_back(b);
      else
        ++dropped;
    }
    if (dropped > 0) {
      jobMessage("DEBUG: Back channel -- dropped %zu unexpected bytes.\n", dropped);
      dropped = 0;
    }
    if (got.size() > kDleEotQueryCount) {
      jobMessage("DEBUG: Back channel -- %zu answers to %d queries.\n", got.size(), kDleEotQueryCount);
      return DleReading::kAmbiguous;
    }
    if (got.size() == kDleEotQueryCount && watched) {
      std::copy(got.begin(), got.end(), answers);
      return DleReading::kAnswers;
    }
    if (jobCanceled() || (abandon && abandon->load())) return DleReading::kAbandoned;
    int wait;
    if (got.size() == kDleEotQueryCount) {
      wait = kStrayByteWatchMs;  // a moment more for bytes nobody asked for
      watched = true;
    } else {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return DleReading::kNone;
      wait = static_cast<int>(std::min<long>(left.count(), kPollSliceMs));
    }
    if (!readSome(wait)) return DleReading::kGone;
  }
}

}  // namespace

StatusExchange queryDleEotStatus(int timeoutMs, unsigned char answers[kDleEotQueryCount],
                                 const std::atomic<bool>* abandon) {
  std::lock_guard<std::mutex> hold(exchangeLock);
  checkChannelOnce();
  if (channelGone.load()) return StatusExchange::kNoBackChannel;
  for (int attempt = 0; attempt < 2; ++attempt) {
    StatusExchange failure = StatusExchange::kTimeout;
    switch (readDleEotOnce(timeoutMs, answers, abandon, &failure)) {
      case DleReading::kAnswers: return StatusExchange::kAnswer;
      case DleReading::kAmbiguous: continue;
      case DleReading::kNone: return failure;
      case DleReading::kGone: loseChannel(); return StatusExchange::kNoBackChannel;
      case DleReading::kAbandoned: return StatusExchange::kAbandoned;
    }
  }
  return StatusExchange::kTimeout;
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
