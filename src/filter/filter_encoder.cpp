#include "filter/filter_encoder.h"

#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/printer_io.h"
#include "filter/receipt_job.h"
#include "printer/settings.h"

PrintOptions printOptionsFromSettings() {
  return PrintOptions{GetDensity(),       GetAlignment(),      GetPaperMode(), GetOpeningFeed(),
                      GetAfterPrintFeed(), cutAfterEachPage(), 0};
}

void FilterEncoderEvents::log(const char* line) { jobMessage("%s", line); }

bool FilterEncoderEvents::canceled() { return jobCanceled(); }

EncoderContext filterEncoderContext(PrintSession& session, FilterEncoderEvents& events) {
  return EncoderContext{standardOutputSink(), events, session.commands};
}
