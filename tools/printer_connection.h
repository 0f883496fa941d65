// Simulated printer, part 3: the printer on a connection, e.g. an AppSocket
// (raw TCP) network printer on 127.0.0.1 for jobs sent by a real CUPS
// scheduler through its socket backend.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "printer_status_model.h"
#include "printer_stream.h"

// Opens a listening TCP socket on 127.0.0.1:port (0: any free port).
// Returns the descriptor (the caller closes it) and stores the bound port
// in *boundPort; returns -1 on failure (errno tells why). `receiveBuffer`
// (bytes, when above 0) sizes the connections' receive buffers (capped by
// the system's rmem_max).
int listenOnLoopback(int port, int* boundPort, int receiveBuffer = 0);

// When the first and the last byte of a connection arrived, and the read
// that brought the first byte of its first raster picture (GS v 0), in Unix
// seconds; 0 for none.
// With a byte rate: how long the printer stood idle between the first and
// the last byte, having printed everything it had been sent.
struct ConnectionTiming {
  double firstByte = 0;
  double lastByte = 0;
  double firstPicture = 0;
  bool paced = false;      // the bytes were taken at a byte rate
  double idleSeconds = 0;  // paced: the idle time, summed
  int idleGaps = 0;        // paced: how many times it ran dry
  double longestGap = 0;   // paced: the longest idle time, in seconds
};

// A printer that prints `bytesPerSecond` bytes a second: bytes that arrive
// while it prints wait their turn; once it has printed all it was sent it
// stands idle, and prints the next bytes no faster for that. Times in
// seconds of any one clock. One thread.
class PrintPace {
 public:
  // Shorter idle times are not counted: scheduling noise.
  static constexpr double kIdleAfter = 0.002;

  explicit PrintPace(long bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}
  // `bytes` were read at `now`: returns when they have printed. `ranDry`:
  // no byte was waiting when the reader came for more, so the time since
  // the printer printed its last byte was idle; otherwise the bytes were
  // there in time (a reader that came late does not slow the printer).
  double take(size_t bytes, double now, bool ranDry);
  // Writes the idle time so far into `timing` and marks it paced.
  void report(ConnectionTiming* timing) const;

 private:
  long bytesPerSecond_;
  bool started_ = false;
  double printedUntil_ = 0;
  double idleSeconds_ = 0;
  int idleGaps_ = 0;
  double longestGap_ = 0;
};

// A fault of one connection, as a printer that is switched off or unplugged
// mid-job (a reset) or that stops taking data for a while (a stall), and
// what came of it.
struct ConnectionFault {
  size_t resetAfterBytes = 0;  // 0: none; else reset (RST) once this many bytes arrived
  size_t stallAfterBytes = 0;  // with stallMs: stop reading once this many bytes arrived
  int stallMs = 0;
  int answerDelayMs = 0;  // each status answer is sent this long after its query was read
  bool wasReset = false;  // out: the connection was reset (the caller still closes fd)
  double stalledAt = 0;   // out: when reading stopped (Unix seconds), 0 for never
};

// Makes close(fd) reset the connection (SO_LINGER with a zero time out):
// the peer's next write or read fails with ECONNRESET, and whatever it sent
// that was not read yet is thrown away. False when it cannot be set.
bool resetOnClose(int fd);

// Serves one connection until the peer ends its stream or stop() (when
// given) returns true; it is asked at least every 200 ms. Every byte goes
// into `stream`; each status query is answered on `fd` with the bytes that
// answerQuery() returns (nothing for an empty answer). Pauses readDelayMs
// after every read, as a slow printer does; records the byte times in
// *timing when given. With `fault`, reads exactly up to its byte counts:
// stops reading for its stallMs once at stallAfterBytes, returns as soon
// as resetAfterBytes arrived with the socket set to reset on close, and
// sends each answer answerDelayMs after its query was read (answers still
// waiting when the peer ends its stream are not sent).
// Each DLE EOT n is answered with the bytes that answerDleEot(n) returns,
// when given (a printer of the DLE EOT dialect; stream.dialect says whether
// it acts on those inside picture data). With bytesPerSecond above 0,
// takes the bytes no faster than that, as a printer that prints them. Does
// not close `fd`. Returns false on a read error.
bool servePrinterConnection(int fd, PrinterStream& stream,
                            const std::function<std::vector<unsigned char>()>& answerQuery,
                            const std::function<bool()>& stop = {}, int readDelayMs = 0,
                            ConnectionTiming* timing = nullptr, ConnectionFault* fault = nullptr,
                            const std::function<std::vector<unsigned char>(int)>& answerDleEot = {},
                            long bytesPerSecond = 0);

// The same, answering from `model`.
bool servePrinterConnection(int fd, PrinterStream& stream, PrinterStatusModel& model);

// Writes <dir>/<name>.bin (the raw stream), <name>.txt (one command per
// line, then "unfinished <what>" when the stream ended inside a command),
// <name>.png (the printed bitmap with its cut marks, only when anything
// printed), <name>.pbm (the paper alone, 1 = dot) and, last, <name>.done
// holding the byte count and, with `timing`, the times of the first and
// the last byte and of the first picture byte (0 when none came), so that a
// poller sees a complete set. A paced connection's idle time goes to
// <name>.idle before: "SECONDS GAPS LONGEST". Each file is written under a temporary name and
// renamed. Returns false when a file cannot be written.
bool savePrinterJob(const std::string& dir, const std::string& name, const PrinterStream& stream,
                    const ConnectionTiming* timing = nullptr);

// Parses a status plan such as "paper-out:3,cover-open:2,normal" (each
// condition, named as statusByteForName takes it, with an optional count of
// answers; the last lasts for ever) or "silent". Returns false on a
// malformed plan.
bool parseStatusPlan(const std::string& plan, PrinterStatusModel* model);
