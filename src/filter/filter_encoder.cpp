/*
 * Connects the page encoder to the filter's settings, standard output, job messages and cancel
 * flag.
 */
#include "filter/filter_encoder.h"

#include "engine/receipt_options.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/printer_io.h"
#include "printer/settings.h"

PrintOptions printOptionsFromSettings() {
  // The values are matched by position, so their order must follow the field order of
  // PrintOptions.
  return PrintOptions{GetDensity(),       GetAlignment(),      GetPaperMode(), GetOpeningFeed(),
                      GetAfterPrintFeed(), cutAfterEachPage(GetPaperCutMode()), 0};
}

// Passing the line as an argument keeps a percent sign in it from being read as a format.
void FilterEncoderEvents::log(const char* line) { jobMessage("%s", line); }

bool FilterEncoderEvents::canceled() { return jobCanceled(); }

EncoderContext filterEncoderContext(PrintSession& session, FilterEncoderEvents& events) {
  return EncoderContext{standardOutputSink(), events, session.commands};
}
