// printer_simulator: a network receipt printer on 127.0.0.1 for end-to-end
// tests, or a renderer of a saved printer byte stream.
//
//   printer_simulator --listen PORT --out DIR [--state-file FILE] [--plan PLAN] [--port-file FILE]
//                     [--read-delay-ms MS] [--state-after-pictures K]
//                     [--refuse-seconds S] [--refuse-until-file FILE]
//                     [--reset-after-bytes N] [--off-after-reset-seconds S]
//                     [--stall-after-bytes N --stall-seconds S] [--silent-seconds S]
//                     [--bytes-per-second N] [--answer-delay-seconds S]
//       Accepts one connection at a time (AppSocket, as the CUPS socket
//       backend speaks it), answers every status query 16 04 04 on the same
//       connection, and at the end of each stream writes DIR/job-N.bin (the
//       bytes), DIR/job-N.txt (the commands, one per line, cuts and cash
//       drawer pulses among them), DIR/job-N.png (what printed, each cut
//       marked by a red line) and DIR/job-N.pbm (the paper alone), then
//       DIR/job-N.done with the byte count and the times of the first and
//       the last byte and of the first picture byte (0: no picture). The answer's condition is read from FILE at each
//       query: "normal", "cover-open", "paper-out", "overheat" or "skewed" ("normal" when FILE is missing). Instead of
//       a file, PLAN gives a sequence over the job's queries, e.g.
//       "paper-out:3,normal" or "silent". PORT 0 picks a free port,
//       written to FILE of --port-file. MS pauses after every read, as a
//       slow printer does. With K, a connection answers "normal" until K
//       raster pictures of it have arrived, and only then asks FILE or
//       starts the PLAN: a fault that comes between copies or pages.
//       DIR/job-N.answers lists every query with the pictures received
//       before it, the answer and the seconds since the connection's first
//       byte: "query 4 after 1 pictures: paper-out at 2.013 s".
//       N: the bytes are taken no faster than N a second (a thermal
//       printer of 80 mm at 200 mm/s prints 115200), from a receive buffer
//       of 1 MB; after it ran dry it prints no faster to catch up, and
//       DIR/job-N.idle tells how long it stood idle between the first and
//       the last byte ("SECONDS GAPS LONGEST").
//       Ends on SIGTERM/SIGINT.
//
//       Faults, each at most once, as a printer switched off, unplugged or
//       stuck does; DIR/events.log gets one line with the Unix time of each
//       ("listening at T", "refusing at T", "reset job N after B bytes at T",
//       "stall job N after B bytes for S s at T" (when reading stopped),
//       "silent for S s at T" (the first query left unanswered)):
//       --refuse-seconds S: connections are refused (nothing listens on the
//         port) for the first S seconds; --refuse-until-file FILE: until
//         FILE exists. Either way the port is the same after.
//       --reset-after-bytes N: the first connection to bring N bytes is
//         reset (RST: SO_LINGER 0, then close) right after its Nth byte, its
//         job files written as for any connection; unread bytes are lost.
//         --off-after-reset-seconds S: connections are then refused for S
//         seconds, as a printer switched off and on again.
//       --stall-after-bytes N --stall-seconds S: the first connection to
//         bring N bytes is not read for S seconds after its Nth byte (its
//         sender blocks once the socket buffers are full).
//       --silent-seconds S: from the first status query on, no query is
//         answered for S seconds (the plan "silent" never answers).
//       --answer-delay-seconds S: every status answer (either dialect) is
//         sent S seconds after its query was read, as a printer that
//         answers late; answers due after the sender ended its stream are
//         not sent.
//       With --dialect escpos it is another maker's ESC/POS printer: it
//       answers DLE EOT n (10 04 n) with one byte each (offline, cover open,
//       error, its cause, paper near end, out of paper: "paper-near-end",
//       "offline", "error", "cutter-jam" and "stopped" are further names for
//       FILE and PLAN; a fault also sets offline) and 16 04 04 not at all,
//       acts on real-time commands it finds inside picture data (a DLE
//       EOT there is answered; each is listed in DIR/job-N.realtime), and
//       prints garbage for raster images taller than ROWS of --raster-rows
//       (default 255 with this dialect) or of 64, 128, 256, 512 or a
//       multiple of 48 rows ("garbled" in job-N.txt).
//
//   printer_simulator --render STREAM --out DIR [--dialect escpos [--raster-rows ROWS]]
//       Parses a saved stream and writes DIR/job-1.* the same way, as
//       another maker's ESC/POS printer reads it with --dialect escpos
//       (DIR/job-1.realtime, "garbled" images).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "decimal_argument.h"
#include "printer/status_reader.h"
#include "printer_connection.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStop(int) { stopRequested = 1; }

// The status byte of the condition named in `file`; normal when the file or
// the name is missing or unknown.
unsigned char statusByteFromFile(const std::string& file) {
  unsigned char statusByte = statusByteFor(PrinterCondition::kNormal);
  if (file.empty()) return statusByte;
  std::ifstream in(file);
  std::string word;
  in >> word;
  if (!statusByteForName(word, &statusByte)) statusByte = statusByteFor(PrinterCondition::kNormal);
  return statusByte;
}

double unixSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Appends one line to DIR/events.log: what happened at `when` (Unix
// seconds; now when 0).
constexpr int kPacedReceiveBuffer = 1 << 20;

void logEvent(const std::string& dir, const std::string& what, double when = 0) {
  char at[48];
  std::snprintf(at, sizeof at, " at %.6f", when > 0 ? when : unixSeconds());
  std::ofstream(dir + "/events.log", std::ios::app) << what << at << "\n";
}

// Sleeps while nothing may connect: until `until` (Unix seconds) when
// given, and until `file` exists when given; false when asked to stop.
bool stayOff(double until, const std::string& file) {
  struct stat st {};
  while (!stopRequested && (unixSeconds() < until || (!file.empty() && stat(file.c_str(), &st) != 0)))
    usleep(50 * 1000);
  return !stopRequested;
}

void saveJob(const PrinterStream& stream, const std::string& dir, int job, const ConnectionTiming* timing = nullptr) {
  if (!savePrinterJob(dir, "job-" + std::to_string(job), stream, timing))
    std::fprintf(stderr, "printer_simulator: Unable to write job %d to %s\n", job, dir.c_str());
  std::fprintf(stderr, "printer_simulator: job %d: %zu bytes, %zu commands, %zu cuts, %zu drawer pulses%s\n", job,
               stream.bytes.size(), stream.commands.size(), stream.cuts.size(), stream.drawerPulses.size(),
               unfinishedCommand(stream).empty() ? "" : ", ends inside a command");
}

// The condition names of an answer's status byte ("normal", "paper-out",
// "cover-open+paper-out"), or "silent" for no answer.
std::string answerName(const std::vector<unsigned char>& answer) {
  if (answer.size() <= kStatusByteIndex) return "silent";
  return statusByteName(answer[kStatusByteIndex]);
}

bool writeAnswers(const std::string& dir, int job, const std::string& text) {
  const std::string path = dir + "/job-" + std::to_string(job) + ".answers";
  std::ofstream file(path + ".tmp", std::ios::trunc);
  file << text;
  file.close();
  return file && std::rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

// Another maker's ESC/POS printer (--dialect escpos).
struct EscPosDialect {
  bool on = false;
  int rasterRows = 255;
};

StreamDialect streamDialectOf(const EscPosDialect& d) {
  StreamDialect dialect;
  if (!d.on) return dialect;
  dialect.realtimeInPictures = true;
  dialect.maxRasterRows = d.rasterRows;
  dialect.garblesTrapHeights = true;
  return dialect;
}

// The one-byte answer to DLE EOT n of the condition named in `file`.
std::vector<unsigned char> dleEotAnswerFromFile(const std::string& file, int n) {
  std::string word = "normal";
  if (!file.empty()) {
    std::ifstream in(file);
    in >> word;
  }
  PrinterStatusModel model;
  model.phases.push_back({statusByteFor(PrinterCondition::kNormal), 1, knownConditionName(word) ? word : "normal"});
  return nextDleEotAnswer(model, n);
}

bool writeRealtimeList(const std::string& dir, int job, const PrinterStream& stream) {
  std::string text;
  for (const std::string& r : stream.realtimeInPictures) text += r + "\n";
  const std::string path = dir + "/job-" + std::to_string(job) + ".realtime";
  std::ofstream file(path + ".tmp", std::ios::trunc);
  file << text;
  file.close();
  return file && std::rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: printer_simulator --listen PORT --out DIR [--state-file FILE] [--plan PLAN] "
               "[--port-file FILE] [--read-delay-ms MS] [--state-after-pictures K]\n"
               "       [--refuse-seconds S] [--refuse-until-file FILE] [--reset-after-bytes N] "
               "[--off-after-reset-seconds S]\n"
               "       [--stall-after-bytes N --stall-seconds S] [--silent-seconds S]\n"
               "       [--dialect escpos] [--raster-rows ROWS]\n"
               "       [--bytes-per-second N] [--answer-delay-seconds S]\n"
               "       printer_simulator --render STREAM --out DIR [--dialect escpos] [--raster-rows ROWS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, stateFile, portFile, render, plan, refuseUntilFile;
  int port = -1, readDelayMs = 0, stateAfterPictures = 0;
  long bytesPerSecond = 0;
  int refuseSeconds = 0, resetAfterBytes = 0, offAfterResetSeconds = 0, stallAfterBytes = -1, stallSeconds = 0,
      silentSeconds = 0, answerDelaySeconds = 0;
  EscPosDialect escpos;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], value = argv[i + 1];
    if (opt == "--listen")
      port = decimalArgument(value);
    else if (opt == "--out")
      out = value;
    else if (opt == "--state-file")
      stateFile = value;
    else if (opt == "--plan")
      plan = value;
    else if (opt == "--port-file")
      portFile = value;
    else if (opt == "--render")
      render = value;
    else if (opt == "--read-delay-ms")
      readDelayMs = decimalArgument(value);
    else if (opt == "--bytes-per-second")
      bytesPerSecond = decimalArgument(value);
    else if (opt == "--state-after-pictures")
      stateAfterPictures = decimalArgument(value);
    else if (opt == "--refuse-seconds")
      refuseSeconds = decimalArgument(value);
    else if (opt == "--refuse-until-file")
      refuseUntilFile = value;
    else if (opt == "--reset-after-bytes")
      resetAfterBytes = decimalArgument(value);
    else if (opt == "--off-after-reset-seconds")
      offAfterResetSeconds = decimalArgument(value);
    else if (opt == "--stall-after-bytes")
      stallAfterBytes = decimalArgument(value);
    else if (opt == "--stall-seconds")
      stallSeconds = decimalArgument(value);
    else if (opt == "--silent-seconds")
      silentSeconds = decimalArgument(value);
    else if (opt == "--answer-delay-seconds")
      answerDelaySeconds = decimalArgument(value);
    else if (opt == "--dialect" && value == "escpos")
      escpos.on = true;
    else if (opt == "--raster-rows")
      escpos.rasterRows = decimalArgument(value);
    else
      return usage();
  }
  if (out.empty() || (port < 0 && render.empty())) return usage();
  if (refuseSeconds < 0 || resetAfterBytes < 0 || offAfterResetSeconds < 0 || stallSeconds < 0 || silentSeconds < 0 ||
      answerDelaySeconds < 0 || answerDelaySeconds > 3600 || (stallSeconds > 0) != (stallAfterBytes >= 0))
    return usage();
  PrinterStatusModel planned;
  if (!plan.empty() && !parseStatusPlan(plan, &planned)) return usage();
  if (mkdir(out.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "printer_simulator: Unable to create %s: %s\n", out.c_str(),
                 std::generic_category().message(errno).c_str());
    return 1;
  }

  if (!render.empty()) {
    std::ifstream in(render, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "printer_simulator: Unable to open %s\n", render.c_str());
      return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    PrinterStream stream;
    stream.dialect = streamDialectOf(escpos);
    feedPrinterStream(stream, bytes.data(), bytes.size());
    if (escpos.on && !writeRealtimeList(out, 1, stream)) {
      std::fprintf(stderr, "printer_simulator: Unable to write the real-time list to %s\n", out.c_str());
      return 1;
    }
    saveJob(stream, out, 1);
    return 0;
  }

  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // A paced printer reads from a buffer of its own size: on the loopback
  // connection's default one, its small reads would hold the sender up
  // until the window reopens, and the printer would run dry in the middle
  // of a receipt as no printer on a network does.
  const int receiveBuffer = bytesPerSecond > 0 ? kPacedReceiveBuffer : 0;
  int boundPort = 0;
  int listener = listenOnLoopback(port, &boundPort, receiveBuffer);
  if (listener < 0) {
    std::fprintf(stderr, "printer_simulator: Unable to listen on 127.0.0.1:%d: %s\n", port,
                 std::generic_category().message(errno).c_str());
    return 1;
  }
  const bool refuseFirst = refuseSeconds > 0 || !refuseUntilFile.empty();
  const double refuseUntil = unixSeconds() + refuseSeconds;
  if (refuseFirst) {  // nothing listens by the time the port is told
    close(listener);
    listener = -1;
    logEvent(out, "refusing");
  }
  if (!portFile.empty()) {
    std::ofstream(portFile + ".tmp") << boundPort << "\n";
    std::rename((portFile + ".tmp").c_str(), portFile.c_str());
  }
  // Switched off: nothing listens on the port until `until` (and `file`),
  // then the same port listens again. False when stopped meanwhile or the
  // port cannot be had again.
  auto switchOff = [&](double until, const std::string& file) {
    if (listener >= 0) {
      close(listener);
      listener = -1;
      logEvent(out, "refusing");
    }
    if (!stayOff(until, file)) return false;
    listener = listenOnLoopback(boundPort, nullptr, receiveBuffer);
    if (listener < 0) {
      std::fprintf(stderr, "printer_simulator: Unable to listen on 127.0.0.1:%d again: %s\n", boundPort,
                   std::generic_category().message(errno).c_str());
      return false;
    }
    return true;
  };
  if (refuseFirst && !switchOff(refuseUntil, refuseUntilFile)) return listener < 0 && !stopRequested ? 1 : 0;
  logEvent(out, "listening");

  bool resetDone = resetAfterBytes == 0, stallDone = stallSeconds == 0;
  double silentFrom = 0;  // the first status query's time, with --silent-seconds
  int job = 0;
  while (!stopRequested) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    PrinterStream stream;
    stream.dialect = streamDialectOf(escpos);
    ConnectionTiming timing;
    PrinterStatusModel model = planned;  // each job walks the plan from its start
    std::string answers;
    ConnectionFault fault;
    fault.answerDelayMs = answerDelaySeconds * 1000;
    if (!resetDone) fault.resetAfterBytes = static_cast<size_t>(resetAfterBytes);
    if (!stallDone) {
      fault.stallAfterBytes = static_cast<size_t>(stallAfterBytes);
      fault.stallMs = stallSeconds * 1000;
    }
    servePrinterConnection(
        fd, stream,
        [&] {
          std::vector<unsigned char> answer;
          if (escpos.on) return answer;  // a query it does not know
          const double now = unixSeconds();
          if (silentSeconds > 0 && silentFrom == 0) {
            silentFrom = now;
            logEvent(out, "silent for " + std::to_string(silentSeconds) + " s", silentFrom);
          }
          if (silentFrom > 0 && now < silentFrom + silentSeconds) {
            // no answer
          } else if (stream.pictures < stateAfterPictures) {
            PrinterStatusModel normal = steadyPrinter(PrinterCondition::kNormal);
            answer = nextStatusAnswer(normal);
          } else if (!plan.empty()) {
            answer = nextStatusAnswer(model);
          } else {
            answer = statusAnswerBytes(statusByteFromFile(stateFile));
          }
          char at[40];
          std::snprintf(at, sizeof at, " at %.3f s", timing.lastByte - timing.firstByte);
          answers += "query " + std::to_string(stream.statusQueries) + " after " + std::to_string(stream.pictures) +
                     " pictures: " + answerName(answer) + at + "\n";
          return answer;
        },
        [] { return stopRequested != 0; }, readDelayMs, &timing, &fault,
        [&](int n) {
          std::vector<unsigned char> answer;
          if (!escpos.on) return answer;
          if (stream.pictures < stateAfterPictures) {
            PrinterStatusModel normal = steadyPrinter(PrinterCondition::kNormal);
            answer = nextDleEotAnswer(normal, n);
          } else if (!plan.empty()) {
            answer = nextDleEotAnswer(model, n);
          } else {
            answer = dleEotAnswerFromFile(stateFile, n);
          }
          char at[64];
          std::snprintf(at, sizeof at, "dle eot %d after %d pictures: 0x%02X at %.3f s\n", n, stream.pictures,
                        answer.empty() ? 0 : answer[0], timing.lastByte - timing.firstByte);
          answers += at;
          return answer;
        },
        bytesPerSecond);
    // Switched off at once: nothing listens while the files are written.
    const bool goesOff = fault.wasReset && offAfterResetSeconds > 0;
    const double offUntil = unixSeconds() + offAfterResetSeconds;
    if (goesOff) {
      close(listener);
      listener = -1;
    }
    close(fd);
    ++job;
    if (fault.stalledAt > 0) {
      stallDone = true;
      logEvent(out,
               "stall job " + std::to_string(job) + " after " + std::to_string(stallAfterBytes) + " bytes for " +
                   std::to_string(stallSeconds) + " s",
               fault.stalledAt);
    }
    if (fault.wasReset) {
      resetDone = true;
      logEvent(out, "reset job " + std::to_string(job) + " after " + std::to_string(stream.bytes.size()) + " bytes");
    }
    if (goesOff) logEvent(out, "refusing");
    if (escpos.on && !writeRealtimeList(out, job, stream))
      std::fprintf(stderr, "printer_simulator: Unable to write the real-time list of job %d to %s\n", job, out.c_str());
    if (!writeAnswers(out, job, answers))
      std::fprintf(stderr, "printer_simulator: Unable to write the answers of job %d to %s\n", job, out.c_str());
    saveJob(stream, out, job, &timing);
    if (goesOff) {
      if (!switchOff(offUntil, "")) break;
      logEvent(out, "listening");
    }
  }
  if (listener >= 0) close(listener);
  return 0;
}
