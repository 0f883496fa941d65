// The state of one print job, in one record that the job's threads share.
//
// A front end makes one PrintSession per job (or resets it at job start) and
// hands it to the page paths and the status monitor; nothing of a job lives
// in process-wide variables. Who reads and writes what:
//
//   member                written by                          read by
//   commands              job thread                          job thread
//   endFeed               job thread                          job thread
//   isPrinting            job thread: set for a colour copy   status monitor: sends no query
//                         and its status handshake            while it is set
//   isPrinterStatusOK     status monitor                      job thread, before it sends
//   printerStatusUnknown  status monitor                      job thread (copy handshake)
//   copyReply             job thread (copy handshake)         job thread
//   normalAnswers,        whoever decodes a status answer     both, under statusMutex; changes of
//   answersDecoded,       (monitor, copy handshake)           isPrinterStatusOK and each decoded
//   faultReported,                                            answer are announced on statusChanged
//   faultAnswerTime
//   promptQuery           job thread                          status monitor: query now
//
// The flags are atomics (sequentially consistent stores, plain loads); the
// members under statusMutex are written only with it held; the other
// members belong to the job thread alone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "printer/commands.h"
#include "printer/output_buffer.h"

struct PrintSession {
  // Commands built for the printer before they are sent (framing of a page,
  // the reset sequence after a cancel). Emptied by whoever fills it.
  CommandBuffer commands;
  // The end feed's last parameter byte (see setEndFeed).
  EndFeedTemplate endFeed;
  // A colour copy and its status handshake are under way.
  std::atomic<bool> isPrinting{false};
  // The printer reported a normal state three times in a row (or its state
  // cannot be learnt; see printerStatusUnknown).
  std::atomic<bool> isPrinterStatusOK{false};
  // The monitor gave up learning the printer's state (no back channel, or a
  // printer that never answers); isPrinterStatusOK is then set.
  std::atomic<bool> printerStatusUnknown{false};
  // The printer's last answer to a per-copy status query; a later answer
  // overwrites it whole.
  unsigned char copyReply[kStatusAnswerSize] = {0, 0, 0, 0, 0};

  // Readiness and the printer's answers, shared by the monitor and the job
  // thread: normal answers in a row since the last fault (readiness comes
  // with the third), the count of answers decoded in this job, and the job
  // thread's request for an answer without waiting for the next poll.
  std::mutex statusMutex;
  std::condition_variable statusChanged;
  int normalAnswers = 0;
  uint64_t answersDecoded = 0;
  bool promptQuery = false;
  // The last answer decoded reported a fault (cover, paper, heat), and when
  // it was decoded: the monitor asks again only a while after it.
  bool faultReported = false;
  std::chrono::steady_clock::time_point faultAnswerTime{};

  // Back to the state of a new job. Only while no other thread uses the
  // session (before the monitor starts or after it stopped).
  void reset() {
    commands.clear();
    endFeed = EndFeedTemplate{};
    isPrinting.store(false);
    isPrinterStatusOK.store(false);
    printerStatusUnknown.store(false);
    std::memset(copyReply, 0, sizeof copyReply);
    normalAnswers = 0;
    answersDecoded = 0;
    promptQuery = false;
    faultReported = false;
    faultAnswerTime = {};
  }
};
