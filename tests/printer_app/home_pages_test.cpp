// The home pages' sentences: a printer's status reads as whole sentences
// with one full stop each (never "Out of paper.."), says "ready" only when
// nothing is wrong, counts the jobs waiting and names the last job's end;
// a job's line gives its state with the right one of its times.
#include "printer_app/home_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Pins the time zone for each test, so the clock times in the expected sentences hold whatever
// zone the machine uses.
class HomePages : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);  // NOLINT(concurrency-mt-unsafe): the test's own thread only
    // Makes the C library take over the changed TZ; localtime_r is not required to reread it by
    // itself.
    tzset();
  }
};

// 2026-12-18 14:31:23 UTC.
constexpr time_t kAt = 1797604283;

TEST_F(HomePages, PrinterStatusReadsAsSentences) {
  struct Case {
    const char* what;
    PrinterGlance glance;
    const char* text;
  };
  // The fourth case gives a completed state but job id 0 and time 0: no "Last job" sentence may
  // appear. The empty {} relies on the struct's defaults reading as an idle printer.
  const Case cases[] = {
      {"idle, nothing printed yet", {}, "Idle, ready. No jobs waiting."},
      {"idle after a completed job",
       {IPP_PSTATE_IDLE, PAPPL_PREASON_NONE, false, false, 0, 7, IPP_JSTATE_COMPLETED, kAt},
       "Idle, ready. No jobs waiting. Last job: 7, completed at 14:31:23."},
      {"a job waits for paper",
       {IPP_PSTATE_PROCESSING, PAPPL_PREASON_MEDIA_EMPTY, false, false, 1, 3, IPP_JSTATE_ABORTED, kAt},
       "Printing. Out of paper. 1 job in the queue. Last job: 3, aborted at 14:31:23."},
      {"idle but the cover is open and the roll low",
       {IPP_PSTATE_IDLE, PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_LOW, false, false, 0, 0, IPP_JSTATE_COMPLETED,
        0},
       "Idle. Cover open. Paper low: have a new roll ready. No jobs waiting."},
      {"paused, holding, default of several",
       {IPP_PSTATE_STOPPED, PAPPL_PREASON_NONE, true, true, 2, 9, IPP_JSTATE_CANCELED, kAt},
       "Stopped. Holding new jobs. 2 jobs in the queue. Last job: 9, canceled at 14:31:23. Default printer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = printerStatusText(c.glance);
    EXPECT_EQ(text, c.text);
    // Fails on a doubled full stop even when the same slip stands in the expected text.
    EXPECT_EQ(text.find(".."), std::string::npos);
  }
}

TEST_F(HomePages, EveryReasonIsOneSentenceWithOneFullStop) {
  // Shifts a single bit from the first reason to the last, so each is asked for alone; a reason
  // added above the end value is not covered until this bound moves.
  for (pappl_preason_t bit = PAPPL_PREASON_OTHER; bit <= PAPPL_PREASON_IDENTIFY_PRINTER_REQUESTED; bit <<= 1) {
    SCOPED_TRACE(bit);
    const std::string sentence = printerReasonSentences(bit);
    // Must stop here on an empty sentence: back() on an empty string is undefined.
    ASSERT_FALSE(sentence.empty());
    EXPECT_EQ(sentence.back(), '.');
    EXPECT_EQ(sentence.find(".."), std::string::npos);
    // The first full stop being the last character proves there is just one.
    EXPECT_EQ(sentence.find('.'), sentence.size() - 1) << sentence;
  }
  EXPECT_EQ(printerReasonSentences(PAPPL_PREASON_NONE), "");
  EXPECT_EQ(printerReasonSentences(PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_JAM), "Out of paper. Paper jam.");
}

TEST_F(HomePages, JobLineTakesTheTimeOfItsState) {
  // Three different times, so a line using the wrong one shows: 14:31:23, 14:32:23 and 15:31:23.
  const time_t created = kAt, processed = kAt + 60, completed = kAt + 3600;
  struct Case {
    ipp_jstate_t state;
    bool canceling;
    const char* text;
  };
  const Case cases[] = {
      {IPP_JSTATE_PENDING, false, "Queued at 14:31:23"},
      {IPP_JSTATE_HELD, false, "Held, queued at 14:31:23"},
      {IPP_JSTATE_PROCESSING, false, "Started at 14:32:23"},
      {IPP_JSTATE_STOPPED, false, "Started at 14:32:23"},
      {IPP_JSTATE_PROCESSING, true, "Canceling"},
      {IPP_JSTATE_ABORTED, false, "Aborted at 15:31:23"},
      {IPP_JSTATE_CANCELED, false, "Canceled at 15:31:23"},
      {IPP_JSTATE_COMPLETED, false, "Completed at 15:31:23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(jobWhenText(c.state, c.canceling, created, processed, completed), c.text);
  }
}

}  // namespace
