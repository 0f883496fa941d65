#include "printer_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

int listenOnLoopback(int port, int* boundPort) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  if (boundPort) *boundPort = ntohs(addr.sin_port);
  return fd;
}

bool servePrinterConnection(int fd, PrinterStatusModel& model, PrinterStream& stream) {
  auto answer = [&] {
    const std::vector<unsigned char> bytes = nextStatusAnswer(model);
    if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  };
  unsigned char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    feedPrinterStream(stream, buf, static_cast<size_t>(n), answer);
  }
}

bool savePrinterJob(const std::string& dir, const std::string& name, const PrinterStream& stream) {
  const std::string base = dir + "/" + name;
  FILE* bin = std::fopen((base + ".bin").c_str(), "wb");
  if (!bin) return false;
  const bool binOk = std::fwrite(stream.bytes.data(), 1, stream.bytes.size(), bin) == stream.bytes.size();
  if (std::fclose(bin) != 0 || !binOk) return false;
  FILE* txt = std::fopen((base + ".txt").c_str(), "w");
  if (!txt) return false;
  for (const std::string& c : stream.commands) std::fprintf(txt, "%s\n", c.c_str());
  const std::string rest = unfinishedCommand(stream);
  if (!rest.empty()) std::fprintf(txt, "unfinished: %s\n", rest.c_str());
  if (std::fclose(txt) != 0) return false;
  return stream.rows.empty() || writeBitmapPng(stream, base + ".png");
}

bool parseStatusPlan(const std::string& plan, PrinterStatusModel* model) {
  PrinterStatusModel result;
  if (plan == "silent") {
    result.silent = true;
    *model = result;
    return true;
  }
  std::stringstream items(plan);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t colon = item.find(':');
    const std::string name = item.substr(0, colon);
    int count = 1;
    if (colon != std::string::npos) {
      char* end = nullptr;
      count = static_cast<int>(std::strtol(item.c_str() + colon + 1, &end, 10));
      if (*end != '\0' || count < 1) return false;
    }
    PrinterCondition condition;
    if (name == "normal") condition = PrinterCondition::kNormal;
    else if (name == "cover") condition = PrinterCondition::kCoverOpen;
    else if (name == "paper") condition = PrinterCondition::kOutOfPaper;
    else if (name == "heat") condition = PrinterCondition::kOverheating;
    else if (name == "skew") condition = PrinterCondition::kSkewed;
    else return false;
    result.phases.push_back({statusByteFor(condition), count});
  }
  if (result.phases.empty()) return false;
  *model = result;
  return true;
}
