// The filter's side of the page encoder (engine/page_encoder.h): the job's
// options from the print settings, and events that go to the job messages
// and to the job's cancel flag.
#pragma once

#include "engine/page_encoder.h"
#include "engine/print_session.h"

// Reads the options from the settings getters (printer/settings.h), the cut
// after each page of PaperCutMode 3 and 4 among them. Job thread.
PrintOptions printOptionsFromSettings();

// DEBUG lines go to jobMessage; canceled() is jobCanceled(). Any thread.
class FilterEncoderEvents : public EncoderEvents {
 public:
  void log(const char* line) override;
  bool canceled() override;
};

// An encoder context on standard output (printer_io.h) with the session's
// command buffer as scratch. Job thread; valid while `session` and `events`
// live.
EncoderContext filterEncoderContext(PrintSession& session, FilterEncoderEvents& events);
