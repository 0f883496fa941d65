/*
 * Splits each setting between two moments, so a code that acts at one gives nothing at the other:
 * paperCutMode 3 cuts after each page, while cutAfterJob(3) is kNone. Unlisted codes do nothing.
 */
#include "engine/receipt_options.h"

PaperCut cutAfterJob(int32_t paperCutMode) {
  switch (paperCutMode) {
    case 1: return PaperCut::kPartial;
    case 2: return PaperCut::kFull;
    default: return PaperCut::kNone;
  }
}

PaperCut cutAfterEachPage(int32_t paperCutMode) {
  switch (paperCutMode) {
    case 3: return PaperCut::kPartial;
    case 4: return PaperCut::kFull;
    default: return PaperCut::kNone;
  }
}

int drawerAtJobStart(int32_t cashDrawer) {
  switch (cashDrawer) {
    case 1: return 1;
    case 3: return 2;
    default: return 0;
  }
}

int drawerAtJobEnd(int32_t cashDrawer) {
  switch (cashDrawer) {
    case 2: return 1;
    case 4: return 2;
    default: return 0;
  }
}
