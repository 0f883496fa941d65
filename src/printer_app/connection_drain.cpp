#include "printer_app/connection_drain.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// What one non-blocking read of everything waiting found.
struct Waiting {
  size_t bytes = 0;
  bool ended = false;   // the peer ended its stream (no more will come)
  bool failed = false;  // a read error: the connection is reset or broken
};

Waiting readWaiting(int fd) {
  Waiting found;
  unsigned char buffer[4096];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      found.bytes += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      found.ended = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      found.failed = true;
    }
    return found;
  }
}

// A connection the kernel gave up: a pending socket error, or a TCP socket
// closed under us (a reset empties the send queue, so an empty queue alone
// proves nothing).
bool connectionFailed(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) return true;
  tcp_info info{};
  size = sizeof info;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

int msSince(Clock::time_point from) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

// Waits up to `ms` for bytes to read on `fd` (just the time, once the peer
// ended its stream: a closed stream is always "readable").
void waitForBytes(int fd, bool ended, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (ended)
    poll(nullptr, 0, ms);
  else
    poll(&p, 1, ms);
}

}  // namespace

bool isStreamSocket(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

size_t dropWaitingBytes(int fd) { return fd < 0 ? 0 : readWaiting(fd).bytes; }

long unacknowledgedBytes(int fd) {
  int queued = 0;
  if (fd < 0 || ioctl(fd, SIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

TakenEnd waitUntilTaken(PrinterSocket& socket, TakenWait& wait) {
  const int fd = socket.fd;
  if (fd < 0) return TakenEnd::kTaken;
  const int pollMs = wait.pollMs > 0 ? wait.pollMs : 100;
  bool ended = false;
  const auto drop = [&]() -> bool {
    if (ended) return true;
    const Waiting found = readWaiting(fd);
    wait.droppedBytes += found.bytes;
    socket.answerBytesRead(found.bytes);
    ended = found.ended;
    return !found.failed;
  };

  long last = -1;
  auto stillSince = Clock::now();
  bool toldStill = false;
  // The queue is looked at after 1 ms, then twice as long each time up to
  // pollMs: the last bytes of a job (its cut) are most often acknowledged
  // within a few milliseconds, with the printer already idle.
  int step = 1;
  for (;;) {
    const long queued = unacknowledgedBytes(fd);
    if (!drop() || connectionFailed(fd)) return TakenEnd::kBroken;
    // A socket that cannot tell its queue is left as it was before.
    if (queued <= 0) break;
    if (queued != last) {
      last = queued;
      stillSince = Clock::now();
    } else if (!toldStill && msSince(stillSince) >= wait.stillMs) {
      toldStill = true;
      if (wait.onStill) wait.onStill();
    }
    if (wait.keepWaiting && !wait.keepWaiting()) return TakenEnd::kStopped;
    waitForBytes(fd, ended, step);
    step = step * 2 < pollMs ? step * 2 : pollMs;
  }

  // Every byte is the printer's: the answers still owed may come a little later.
  const auto graceFrom = Clock::now();
  while (socket.owedAnswerBytes > 0 && !ended && msSince(graceFrom) < wait.answerGraceMs) {
    if (wait.keepWaiting && !wait.keepWaiting()) break;
    const int left = wait.answerGraceMs - msSince(graceFrom);
    waitForBytes(fd, ended, left < pollMs ? left : pollMs);
    if (!drop()) break;
  }
  drop();
  return TakenEnd::kTaken;
}
