// How a refusal shows on a job: the reason keyword of each fault, and the
// reasons as the job messages page writes them.
#include "printer_app/job_limits.h"

#include <gtest/gtest.h>

#include "printer_app/job_messages_page.h"

namespace {

TEST(JobInput, EachFaultHasItsReason) {
  struct Case {
    InputFault fault;
    pappl_jreason_t reason;
    const char* keywords;
  } cases[] = {
      {InputFault::kNone, PAPPL_JREASON_NONE, "none"},
      {InputFault::kFormat, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "document-format-error"},
      {InputFault::kTruncated, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "document-format-error"},
      {InputFault::kUnprintable, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "document-unprintable-error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    EXPECT_EQ(jobReasonFor(c.fault), c.reason);
    EXPECT_EQ(jobReasonKeywords(jobReasonFor(c.fault)), c.keywords);
  }
  EXPECT_EQ(jobReasonKeywords(PAPPL_JREASON_DOCUMENT_FORMAT_ERROR | PAPPL_JREASON_JOB_CANCELED_BY_USER),
            "document-format-error, job-canceled-by-user");
}

}  // namespace
