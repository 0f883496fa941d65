/*
 * Plays the printer's end of a TCP connection and stores what it received. The caller opens the
 * listening socket, accepts a connection itself and hands it to servePrinterConnection, a loop on
 * one thread that polls, reads and feeds the bytes to the stream parser. The parser's callbacks
 * produce the answers, which go out at once or wait in a queue until due. Fault, timing and byte
 * rate are optional and act inside that same loop. Once it returns, savePrinterJob turns the
 * collected stream into files.
 */
#include "printer_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// send may take just part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL makes a
// closed peer an error return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The temporary file sits beside its target, so the rename stays within one file system. The inner
// block ends before the rename so that the stream is flushed and closed by then.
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

// True when bytes[from..] hold 1D 76 30, the start of a raster picture.
bool hasRasterPrefix(const std::vector<unsigned char>& bytes, size_t from) {
  // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
  for (size_t i = from; i + 2 < bytes.size(); ++i)
    if (bytes[i] == 0x1D && bytes[i + 1] == 0x76 && bytes[i + 2] == 0x30) return true;
  return false;
}

// Wall-clock time, for the recorded timestamps. Pacing and answer delays use steady_clock, which
// clock changes do not move.
double secondsNow() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// The printed bitmap as a binary PBM, rows padded to widthBytes.
std::string pbmOf(const PrinterStream& stream) {
  std::string out = "P4\n" + std::to_string(stream.widthBytes * 8) + " " + std::to_string(stream.rows.size()) + "\n";
  for (const auto& row : stream.rows) {
    std::string r(stream.widthBytes, '\0');
    // Short rows are filled up with zero bits, white in a PBM, and longer ones are cut, so every
    // row matches the width in the header.
    for (size_t i = 0; i < row.size() && i < r.size(); ++i) r[i] = static_cast<char>(row[i]);
    out += r;
  }
  return out;
}

}  // namespace

int listenOnLoopback(int port, int* boundPort, int receiveBuffer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Set before listen because accepted sockets inherit it and TCP settles its window scaling
  // during the handshake.
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // close may overwrite errno, which the caller reads to learn the reason.
    const int reason = errno;
    close(fd);
    errno = reason;
    return -1;
  }
  if (boundPort) *boundPort = ntohs(addr.sin_port);
  return fd;
}

bool resetOnClose(int fd) {
  const linger abortive{1, 0};
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0;
}

bool servePrinterConnection(int fd, PrinterStream& stream,
                            const std::function<std::vector<unsigned char>()>& answerQuery,
                            const std::function<bool()>& stop, int readDelayMs, ConnectionTiming* timing,
                            ConnectionFault* fault, const std::function<std::vector<unsigned char>(int)>& answerDleEot,
                            long bytesPerSecond) {
  unsigned char buf[65536];
  // At a byte rate: reads of a hundredth of a second's bytes, each once the
  // bytes before it would have printed.
  const size_t chunk =
      bytesPerSecond > 0 ? std::clamp<size_t>(static_cast<size_t>(bytesPerSecond) / 100, 1, sizeof buf) : sizeof buf;
  // Built even without a rate; take() divides by the rate, so it is called only when
  // bytesPerSecond is above 0.
  PrintPace pace(bytesPerSecond);
  // Answers to send later (fault->answerDelayMs), by the time they are due.
  struct LateAnswer {
    std::chrono::steady_clock::time_point due;
    std::vector<unsigned char> bytes;
  };
  // The delay is the same for the whole connection, so the queue is in order of due time and
  // looking at the front is enough.
  std::deque<LateAnswer> late;
  const int answerDelayMs = fault ? fault->answerDelayMs : 0;
  const auto answer = [&](std::vector<unsigned char> bytes) {
    if (bytes.empty()) return;
    if (answerDelayMs <= 0) {
      sendAll(fd, bytes);
      return;
    }
    late.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(answerDelayMs), std::move(bytes)});
  };
  const auto sendDue = [&] {
    while (!late.empty() && late.front().due <= std::chrono::steady_clock::now()) {
      sendAll(fd, late.front().bytes);
      late.pop_front();
    }
  };
  // How long a wait for bytes may last: 200 ms, or until the next answer is due.
  const auto waitMs = [&] {
    if (late.empty()) return 200;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(late.front().due - std::chrono::steady_clock::now())
            .count();
    // An overdue answer gives 0, so poll returns at once. The cap of 200 keeps stop() being asked
    // while the peer is quiet.
    return static_cast<int>(std::clamp<long long>(left, 0, 200));
  };
  bool ranDry = false;  // the reader found no byte waiting since its last read
  const auto paceStart = std::chrono::steady_clock::now();
  const auto sinceStart = [&paceStart] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - paceStart).count();
  };
  while (!(stop && stop())) {
    sendDue();
    // The most this pass may read. At 50000 bytes a second it starts at 500; rates below 100 would
    // divide to 0 and are raised to 1.
    size_t room = chunk;
    if (fault) {
      // With resetAfterBytes = 1000 and 900 bytes received, room shrinks to 100, so the next pass
      // finds exactly 1000 and resets. The reset is tested before the stall and counts as a normal
      // end, not a read error.
      const size_t have = stream.bytes.size();
      if (fault->resetAfterBytes > 0 && have >= fault->resetAfterBytes) {
        fault->wasReset = resetOnClose(fd);
        return true;
      }
      // stalledAt doubles as the mark that the stall has happened, which keeps it to once per
      // fault object.
      if (fault->stallMs > 0 && fault->stalledAt == 0 && have >= fault->stallAfterBytes) {
        fault->stalledAt = secondsNow();
        // Sleeps in slices of 50 ms so that stop() can cut it short; a stall of 120 ms therefore
        // lasts three slices, 150 ms.
        for (int slept = 0; slept < fault->stallMs && !(stop && stop()); slept += 50) usleep(50 * 1000);
      }
      // Read no further than the next byte count that changes what happens.
      if (fault->resetAfterBytes > have) room = std::min(room, fault->resetAfterBytes - have);
      if (fault->stallMs > 0 && fault->stalledAt == 0 && fault->stallAfterBytes > have)
        room = std::min(room, fault->stallAfterBytes - have);
    }
    pollfd p{fd, POLLIN, 0};
    // A first poll without waiting tells whether bytes were already there. If not, ranDry stays
    // set through any further empty waits until a read clears it.
    int ready = poll(&p, 1, 0);
    if (ready == 0) {
      ranDry = true;
      ready = poll(&p, 1, waitMs());
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) continue;
    const ssize_t n = recv(fd, buf, room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Starts two bytes back so that a 1D 76 30 split between two reads is found. It must be taken
    // before the parser adds the new bytes.
    const size_t scanFrom = stream.bytes.size() >= 2 ? stream.bytes.size() - 2 : 0;
    if (timing) {
      timing->lastByte = secondsNow();
      if (timing->firstByte == 0) timing->firstByte = timing->lastByte;
    }
    feedPrinterStream(
        stream, buf, static_cast<size_t>(n), [&] { answer(answerQuery()); },
        [&](int query) {
          // Tested first because calling an empty std::function throws.
          if (answerDleEot) answer(answerDleEot(query));
        });
    if (timing && timing->firstPicture == 0 && hasRasterPrefix(stream.bytes, scanFrom))
      timing->firstPicture = timing->lastByte;
    if (readDelayMs > 0) usleep(static_cast<useconds_t>(readDelayMs) * 1000);
    if (bytesPerSecond > 0) {
      const double printed = pace.take(static_cast<size_t>(n), sinceStart(), ranDry);
      // Done after every read, so `timing` is up to date whichever return ends the loop.
      if (timing) pace.report(timing);
      // Sleeps until an absolute time rather than for a duration, so oversleeping once does not
      // add up over the job.
      std::this_thread::sleep_until(paceStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                    std::chrono::duration<double>(printed)));
    }
    ranDry = false;
  }
  return true;
}

// At 1000 bytes a second, 100 bytes at time 0 are printed at 0.1. If 100 more come at 0.5 after
// running dry, 0.4 s counts as idle and they finish at 0.6; without ranDry they finish at 0.2 and
// no idle time is added.
double PrintPace::take(size_t bytes, double now, bool ranDry) {
  if (!started_) {
    started_ = true;
    printedUntil_ = now;
  } else if (ranDry && now - printedUntil_ > kIdleAfter) {
    const double gap = now - printedUntil_;
    idleSeconds_ += gap;
    ++idleGaps_;
    longestGap_ = std::max(longestGap_, gap);
    printedUntil_ = now;
  }
  printedUntil_ += static_cast<double>(bytes) / static_cast<double>(bytesPerSecond_);
  return printedUntil_;
}

void PrintPace::report(ConnectionTiming* timing) const {
  timing->paced = true;
  timing->idleSeconds = idleSeconds_;
  timing->idleGaps = idleGaps_;
  timing->longestGap = longestGap_;
}

bool servePrinterConnection(int fd, PrinterStream& stream, PrinterStatusModel& model) {
  return servePrinterConnection(fd, stream, [&] { return nextStatusAnswer(model); });
}

bool savePrinterJob(const std::string& dir, const std::string& name, const PrinterStream& stream,
                    const ConnectionTiming* timing) {
  const std::string base = dir + "/" + name;
  bool ok = writeFileAtomically(base + ".bin", std::string(stream.bytes.begin(), stream.bytes.end()));
  std::string text;
  for (const std::string& c : stream.commands) text += c + "\n";
  const std::string unfinished = unfinishedCommand(stream);
  if (!unfinished.empty()) text += "unfinished " + unfinished + "\n";
  // The write stands left of `&& ok`, so a failure earlier on does not keep the later files from
  // being tried.
  ok = writeFileAtomically(base + ".txt", text) && ok;
  if (!stream.rows.empty()) {
    const std::string png = base + ".png";
    ok = writeBitmapPng(stream, png + ".tmp") && std::rename((png + ".tmp").c_str(), png.c_str()) == 0 && ok;
  }
  ok = writeFileAtomically(base + ".pbm", pbmOf(stream)) && ok;
  if (timing && timing->paced) {
    char idle[96];
    std::snprintf(idle, sizeof idle, "%.6f %d %.6f\n", timing->idleSeconds, timing->idleGaps, timing->longestGap);
    ok = writeFileAtomically(base + ".idle", idle) && ok;
  }
  std::string done = std::to_string(stream.bytes.size());
  if (timing) {
    char times[96];
    std::snprintf(times, sizeof times, " %.6f %.6f %.6f", timing->firstByte, timing->lastByte, timing->firstPicture);
    done += times;
  }
  return writeFileAtomically(base + ".done", done + "\n") && ok;
}

// Builds the plan in a local model and assigns it on success, so a malformed plan leaves *model as
// it was. "silent" counts only as the whole plan, not as an item of a list.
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
    int count = 1;
    if (colon != std::string::npos) {
      char* end = nullptr;
      count = static_cast<int>(std::strtol(item.c_str() + colon + 1, &end, 10));
      // Refuses trailing characters as in "normal:3x", and also "normal:0" and "normal:", which
      // both parse as 0.
      if (*end != '\0' || count < 1) return false;
    }
    unsigned char statusByte = 0;
    // Without a colon, substr gets npos as its length and takes the whole item.
    const std::string name = item.substr(0, colon);
    if (!statusByteForName(name, &statusByte)) {
      // A condition only the DLE EOT answers report: normal in the five-byte
      // answer.
      if (!knownConditionName(name)) return false;
      statusByte = statusByteFor(PrinterCondition::kNormal);
    }
    // The name is stored beside the byte because a condition mapped to normal above could not be
    // told from the byte alone.
    result.phases.push_back({statusByte, count, name});
  }
  if (result.phases.empty()) return false;
  *model = result;
  return true;
}
