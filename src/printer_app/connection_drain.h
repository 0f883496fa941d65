// The end of a job on a network printer's connection: the bytes written are
// only the printer's once its TCP has acknowledged them. Closing a socket
// whose receive queue holds bytes nobody read (a status answer that came
// after its reader gave up) makes Linux reset the connection and throw away
// the send queue: the receipt's last bytes would never leave. So at a job's
// end the application waits until the send queue is empty, reading and
// dropping whatever the printer sends meanwhile, and gives a status answer
// still owed a short while to arrive. Plain POSIX sockets, no PAPPL: the
// descriptor comes from printer_app/pappl_replacements.h.
#pragma once

#include <cstddef>
#include <functional>

// A printer connection's socket as the application sees it beside PAPPL's
// device: its descriptor (-1 when the device is not a network socket, e.g.
// USB or a file: nothing here applies) and the bytes of status answers the
// printer still owes (queries written whose answers were not read). Owned
// by the job (or the idle query) that uses the device; one thread.
struct PrinterSocket {
  int fd = -1;
  size_t owedAnswerBytes = 0;

  // A query was written whose answer is `answerBytes` long.
  void queryWritten(size_t answerBytes) { owedAnswerBytes += answerBytes; }
  // `bytes` of answers were read (or dropped): that many are owed no more.
  void answerBytesRead(size_t bytes) { owedAnswerBytes -= bytes < owedAnswerBytes ? bytes : owedAnswerBytes; }
};

// True when `fd` is a connected stream socket (fstat S_ISSOCK and SO_TYPE
// SOCK_STREAM). Any thread.
bool isStreamSocket(int fd);

// Reads and drops every byte already waiting on `fd`, without waiting for
// more; returns how many. Stops at the end of the stream or an error. Any
// thread; no other reader may use `fd` meanwhile.
size_t dropWaitingBytes(int fd);

// Bytes written to `fd` that its peer's TCP has not acknowledged yet
// (SIOCOUTQ); -1 when the socket cannot tell. Any thread.
long unacknowledgedBytes(int fd);

// How long a status answer still owed is waited for once the printer took
// every byte: an answer is written when the printer reads the query, and a
// printer that reads the query in time answers within a round trip and its
// firmware's delay, far below this; one still behind a full buffer would need
// more than any wait a job's end should add (its bytes are taken by then:
// a printer whose TCP keeps bytes received before a reset, as Linux does,
// still prints them).
inline constexpr int kOwedAnswerGraceMs = 2000;

// How a wait for the printer to take every byte ended.
enum class TakenEnd {
  kTaken,    // the send queue is empty
  kBroken,   // the connection failed (reset, error) with bytes not acknowledged
  kStopped,  // keepWaiting() said no (the job canceled, the server stopping)
};

// What waitUntilTaken was given and found.
struct TakenWait {
  // Asked every pollMs while the printer takes its time; false ends the wait.
  std::function<bool()> keepWaiting;
  // Called once the send queue has stood still for stillMs (the printer
  // takes nothing: out of paper, stuck); the wait goes on regardless, as a
  // write to a printer that stopped reading does.
  std::function<void()> onStill;
  int pollMs = 100;
  int stillMs = 5000;
  // The grace for answers still owed (the socket's owedAnswerBytes), after
  // the send queue emptied; 0: none.
  int answerGraceMs = kOwedAnswerGraceMs;
  // Out: the bytes the printer sent meanwhile, read and dropped.
  size_t droppedBytes = 0;
};

// Waits until `socket`'s peer acknowledged every byte written, reading and
// dropping what the printer sends meanwhile (counted against the answers it
// owes). No time limit while the printer takes bytes or keeps the
// connection: a printer out of paper stops taking them until it is loaded,
// as a write to it blocks until then. Once empty, waits up to
// wait.answerGraceMs for the answers still owed, then drops what is
// waiting once more, without blocking. A socket with fd -1 is kTaken at
// once. The caller's thread; nothing else may use the socket meanwhile.
TakenEnd waitUntilTaken(PrinterSocket& socket, TakenWait& wait);
