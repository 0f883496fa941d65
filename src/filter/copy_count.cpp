/*
 * Refuses a page whose copy count exceeds the limit, leaving the error as the job's final message.
 */
#include "filter/copy_count.h"

#include "filter/job_messages.h"

bool copyCountAccepted(const cups_page_header2_t& header, int page) {
  if (header.NumCopies <= kMaxCopies) return true;
  finalMessage("ERROR: Page %d asks for %u copies, more than the limit of %u.\n", page, header.NumCopies, kMaxCopies);
  return false;
}
