/*
 * Gathers a PAPPL job's input limits before decoding, and turns a refusal into the job's log line,
 * message and reason.
 */
#include "printer_app/job_limits.h"

#include "printer_app/drivers.h"

InputLimits jobInputLimits(pappl_job_t* job, const pappl_pr_options_t* options) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  int maxWidth = 0, maxHeight = 0;
  const size_t maxSize = papplSystemGetMaxImageSize(papplPrinterGetSystem(printer), &maxWidth, &maxHeight);
  const int32_t mediaLength = options ? options->media.size_length : 0;
  // The cap is in bytes and a decoded pixel takes 3, so 3,000,000 bytes allow 1,000,000 pixels. A
  // result of 0 selects inputLimitsFor's default, as a length of 0 selects the model's longest
  // page.
  return inputLimitsFor(receiptModelOf(printer), mediaLength, static_cast<int64_t>(maxSize / 3));
}

pappl_jreason_t jobReasonFor(InputFault fault) {
  switch (fault) {
    case InputFault::kNone: return PAPPL_JREASON_NONE;
    case InputFault::kUnprintable: return PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR;
    case InputFault::kFormat:
    case InputFault::kTruncated: return PAPPL_JREASON_DOCUMENT_FORMAT_ERROR;
  }
  // Reached only by a value that is none of the enumerators.
  return PAPPL_JREASON_DOCUMENT_FORMAT_ERROR;
}

void refuseJob(pappl_job_t* job, InputFault fault, const std::string& message) {
  // Passed as an argument, not as the format, so that a percent sign in the message is printed as
  // it is.
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  papplJobSetMessage(job, "%s", message.c_str());
  papplJobSetReasons(job, jobReasonFor(fault), PAPPL_JREASON_NONE);
}
