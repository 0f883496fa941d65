#include "filter/receipt_job.h"

#include "engine/receipt_options.h"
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

bool beforeFirstPicture(PrintSession& session) {
  const int drawer = drawerAtJobStart(GetCashDrawer());
  return drawer == 0 || pulseDrawer(session, drawer);
}

bool finishReceiptJob(PrintSession& session) {
  if (!waitForPrinterReady(session)) return false;
  const Command cut = paperCutCommand(cutAfterJob(GetPaperCutMode()));
  if (cut.size > 0 && !sendToPrinter(cut.bytes, static_cast<size_t>(cut.size))) return false;
  const int drawer = drawerAtJobEnd(GetCashDrawer());
  return drawer == 0 || pulseDrawer(session, drawer);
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
  const int32_t trim = GetTrimBlank();
  const TrimmedRows trimmed = trimBlankRows(page, trim);
  if (trimmed.blankPicture)
    jobMessage("DEBUG: Nothing to print on this page: no picture sent.\n");
  else if (trim == 1 || trim == 2)
    jobMessage("DEBUG: Blank rows left out: %d before and %d after the print.\n", trimmed.before, trimmed.after);
  return {{trimmed.data, page.rowBytes, trimmed.rows}, trimmed.blankTailRows};
}
