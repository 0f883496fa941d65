// The receipt options of a job as the filter applies them: the cut after
// each page or after the job, the cash drawer pulse at the job's start or
// end, blank rows left out, and pages cut to the head's width.
//
// Every function runs on the job thread. With the options absent (0 or -1)
// none of them sends a byte or changes a picture.
#pragma once

#include <cstdint>

#include "engine/page_encoder.h"
#include "engine/print_session.h"
#include "image/packed_rows.h"

// Just before the job's first picture, once the printer is ready: the pulse
// of CashDrawer 1 (drawer 1) or 3 (drawer 2), once per job. Returns false
// when it could not be sent.
bool beforeFirstPicture(PrintSession& session);

// The end of a job whose pages were all sent: waits until the printer is
// ready (a fault reported after the last copy or page holds the job until
// the printer reports normal three times), then sends the cut of
// PaperCutMode 1 (partial) or 2 (full) and the pulse of CashDrawer 2 or 4.
// Returns false when the job was canceled or the output failed meanwhile.
bool finishReceiptJob(PrintSession& session);

// What a page sends after the receipt options: `picture` (rows to send,
// possibly none) and the blank rows to feed instead of sending them.
struct PreparedPage {
  PackedPicture picture;
  int32_t blankFeedUnits;
};

// Applies the head width and TrimBlank to a page whose rows are what will
// print (after binarization and inversion), in place: rows wider than the
// PPD's printable width are cut to it (with a WARNING line naming
// `pageWidth`, the page's dots); then trimBlankRows (image/packed_rows.h)
// with the PPD's TrimBlank, its tail fed as blank rows of one unit each.
PreparedPage prepareReceiptPage(const PageRows& rows, uint32_t pageWidth);
