// The simulated printer on a TCP connection, as a network printer.
#include "printer_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// A client socket connected to the printer on 127.0.0.1:`port`; -1 when it
// cannot connect.
int connectToPrinter(int port) {
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return client;
  close(client);
  return -1;
}

// A client connected to a printer served on another thread.
struct ServedPrinter {
  int listener = -1;
  int client = -1;
  PrinterStream stream;
  ConnectionTiming timing;
  ConnectionFault fault;
  std::thread printer;

  explicit ServedPrinter(ConnectionFault f) : fault(f) {
    int port = 0;
    listener = listenOnLoopback(0, &port);
    printer = std::thread([this] {
      const int fd = accept(listener, nullptr, nullptr);
      servePrinterConnection(
          fd, stream, [] { return std::vector<unsigned char>{}; }, {}, 0, &timing, &fault);
      close(fd);
    });
    client = connectToPrinter(port);
    connected = client >= 0;
  }
  ~ServedPrinter() {
    if (client >= 0) close(client);
    if (printer.joinable()) printer.join();
    close(listener);
  }
  // Writes `bytes` bytes of 0x00 (a stream of NULs parses as nothing);
  // the errno of the first failed send, 0 when all went.
  int sendZeros(size_t bytes) {
    std::vector<unsigned char> zeros(4096, 0);
    size_t sent = 0;
    while (sent < bytes) {
      const ssize_t n = send(client, zeros.data(), std::min(zeros.size(), bytes - sent), MSG_NOSIGNAL);
      if (n < 0) return errno;
      sent += static_cast<size_t>(n);
    }
    return 0;
  }
  bool connected = false;
};

// Each answer leaves on the query's connection, its delay (none, or that
// of a printer that answers late) after its query was read.
TEST(PrinterConnection, AnswersQueriesOnTheSameConnectionAndKeepsTheStream) {
  for (const int delayMs : {0, 300}) {
    SCOPED_TRACE(delayMs);
    int port = 0;
    const int listener = listenOnLoopback(0, &port);
    ASSERT_GE(listener, 0);
    PrinterStatusModel model;
    ASSERT_TRUE(parseStatusPlan("paper-out:1,normal", &model));
    PrinterStream stream;
    ConnectionFault fault;
    fault.answerDelayMs = delayMs;
    std::thread printer([&] {
      const int fd = accept(listener, nullptr, nullptr);
      servePrinterConnection(
          fd, stream, [&] { return nextStatusAnswer(model); }, {}, 0, nullptr, &fault);
      close(fd);
    });

    const int client = connectToPrinter(port);
    ASSERT_GE(client, 0);
    const timeval generous{30, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &generous, sizeof generous);
    const unsigned char job[] = {0x1B, 0x40, 0x16, 0x04, 0x04};
    const unsigned char query[] = {0x16, 0x04, 0x04};
    std::vector<unsigned char> answers(10);
    double shortestWait = 1e9;
    for (const auto& [bytes, size, into] : {std::tuple{job, sizeof job, 0}, std::tuple{query, sizeof query, 5}}) {
      const auto sent = std::chrono::steady_clock::now();
      ASSERT_EQ(write(client, bytes, size), static_cast<ssize_t>(size));
      ASSERT_EQ(recv(client, answers.data() + into, 5, MSG_WAITALL), 5);
      shortestWait =
          std::min(shortestWait, std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
    }
    close(client);
    printer.join();
    close(listener);

    EXPECT_EQ(answers, (std::vector<unsigned char>{0x10, 0x04, 0x04, 0x00, 0x00, 0x10, 0x04, 0x04, 0x20, 0x00}));
    EXPECT_EQ(commandSummary(stream), "init, status query, status query");
    EXPECT_GE(shortestWait, delayMs / 1000.0);
  }
}

TEST(PrinterConnection, StatusPlans) {
  PrinterStatusModel m;
  EXPECT_TRUE(parseStatusPlan("cover-open:2,overheat:1,skewed", &m));
  ASSERT_EQ(m.phases.size(), 3u);
  EXPECT_EQ(m.phases[0].statusByte, 0x24);
  EXPECT_EQ(m.phases[0].answers, 2);
  EXPECT_EQ(m.phases[2].statusByte, 0xA0);
  EXPECT_TRUE(parseStatusPlan("silent", &m));
  EXPECT_TRUE(m.silent);
  EXPECT_FALSE(parseStatusPlan("jammed", &m));
  EXPECT_FALSE(parseStatusPlan("paper-out:0", &m));
  EXPECT_FALSE(parseStatusPlan("", &m));
}

TEST(PrinterConnection, ResetAfterBytesTakesExactlyThatManyAndResetsTheSender) {
  ConnectionFault fault;
  fault.resetAfterBytes = 16384;
  ServedPrinter p(fault);
  ASSERT_TRUE(p.connected);
  // Far more than the socket buffers hold: the sender must see the reset.
  const int error = p.sendZeros(size_t{64} << 20);
  p.printer.join();
  EXPECT_TRUE(error == ECONNRESET || error == EPIPE) << "send ended with errno " << error;
  EXPECT_TRUE(p.fault.wasReset);
  EXPECT_EQ(p.stream.bytes.size(), 16384u);
}

TEST(PrinterConnection, StallStopsReadingAtItsByteCountThenReadsTheRest) {
  ConnectionFault fault;
  fault.stallAfterBytes = 1000;
  fault.stallMs = 300;
  ServedPrinter p(fault);
  ASSERT_TRUE(p.connected);
  ASSERT_EQ(p.sendZeros(1000), 0);
  ASSERT_EQ(p.sendZeros(5000), 0);
  shutdown(p.client, SHUT_WR);
  p.printer.join();
  EXPECT_FALSE(p.fault.wasReset);
  EXPECT_EQ(p.stream.bytes.size(), 6000u);
  ASSERT_GT(p.fault.stalledAt, 0);
  // The bytes after the 1000th were read only after the pause.
  EXPECT_GE(p.timing.lastByte - p.fault.stalledAt, 0.29);
}

TEST(PrinterConnection, NoFaultBelowItsByteCount) {
  ConnectionFault fault;
  fault.resetAfterBytes = 10000;
  ServedPrinter p(fault);
  ASSERT_TRUE(p.connected);
  ASSERT_EQ(p.sendZeros(9999), 0);
  shutdown(p.client, SHUT_WR);
  p.printer.join();
  EXPECT_FALSE(p.fault.wasReset);
  EXPECT_EQ(p.stream.bytes.size(), 9999u);
}

}  // namespace

// A paced printer never prints faster than its rate, and after running dry
// it does not catch up: the idle time is counted; a reader that came late
// while bytes were waiting neither counts idle nor slows the printer.
TEST(PrintPace, IdleTimeIsLostNotMadeUp) {
  struct Read {
    size_t bytes;
    double at;
    bool ranDry;
    double printedBy;  // expected
  };
  struct Case {
    const char* name;
    std::vector<Read> reads;
    double idle;
    int gaps;
    double longest;
  };
  const Case cases[] = {
      {"bytes waiting all along", {{100, 5.0, true, 5.1}, {100, 5.1, false, 5.2}, {100, 5.2, false, 5.3}}, 0, 0, 0},
      {"reader late, bytes waiting", {{100, 0, false, 0.1}, {100, 0.13, false, 0.2}, {100, 0.25, false, 0.3}}, 0, 0, 0},
      {"dry for less than counts", {{100, 0, true, 0.1}, {100, 0.1015, true, 0.2}}, 0, 0, 0},
      {"runs dry twice",
       {{100, 0, true, 0.1}, {100, 0.4, true, 0.5}, {200, 0.5, false, 0.7}, {100, 0.8, true, 0.9}},
       0.4,
       2,
       0.3},
  };
  for (const Case& c : cases) {
    PrintPace pace(1000);
    for (const Read& r : c.reads)
      EXPECT_NEAR(pace.take(r.bytes, r.at, r.ranDry), r.printedBy, 1e-9) << c.name << " at " << r.at;
    ConnectionTiming timing;
    pace.report(&timing);
    EXPECT_TRUE(timing.paced) << c.name;
    EXPECT_NEAR(timing.idleSeconds, c.idle, 1e-9) << c.name;
    EXPECT_EQ(timing.idleGaps, c.gaps) << c.name;
    EXPECT_NEAR(timing.longestGap, c.longest, 1e-9) << c.name;
  }
}
