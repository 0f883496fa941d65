// The wait at a job's end until the printer took every byte, on a loopback
// TCP connection whose "printer" end the test drives.
#include "printer_app/connection_drain.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr unsigned char kLateAnswer[] = {0x10, 0x04, 0x04, 0x00, 0x00};

// A connected loopback pair: `app` writes as the application does, `printer`
// is the printer's end, with a small receive buffer so that bytes stay in
// the application's send queue until the printer reads them.
struct LoopbackPair {
  int app = -1;
  int printer = -1;

  LoopbackPair() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      close(listener);
      return;
    }
    app = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(app, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      printer = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~LoopbackPair() {
    if (app >= 0) close(app);
    if (printer >= 0) close(printer);
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  // Writes from the application's end without blocking until the socket
  // buffers are full or `most` bytes went; returns how many went.
  size_t fillFromApp(size_t most) {
    const int flags = fcntl(app, F_GETFL);
    fcntl(app, F_SETFL, flags | O_NONBLOCK);
    std::vector<unsigned char> block(4096, 0x55);
    size_t sent = 0;
    while (sent < most) {
      const ssize_t n = send(app, block.data(), std::min(block.size(), most - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    fcntl(app, F_SETFL, flags);
    return sent;
  }
};

// Reads the printer's end until the stream ends or fails; the bytes read.
size_t readToEnd(int fd) {
  std::vector<unsigned char> buffer(65536);
  size_t total = 0;
  for (;;) {
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

// Polls `fd` for bytes to read for at most `seconds`.
bool readableWithin(int fd, int seconds) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, seconds * 1000) == 1;
}

// The fault this guards against: an answer the application never read makes
// its close reset the connection, and the kernel throws the unsent bytes
// away. After the wait the close loses nothing, whenever the printer reads.
TEST(ConnectionDrain, EveryByteReachesThePrinterDespiteAnUnreadAnswer) {
  LoopbackPair pair;
  ASSERT_GE(pair.printer, 0);
  ASSERT_EQ(send(pair.printer, kLateAnswer, sizeof kLateAnswer, MSG_NOSIGNAL),
            static_cast<ssize_t>(sizeof kLateAnswer));
  ASSERT_TRUE(readableWithin(pair.app, 30));
  const size_t sent = pair.fillFromApp(size_t{8} << 20);
  ASSERT_GT(unacknowledgedBytes(pair.app), 0) << "the test needs bytes left in the send queue";

  std::atomic<size_t> received{0};
  std::thread printer([&] { received = readToEnd(pair.printer); });
  PrinterSocket socket{pair.app};
  socket.queryWritten(sizeof kLateAnswer);
  TakenWait wait;
  const TakenEnd end = waitUntilTaken(socket, wait);
  close(pair.app);
  pair.app = -1;
  printer.join();

  EXPECT_EQ(end, TakenEnd::kTaken);
  EXPECT_EQ(wait.droppedBytes, sizeof kLateAnswer);
  EXPECT_EQ(socket.owedAnswerBytes, 0u);
  EXPECT_EQ(received.load(), sent);
}

// A printer that takes nothing: the wait goes on, says so once, and ends
// only when told to stop, with the bytes still queued.
TEST(ConnectionDrain, APrinterThatTakesNothingIsWaitedForUntilStopped) {
  LoopbackPair pair;
  ASSERT_GE(pair.printer, 0);
  pair.fillFromApp(size_t{8} << 20);
  PrinterSocket socket{pair.app};
  int stillTold = 0, asked = 0;
  TakenWait wait;
  wait.pollMs = 10;
  wait.stillMs = 0;
  wait.onStill = [&] { ++stillTold; };
  wait.keepWaiting = [&] { return ++asked < 5; };
  EXPECT_EQ(waitUntilTaken(socket, wait), TakenEnd::kStopped);
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(stillTold, 1);
  EXPECT_GT(unacknowledgedBytes(pair.app), 0);
}

// A printer that resets the connection before it took every byte.
TEST(ConnectionDrain, AResetBeforeEveryByteWasTakenIsABrokenConnection) {
  LoopbackPair pair;
  ASSERT_GE(pair.printer, 0);
  pair.fillFromApp(size_t{8} << 20);
  ASSERT_GT(unacknowledgedBytes(pair.app), 0);
  const linger abortive{1, 0};
  ASSERT_EQ(setsockopt(pair.printer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive), 0);
  close(pair.printer);
  pair.printer = -1;
  PrinterSocket socket{pair.app};
  TakenWait wait;
  // Generous: the reset is seen within a poll or two.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  wait.keepWaiting = [&] { return std::chrono::steady_clock::now() < deadline; };
  EXPECT_EQ(waitUntilTaken(socket, wait), TakenEnd::kBroken);
}

// With every byte taken, an answer still owed is waited for (here the
// printer sends it only once the wait for it began) and read; with none
// owed, the wait returns at once without asking.
TEST(ConnectionDrain, AnAnswerStillOwedIsReadBeforeTheEnd) {
  struct Case {
    size_t owed;
    size_t expectDropped;
  };
  for (const Case c : {Case{sizeof kLateAnswer, sizeof kLateAnswer}, Case{0, 0}}) {
    SCOPED_TRACE(c.owed);
    LoopbackPair pair;
    ASSERT_GE(pair.printer, 0);
    PrinterSocket socket{pair.app};
    socket.queryWritten(c.owed);
    bool answered = false;
    TakenWait wait;
    wait.answerGraceMs = 30000;  // generous: the answer comes on the first ask
    wait.keepWaiting = [&] {
      if (!answered)
        answered = send(pair.printer, kLateAnswer, sizeof kLateAnswer, MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(sizeof kLateAnswer);
      return true;
    };
    EXPECT_EQ(waitUntilTaken(socket, wait), TakenEnd::kTaken);
    EXPECT_EQ(wait.droppedBytes, c.expectDropped);
    EXPECT_EQ(socket.owedAnswerBytes, 0u);
    EXPECT_EQ(answered, c.owed > 0);
  }
}

TEST(ConnectionDrain, OnlyAStreamSocketIsWaitedOn) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  LoopbackPair pair;
  ASSERT_GE(pair.printer, 0);
  const struct {
    const char* what;
    int fd;
    bool stream;
  } cases[] = {
      {"none", -1, false},        {"pipe", pipeFds[1], false},    {"file", fileno(file), false},
      {"udp socket", udp, false}, {"tcp socket", pair.app, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isStreamSocket(c.fd), c.stream);
  }
  EXPECT_EQ(unacknowledgedBytes(pipeFds[0]), -1);
  PrinterSocket none;
  TakenWait wait;
  EXPECT_EQ(waitUntilTaken(none, wait), TakenEnd::kTaken);
  close(pipeFds[0]);
  close(pipeFds[1]);
  std::fclose(file);
  close(udp);
}

// Stale bytes go before a new query, without waiting for more.
TEST(ConnectionDrain, DropWaitingBytesTakesWhatIsThereAndDoesNotWait) {
  LoopbackPair pair;
  ASSERT_GE(pair.printer, 0);
  EXPECT_EQ(dropWaitingBytes(pair.app), 0u);
  ASSERT_EQ(send(pair.printer, kLateAnswer, sizeof kLateAnswer, MSG_NOSIGNAL),
            static_cast<ssize_t>(sizeof kLateAnswer));
  size_t dropped = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (dropped < sizeof kLateAnswer && std::chrono::steady_clock::now() < deadline)
    if (readableWithin(pair.app, 1)) dropped += dropWaitingBytes(pair.app);
  EXPECT_EQ(dropped, sizeof kLateAnswer);
  EXPECT_EQ(dropWaitingBytes(pair.app), 0u);
}

}  // namespace
