// printer_simulator: a network receipt printer on 127.0.0.1 for end-to-end
// tests, or a renderer of a saved printer byte stream.
//
//   printer_simulator --listen PORT --out DIR [--state-file FILE] [--port-file FILE]
//       Accepts one connection at a time (AppSocket, as the CUPS socket
//       backend speaks it), answers every status query 16 04 04 on the same
//       connection, and at the end of each stream writes DIR/job-N.bin (the
//       bytes), DIR/job-N.txt (the commands, one per line), DIR/job-N.png
//       and DIR/job-N.pbm (what printed), then DIR/job-N.done, which holds
//       the byte count and the times of the first and the last byte (Unix
//       seconds). --read-delay-ms MS pauses after every read, as a slow
//       printer does. The answer's condition is read
//       from FILE at each query: "normal", "cover-open", "paper-out",
//       "overheat" or "skewed" ("normal" when FILE is missing). PORT 0 picks
//       a free port, written to FILE of --port-file. Ends on SIGTERM/SIGINT.
//
//   printer_simulator --render STREAM --out DIR
//       Parses a saved stream and writes DIR/job-1.{txt,png} the same way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/time.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "printer_status_model.h"
#include "printer_stream.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

double now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

struct Connection {
  PrinterStream stream;
  double firstByte = 0, lastByte = 0;
};

// The printed bitmap as a binary PBM (1 = dot), rows padded to widthBytes.
std::string pbmOf(const PrinterStream& stream) {
  std::string out = "P4\n" + std::to_string(stream.widthBytes * 8) + " " + std::to_string(stream.rows.size()) + "\n";
  for (const auto& row : stream.rows) {
    std::string r(stream.widthBytes, '\0');
    for (size_t i = 0; i < row.size() && i < r.size(); ++i) r[i] = static_cast<char>(row[i]);
    out += r;
  }
  return out;
}

void onStop(int) { stopRequested = 1; }

PrinterCondition conditionFromFile(const std::string& file) {
  if (file.empty()) return PrinterCondition::kNormal;
  std::ifstream in(file);
  std::string word;
  in >> word;
  if (word == "cover-open") return PrinterCondition::kCoverOpen;
  if (word == "paper-out") return PrinterCondition::kOutOfPaper;
  if (word == "overheat") return PrinterCondition::kOverheating;
  if (word == "skewed") return PrinterCondition::kSkewed;
  return PrinterCondition::kNormal;
}

bool writeFileAtomically(const std::string& path, const std::string& content) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Writes the job's files; the .done marker comes last so a poller sees a
// complete set.
void saveJob(const Connection& c, const std::string& dir, int job) {
  const PrinterStream& stream = c.stream;
  const std::string base = dir + "/job-" + std::to_string(job);
  writeFileAtomically(base + ".bin", std::string(stream.bytes.begin(), stream.bytes.end()));
  std::string text;
  for (const std::string& c : stream.commands) text += c + "\n";
  const std::string unfinished = unfinishedCommand(stream);
  if (!unfinished.empty()) text += "unfinished " + unfinished + "\n";
  writeFileAtomically(base + ".txt", text);
  const std::string png = base + ".png";
  if (writeBitmapPng(stream, png + ".tmp")) std::rename((png + ".tmp").c_str(), png.c_str());
  writeFileAtomically(base + ".pbm", pbmOf(stream));
  char times[128];
  std::snprintf(times, sizeof times, "%zu %.6f %.6f\n", stream.bytes.size(), c.firstByte, c.lastByte);
  writeFileAtomically(base + ".done", times);
  std::fprintf(stderr, "printer_simulator: job %d: %zu bytes, %zu commands%s\n", job, stream.bytes.size(),
               stream.commands.size(), unfinished.empty() ? "" : ", ends inside a command");
}

bool sendAll(int fd, const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void serveConnection(int fd, const std::string& stateFile, int readDelayMs, Connection& c) {
  PrinterStream& stream = c.stream;
  unsigned char buf[65536];
  while (!stopRequested) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 200);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    c.lastByte = now();
    if (c.firstByte == 0) c.firstByte = c.lastByte;
    feedPrinterStream(stream, buf, static_cast<size_t>(n), [&] {
      PrinterStatusModel model = steadyPrinter(conditionFromFile(stateFile));
      sendAll(fd, nextStatusAnswer(model));
    });
    if (readDelayMs > 0) usleep(static_cast<useconds_t>(readDelayMs) * 1000);
  }
}

int listenOn(int port, const std::string& portFile) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (!portFile.empty()) writeFileAtomically(portFile, std::to_string(ntohs(addr.sin_port)) + "\n");
  return fd;
}

int usage() {
  std::fprintf(stderr,
               "usage: printer_simulator --listen PORT --out DIR [--state-file FILE] [--port-file FILE]\n"
               "                         [--read-delay-ms MS]\n"
               "       printer_simulator --render STREAM --out DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, stateFile, portFile, render;
  int port = -1, readDelayMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], value = argv[i + 1];
    if (opt == "--listen") port = std::atoi(value.c_str());
    else if (opt == "--out") out = value;
    else if (opt == "--state-file") stateFile = value;
    else if (opt == "--port-file") portFile = value;
    else if (opt == "--render") render = value;
    else if (opt == "--read-delay-ms") readDelayMs = std::atoi(value.c_str());
    else return usage();
  }
  if (out.empty() || (port < 0 && render.empty())) return usage();
  if (mkdir(out.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "printer_simulator: Unable to create %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }

  if (!render.empty()) {
    std::ifstream in(render, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "printer_simulator: Unable to open %s\n", render.c_str());
      return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    Connection c;
    c.stream = parsePrinterStream(bytes);
    saveJob(c, out, 1);
    return 0;
  }

  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  int listener = listenOn(port, portFile);
  if (listener < 0) {
    std::fprintf(stderr, "printer_simulator: Unable to listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    return 1;
  }
  int job = 0;
  while (!stopRequested) {
    pollfd p{listener, POLLIN, 0};
    int r = poll(&p, 1, 200);
    if (r <= 0) continue;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Connection c;
    serveConnection(fd, stateFile, readDelayMs, c);
    close(fd);
    saveJob(c, out, ++job);
  }
  close(listener);
  return 0;
}
