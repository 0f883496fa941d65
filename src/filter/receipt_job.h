// The filter's way into the receipt job (engine/receipt_job.h): standard
// output as the sink, the status monitor's session as the printer link, and
// the job messages as the events. The filter provides these and nothing
// else of the job.
#pragma once

#include "engine/print_session.h"
#include "engine/receipt_job.h"

// Lines go to jobMessage, the "ERROR: " line to finalMessage; canceled()
// is jobCanceled(). Any thread.
class FilterEvents : public EncoderEvents {
 public:
  void log(const char* line) override;
  void error(const char* line) override;
  bool canceled() override;
};

// The printer as the status monitor and the copy handshake know it, on the
// session that the monitor keeps. Job thread.
class FilterPrinterLink : public PrinterLink {
 public:
  explicit FilterPrinterLink(PrintSession& session) : session_(session) {}
  // waitForPrinterReady (filter/status_monitor.h).
  bool waitUntilReady() override;
  // Sets session.isPrinting: the monitor sends no query during the copy.
  void copyBegins() override;
  // The copy handshake (filter/copy_handshake.h) with its DEBUG lines; an
  // answer is decoded as the monitor's are, then isPrinting is cleared.
  CopyAnswer copyAnswer(int copy, int copies) override;
  // Clears session.isPrinting.
  void copiesEnd() override;
  // Notes how many answers were decoded so far.
  void pageBegins() override;
  // Pauses one poll interval unless quickCheck, then awaitFreshStatus.
  bool pageAnswer(bool quickCheck) override;

 private:
  PrintSession& session_;
  uint64_t answersBefore_ = 0;
};

// One job's door: the link on `session`, the events, and the receipt job
// with the settings read by initializeSettings (filter/ppd_settings.h),
// writing to standard output with the session's command buffer as scratch.
// Make it after initializeSettings; job thread.
struct FilterReceiptJob {
  explicit FilterReceiptJob(PrintSession& session);
  FilterPrinterLink link;
  FilterEvents events;
  ReceiptJob job;
};
