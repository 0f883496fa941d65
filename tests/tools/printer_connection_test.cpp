// The simulated printer on a TCP connection, as a network printer.
#include "printer_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

TEST(PrinterConnection, AnswersQueriesOnTheSameConnectionAndKeepsTheStream) {
  int port = 0;
  const int listener = listenOnLoopback(0, &port);
  ASSERT_GE(listener, 0);
  PrinterStatusModel model;
  ASSERT_TRUE(parseStatusPlan("paper-out:1,normal", &model));
  PrinterStream stream;
  std::thread printer([&] {
    const int fd = accept(listener, nullptr, nullptr);
    servePrinterConnection(fd, stream, model);
    close(fd);
  });

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const unsigned char job[] = {0x1B, 0x40, 0x16, 0x04, 0x04};
  const unsigned char query[] = {0x16, 0x04, 0x04};
  std::vector<unsigned char> answers(10);
  ASSERT_EQ(write(client, job, sizeof job), static_cast<ssize_t>(sizeof job));
  ASSERT_EQ(recv(client, answers.data(), 5, MSG_WAITALL), 5);
  ASSERT_EQ(write(client, query, sizeof query), static_cast<ssize_t>(sizeof query));
  ASSERT_EQ(recv(client, answers.data() + 5, 5, MSG_WAITALL), 5);
  close(client);
  printer.join();
  close(listener);

  EXPECT_EQ(answers, (std::vector<unsigned char>{0x10, 0x04, 0x04, 0x00, 0x00, 0x10, 0x04, 0x04, 0x20, 0x00}));
  EXPECT_EQ(commandSummary(stream), "init, status query, status query");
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

}  // namespace
