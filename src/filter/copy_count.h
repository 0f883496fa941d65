// The number of copies a page header may ask for.
#pragma once

#include <cstdint>

#include <cups/raster.h>

// CUPS accepts at most MaxCopies copies of a job, 9999 unless cupsd.conf
// says otherwise; a header asking for more is damaged or hostile.
inline constexpr uint32_t kMaxCopies = 9999;

// True when the header's NumCopies, taken as an unsigned 32-bit number, is
// at most kMaxCopies. Otherwise writes the final "ERROR: " line naming page
// `page`, the count and the limit, and returns false. Main thread.
bool copyCountAccepted(const cups_page_header2_t& header, int page);
