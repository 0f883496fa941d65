#include "filter/receipt_job.h"

#include <cstring>

#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/printer_io.h"
#include "filter/status_monitor.h"
#include "image/packed_rows.h"
#include "printer/commands.h"
#include "printer/settings.h"

namespace {

// Sends the pulse for `drawer` (1 or 2) unless the job already had one.
bool pulseDrawer(PrintSession& session, int drawer) {
  if (session.drawerPulsed) return true;
  session.drawerPulsed = true;
  const Command pulse = drawerPulseCommand(drawer);
  jobMessage("DEBUG: Cash drawer %d opened: pulse of %d ms.\n", drawer, 2 * kDrawerPulseOnUnits);
  return sendToPrinter(pulse.bytes, static_cast<size_t>(pulse.size));
}

}  // namespace

PaperCut cutAfterEachPage() {
  switch (GetPaperCutMode()) {
    case 3: return PaperCut::kPartial;
    case 4: return PaperCut::kFull;
    default: return PaperCut::kNone;
  }
}

bool beforeFirstPicture(PrintSession& session) {
  const int32_t drawer = GetCashDrawer();
  if (drawer == 1 || drawer == 3) return pulseDrawer(session, drawer == 1 ? 1 : 2);
  return true;
}

bool finishReceiptJob(PrintSession& session) {
  if (!waitForPrinterReady(session)) return false;
  const int32_t mode = GetPaperCutMode();
  if (mode == 1 || mode == 2) {
    const Command cut = paperCutCommand(mode == 1 ? PaperCut::kPartial : PaperCut::kFull);
    if (!sendToPrinter(cut.bytes, static_cast<size_t>(cut.size))) return false;
  }
  const int32_t drawer = GetCashDrawer();
  if (drawer == 2 || drawer == 4) return pulseDrawer(session, drawer == 2 ? 1 : 2);
  return true;
}

PreparedPage prepareReceiptPage(const PageRows& rows, uint32_t pageWidth) {
  PageRows page = rows;
  const int32_t printable = GetPrintableWidth();
  if (printable > 0 && pageWidth > static_cast<uint32_t>(printable)) {
    jobMessage("WARNING: The page is %u dots wide, wider than the printer's %d printable dots; it is cut to "
               "them.\n",
               pageWidth, printable);
    page.rowBytes = narrowPackedRows(page.data, page.rowBytes, page.pictureRows + page.tailRows, printable);
  }
  PreparedPage prepared{{page.data, page.rowBytes, page.pictureRows + page.tailRows}, 0};
  const int32_t trim = GetTrimBlank();
  if (trim != 1 && trim != 2) return prepared;

  const size_t rowBytes = static_cast<size_t>(page.rowBytes);
  const InkedRows inked = findInkedRows(page.data, page.rowBytes, page.pictureRows);
  unsigned char* tail = page.data + static_cast<size_t>(page.pictureRows) * rowBytes;
  if (inked.last < inked.first) {
    jobMessage("DEBUG: Nothing to print on this page: no picture sent.\n");
    const bool tailPrints = findInkedRows(tail, page.rowBytes, page.tailRows).last >= 0;
    if (tailPrints) return {{tail, page.rowBytes, page.tailRows}, 0};
    return {{page.data, page.rowBytes, 0}, page.tailRows};
  }
  const int32_t first = trim == 2 ? inked.first : 0;
  const int32_t keep = inked.last + 1;
  if (keep < page.pictureRows)
    std::memmove(page.data + static_cast<size_t>(keep) * rowBytes, tail, static_cast<size_t>(page.tailRows) * rowBytes);
  jobMessage("DEBUG: Blank rows left out: %d before and %d after the print.\n", first, page.pictureRows - keep);
  prepared.picture = {page.data + static_cast<size_t>(first) * rowBytes, page.rowBytes,
                      keep - first + page.tailRows};
  return prepared;
}
