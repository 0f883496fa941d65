// The back-channel reader and the per-copy handshake, in process: standard
// output and file descriptor 3 are swapped for a pipe and a socket pair
// served by a simulated printer thread.
#include "filter/back_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "filter/copy_handshake.h"
#include "filter/filter_timing.h"
#include "filter/printer_io.h"
#include "printer/commands.h"
#include "printer_status_model.h"
#include "printer_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

class BackChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keep descriptor 3 taken, so that the new pipe and sockets land above it.
    savedFd3_ = fcntl(3, F_GETFD) >= 0 ? dup(3) : -1;
    if (savedFd3_ < 0) {
      const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (devNull != 3) dup2(devNull, 3), close(devNull);
    }
    int out[2], back[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, back), 0);
    std::fflush(stdout);
    savedStdout_ = dup(1);
    dup2(out[1], 1);
    close(out[1]);
    dup2(back[1], 3);
    close(back[1]);
    outRead_ = out[0];
    printerEnd_ = back[0];
    forgetBackChannelState();
    filterTiming = FilterTiming{10, 100, 600, 100, 3, 10};
    printer_ = std::thread([this] { servePrinter(); });
  }

  void TearDown() override {
    std::fflush(stdout);
    dup2(savedStdout_, 1);  // closes the pipe's write end: the printer sees the end
    close(savedStdout_);
    if (savedFd3_ >= 0) {
      dup2(savedFd3_, 3);
      close(savedFd3_);
    } else {
      close(3);
    }
    printer_.join();
    close(outRead_);
    if (printerEnd_ >= 0) close(printerEnd_);
    forgetBackChannelState();
  }

  // Reads the filter side's output and answers each status query.
  void servePrinter() {
    unsigned char buf[4096];
    for (;;) {
      const ssize_t n = read(outRead_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> hold(lock_);
      feedPrinterStream(stream_, buf, static_cast<size_t>(n), [this] {
        const Bytes answer = nextStatusAnswer(model_);
        if (!answer.empty()) send(printerEnd_, answer.data(), answer.size(), MSG_NOSIGNAL);
      });
    }
  }

  void setPrinter(const PrinterStatusModel& model) {
    std::lock_guard<std::mutex> hold(lock_);
    model_ = model;
  }
  int queries() {
    std::lock_guard<std::mutex> hold(lock_);
    return stream_.statusQueries;
  }

  // The status queries sent so far, once the printer thread has read every
  // byte written before this call: a marker (ESC @) is sent after them and
  // awaited, with a generous deadline.
  int queriesSentSoFar() {
    auto inits = [this] {
      std::lock_guard<std::mutex> hold(lock_);
      return std::count(stream_.commands.begin(), stream_.commands.end(), std::string("init"));
    };
    const auto before = inits();
    EXPECT_TRUE(sendToPrinter(kCmdInitialize, sizeof kCmdInitialize));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (inits() == before) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the simulated printer never read the marker";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return queries();
  }
  void sendFromPrinter(const Bytes& bytes) { send(printerEnd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  int savedStdout_ = -1, savedFd3_ = -1, outRead_ = -1, printerEnd_ = -1;
  std::thread printer_;
  std::mutex lock_;  // guards stream_ and model_
  PrinterStream stream_;
  PrinterStatusModel model_;
};

Bytes answerOf(const unsigned char a[kStatusAnswerSize]) { return Bytes(a, a + kStatusAnswerSize); }

TEST_F(BackChannelTest, FreshExchangeSkipsALateAnswerWaiting) {
  // A late answer: cover open. It is in the socket once send returns.
  sendFromPrinter({0x10, 0x04, 0x04, 0x24, 0x00});
  unsigned char a[kStatusAnswerSize] = {};
  ASSERT_EQ(queryPrinterStatusAnswer(500, a, AnswerAge::kFresh), StatusExchange::kAnswer);
  EXPECT_EQ(answerOf(a), (Bytes{0x10, 0x04, 0x04, 0x20, 0x00}));
}

TEST_F(BackChannelTest, PollingExchangeTakesTheLateAnswerFirst) {
  sendFromPrinter({0x10, 0x04, 0x04, 0x24, 0x00});
  unsigned char a[kStatusAnswerSize] = {};
  ASSERT_EQ(queryPrinterStatusAnswer(500, a, AnswerAge::kAnyPending), StatusExchange::kAnswer);
  EXPECT_EQ(answerOf(a), (Bytes{0x10, 0x04, 0x04, 0x24, 0x00}));
  ASSERT_EQ(queryPrinterStatusAnswer(500, a, AnswerAge::kAnyPending), StatusExchange::kAnswer);
  EXPECT_EQ(answerOf(a), (Bytes{0x10, 0x04, 0x04, 0x20, 0x00}));
}

TEST_F(BackChannelTest, TwoThreadsEachGetTheirOwnAnswer) {
  PrinterStatusModel counting;
  // Every answer differs, so a mix-up would show: status bytes 1, 2, 3, ...
  for (int i = 1; i <= 40; ++i) counting.phases.push_back({static_cast<unsigned char>(0x20 | (i & 0x0F)), 1});
  setPrinter(counting);
  std::atomic<int> answered{0};
  auto asker = [&] {
    for (int i = 0; i < 10; ++i) {
      unsigned char a[kStatusAnswerSize] = {};
      if (queryPrinterStatusAnswer(1000, a, AnswerAge::kFresh) == StatusExchange::kAnswer && a[0] == 0x10) ++answered;
    }
  };
  std::thread other(asker);
  asker();
  other.join();
  EXPECT_EQ(answered.load(), 20);
  EXPECT_EQ(queries(), 20);
}

TEST_F(BackChannelTest, SilentPrinterTimesOut) {
  PrinterStatusModel silent;
  silent.silent = true;
  setPrinter(silent);
  unsigned char a[kStatusAnswerSize] = {1, 2, 3, 4, 5};
  EXPECT_EQ(queryPrinterStatusAnswer(50, a, AnswerAge::kFresh), StatusExchange::kTimeout);
  EXPECT_EQ(answerOf(a), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_FALSE(printerHasAnswered());
}

TEST_F(BackChannelTest, CopyHandshakeAsksAgainThenGivesUp) {
  PrinterStatusModel silent;
  silent.silent = true;
  setPrinter(silent);
  unsigned char a[kStatusAnswerSize] = {};
  EXPECT_EQ(awaitCopyStatus(0, a), CopyHandshake::kGaveUp);
  EXPECT_EQ(queriesSentSoFar(), 3);
}

TEST_F(BackChannelTest, CopyHandshakeGetsTheAnswer) {
  unsigned char a[kStatusAnswerSize] = {};
  EXPECT_EQ(awaitCopyStatus(0, a), CopyHandshake::kAnswered);
  EXPECT_EQ(answerOf(a), (Bytes{0x10, 0x04, 0x04, 0x20, 0x00}));
}

TEST_F(BackChannelTest, ClosedChannelIsNoticedAndRemembered) {
  shutdown(printerEnd_, SHUT_WR);
  unsigned char a[kStatusAnswerSize] = {};
  EXPECT_EQ(queryPrinterStatusAnswer(500, a, AnswerAge::kAnyPending), StatusExchange::kNoBackChannel);
  EXPECT_TRUE(backChannelGone());
  const int before = queriesSentSoFar();
  EXPECT_EQ(awaitCopyStatus(0, a), CopyHandshake::kNoBackChannel);
  EXPECT_EQ(queriesSentSoFar(), before);  // nothing more is asked
}

}  // namespace
