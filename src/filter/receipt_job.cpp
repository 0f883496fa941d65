/*
 * Connects the receipt job to the filter: messages go to the job log, and printer questions go to
 * the session shared with the status monitor. Around each copy, isPrinting keeps the monitor's
 * queries out of the data until the handshake is over. Around each page, pageBegins notes the
 * count of decoded answers and pageAnswer waits against that count.
 */
#include "filter/receipt_job.h"

#include "filter/copy_handshake.h"
#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/printer_io.h"
#include "filter/status_monitor.h"
#include "printer/models.h"
#include "printer/settings.h"

// The line is passed as an argument, not as the format, so a '%' in it is printed as it stands.
void FilterEvents::log(const char* line) { jobMessage("%s", line); }

void FilterEvents::error(const char* line) { finalMessage("%s", line); }

bool FilterEvents::canceled() { return jobCanceled(); }

bool FilterPrinterLink::waitUntilReady() { return waitForPrinterReady(session_); }

void FilterPrinterLink::copyBegins() { session_.isPrinting.store(true); }

CopyAnswer FilterPrinterLink::copyAnswer(int copy, int copies) {
  // The model's dialect decides which query is sent and which decoder takes the reply; kNone has
  // no query, so nothing is awaited.
  const StatusDialect dialect = printerModelAt(GetModel()).dialect.status;
  if (dialect == StatusDialect::kNone) {
    session_.isPrinting.store(false);
    return jobCanceled() ? CopyAnswer::kCanceled : CopyAnswer::kNotAnswered;
  }
  unsigned char dle[kDleEotQueryCount] = {0, 0, 0};
  const CopyHandshake result = dialect == StatusDialect::kDleEot
                                   ? awaitCopyDleEotStatus(copy, dle, session_.printerStatusUnknown.load())
                                   : awaitCopyStatus(copy, session_.copyReply, session_.printerStatusUnknown.load());
  switch (result) {
    case CopyHandshake::kAnswered:
      jobMessage("DEBUG: Status Process  -- Received reply.\n");
      // A fault reported here holds the next copy or page like one the
      // monitor finds.
      if (dialect == StatusDialect::kDleEot)
        takeDleEotAnswers(session_, dle);
      else
        takeStatusAnswer(session_, session_.copyReply);
      break;
    // Copies count from 0, so copy 0 of 2 is logged as "copy 1 of 2".
    case CopyHandshake::kNoBackChannel:
      jobMessage("DEBUG: No back channel: copy %d of %d sent without waiting for the printer.\n", copy + 1, copies);
      break;
    case CopyHandshake::kGaveUp:
      jobMessage("DEBUG: No answer to the status query after copy %d of %d.\n", copy + 1, copies);
      break;
    // This case and the next return with isPrinting still set; copiesEnd clears it.
    case CopyHandshake::kCanceled: return CopyAnswer::kCanceled;
    case CopyHandshake::kOutputFailed: return CopyAnswer::kFailed;
  }
  // Cleared only after the reply is decoded, so the monitor does not query in the middle of the
  // handshake.
  session_.isPrinting.store(false);
  return result == CopyHandshake::kAnswered ? CopyAnswer::kAnswered : CopyAnswer::kNotAnswered;
}

void FilterPrinterLink::copiesEnd() { session_.isPrinting.store(false); }

void FilterPrinterLink::pageBegins() {
  // The monitor's thread shares the answer count, so it is read under the status lock.
  std::lock_guard<std::mutex> lock(session_.statusMutex);
  answersBefore_ = session_.answersDecoded;
}

bool FilterPrinterLink::pageAnswer(bool quickCheck) {
  if (!quickCheck) sleepUnlessCanceled(filterTiming.pollIntervalMs);
  awaitFreshStatus(session_, answersBefore_);
  // Tells only whether the job was canceled, not whether an answer came.
  return !jobCanceled();
}

// Members are built in the order they are declared, so link and events exist before job, which is
// given both.
FilterReceiptJob::FilterReceiptJob(PrintSession& session)
    : link(session), job(settingsThermalSensitivity, standardOutputSink(), link, events, session.commands) {}
