// The status handshake after each printed copy of a colour page.
//
// The copy's data is followed by a status query whose answer tells that the
// printer has taken the copy in. The wait is bounded: each query is given
// filterTiming.copyAnswerTimeoutMs, and after filterTiming.copyQueryAttempts
// queries without an answer the handshake gives up with a "WARNING: " line,
// so that the next copy goes on.
#pragma once

#include "filter/back_channel.h"

enum class CopyHandshake {
  kAnswered,       // answer[] holds the printer's answer (beginning 10 04 04)
  kGaveUp,         // no answer to any query (or none expected: see below)
  kNoBackChannel,  // the printer's answers cannot be read; nothing waited
  kCanceled,       // the job was canceled while waiting
  kOutputFailed,   // the query could not be sent
};

// Sends the status query (through sendToPrinter) and waits for an answer
// that arrives after it (AnswerAge::kFresh). When the monitor found that
// the printer does not answer at all (`printerStatusUnknown`, the session's
// flag), one query is still sent but not waited for (kGaveUp, no message).
// `copy` (0-based) names the copy in the message. The caller sets and clears
// the session's isPrinting around the copy. Job thread.
CopyHandshake awaitCopyStatus(int copy, unsigned char answer[kStatusAnswerSize], bool printerStatusUnknown = false);

// The same in the DLE EOT dialect (queryDleEotStatus): kAnswered with the
// three one-byte answers in answers[].
CopyHandshake awaitCopyDleEotStatus(int copy, unsigned char answers[kDleEotQueryCount],
                                    bool printerStatusUnknown = false);
