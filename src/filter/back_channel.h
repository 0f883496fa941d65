// The single reader of the back channel (file descriptor 3), which carries
// the printer's answers to status queries.
//
// A status exchange is: send the query 16 04 04 through sendToPrinter, then
// read until the five-byte answer 10 04 04 <status> <extra> is complete.
// Exchanges are serialised by one lock, and only the thread holding it reads
// the back channel, so an answer always goes to the caller that asked: the
// status monitor or the per-copy handshake of the colour page path.
//
// Answers are cut out of the channel's bytes by StatusAnswerFramer
// (printer/status_reader.h): bytes before 10 04 04 are dropped (with a DEBUG
// line); an answer may arrive in pieces, and late: an answer that comes after
// its exchange gave up stays on the channel, where the next exchange finds it
// (see AnswerAge).
#pragma once

#include <atomic>

#include "printer/commands.h"
#include "printer/status_reader.h"

enum class StatusExchange {
  kAnswer,         // answer[] holds a complete answer beginning 10 04 04
  kTimeout,        // no complete answer within the time limit
  kNoBackChannel,  // fd 3 is missing, not readable, or at end of file
  kOutputFailed,   // the query could not be sent (printerOutputFailed())
  kAbandoned,      // the job was canceled or *abandon became true
};

// Which answer an exchange accepts.
enum class AnswerAge {
  kAnyPending,  // the first complete answer, even a late one of an earlier
                // query already waiting: right for polling the printer's state
  kFresh,       // only bytes that arrive after this query is sent: right for
                // a handshake that must follow the data sent before it
};

// Sends one status query and waits at most `timeoutMs` milliseconds for an
// answer, which is stored in answer[0..4] (untouched unless kAnswer). Waits
// first for an exchange of another thread to end. Gives up early when the
// job is canceled or *abandon (if given) becomes true.
StatusExchange queryPrinterStatusAnswer(int timeoutMs, unsigned char answer[kStatusAnswerSize],
                                        AnswerAge age = AnswerAge::kAnyPending,
                                        const std::atomic<bool>* abandon = nullptr);

// The DLE EOT dialect: drops whatever waits on the channel (a DLE EOT
// answer cannot be told from another), sends 10 04 01 10 04 02 10 04 04 and
// waits at most `timeoutMs` for three bytes shaped like answers
// (looksLikeDleEotAnswer; others are dropped), then a moment more: when
// more bytes come than were asked for (a stray byte, e.g. one the printer
// sent for a sequence it found in picture data), the answers cannot be told
// apart and the query is sent once more; after a second such reading, or
// none, kTimeout. answers[i] answers kDleEotQueries[i].
StatusExchange queryDleEotStatus(int timeoutMs, unsigned char answers[kDleEotQueryCount],
                                 const std::atomic<bool>* abandon = nullptr);

// Looks at fd 3 and remembers whether it is a readable back channel. Must
// run at the start of the job, before any file is opened: when fd 3 is not
// open, a file opened later may take that number and must never be read as
// the back channel. (An exchange does the same check if it has not run.)
void checkBackChannel();

// True once any byte has been read from the back channel during this job.
bool printerHasAnswered();

// True once the back channel was found missing, unreadable or closed; no
// later exchange will read it.
bool backChannelGone();

// Forgets what was learnt about fd 3 and drops unread bytes, as at the start
// of a job (for running several jobs, or tests, in one process). Must not
// run while an exchange is under way.
void forgetBackChannelState();
