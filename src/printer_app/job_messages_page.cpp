/*
 * Builds an HTML page with one table of jobs per printer, afresh for each request. The system is
 * registered as the callback's data, so servePage gets it back and walks its printers; showPrinter
 * then walks the jobs of each. The client is handed down as the data of both walks, and each level
 * writes straight to the same response. The order of the calls is therefore the order of the
 * markup, and a callback has to close the tags it opens.
 */
#include "printer_app/job_messages_page.h"

#include <ctime>
#include <string>

#include "printer_app/pappl_replacements.h"

namespace {

struct ReasonName {
  pappl_jreason_t bit;
  const char* keyword;
};

// The order here is the order in which jobReasonKeywords lists a job's reasons. A bit without an
// entry is left out of the text.
const ReasonName kReasonNames[] = {
    {PAPPL_JREASON_ABORTED_BY_SYSTEM, "aborted-by-system"},
    {PAPPL_JREASON_COMPRESSION_ERROR, "compression-error"},
    {PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "document-format-error"},
    {PAPPL_JREASON_DOCUMENT_PASSWORD_ERROR, "document-password-error"},
    {PAPPL_JREASON_DOCUMENT_PERMISSION_ERROR, "document-permission-error"},
    {PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "document-unprintable-error"},
    {PAPPL_JREASON_ERRORS_DETECTED, "errors-detected"},
    {PAPPL_JREASON_JOB_CANCELED_AT_DEVICE, "job-canceled-at-device"},
    {PAPPL_JREASON_JOB_CANCELED_BY_USER, "job-canceled-by-user"},
    {PAPPL_JREASON_JOB_COMPLETED_SUCCESSFULLY, "job-completed-successfully"},
    {PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS, "job-completed-with-errors"},
    {PAPPL_JREASON_JOB_COMPLETED_WITH_WARNINGS, "job-completed-with-warnings"},
    {PAPPL_JREASON_JOB_DATA_INSUFFICIENT, "job-data-insufficient"},
    {PAPPL_JREASON_JOB_INCOMING, "job-incoming"},
    {PAPPL_JREASON_JOB_PRINTING, "job-printing"},
    {PAPPL_JREASON_JOB_QUEUED, "job-queued"},
    {PAPPL_JREASON_JOB_SPOOLING, "job-spooling"},
    {PAPPL_JREASON_PRINTER_STOPPED, "printer-stopped"},
    {PAPPL_JREASON_PRINTER_STOPPED_PARTLY, "printer-stopped-partly"},
    {PAPPL_JREASON_PROCESSING_TO_STOP_POINT, "processing-to-stop-point"},
    {PAPPL_JREASON_QUEUED_IN_DEVICE, "queued-in-device"},
    {PAPPL_JREASON_WARNINGS_DETECTED, "warnings-detected"},
};

const char* stateName(ipp_jstate_t state) {
  switch (state) {
    case IPP_JSTATE_PENDING: return "pending";
    case IPP_JSTATE_HELD: return "held";
    case IPP_JSTATE_PROCESSING: return "processing";
    case IPP_JSTATE_STOPPED: return "stopped";
    case IPP_JSTATE_CANCELED: return "canceled";
    case IPP_JSTATE_ABORTED: return "aborted";
    case IPP_JSTATE_COMPLETED: return "completed";
  }
  // Covers a state value outside the cases above, so that showJob always has a string to print.
  return "unknown";
}

// Length 0 means up to the terminating null. Names and messages go through here because a "<" or
// "&" in them would otherwise be read as markup and break the table.
void escaped(pappl_client_t* client, const std::string& text) { papplClientHTMLEscape(client, text.c_str(), 0); }

void showJob(pappl_job_t* job, void* data) {
  pappl_client_t* client = static_cast<pappl_client_t*>(data);
  const ipp_jstate_t state = papplJobGetState(job);
  const std::string message = jobMessage(job);
  papplClientHTMLPrintf(client, "<tr><td>%d</td><td>", papplJobGetID(job));
  // A job may have no name; a std::string must not be built from a null pointer, so the cell is
  // left empty.
  escaped(client, papplJobGetName(job) ? papplJobGetName(job) : "");
  papplClientHTMLPrintf(client, "</td><td>%s</td><td>", stateName(state));
  escaped(client, message);
  papplClientHTMLPuts(client, "</td><td>");
  escaped(client, jobReasonKeywords(papplJobGetReasons(job)));
  papplClientHTMLPuts(client, "</td></tr>\n");
}

void showPrinter(pappl_printer_t* printer, void* data) {
  pappl_client_t* client = static_cast<pappl_client_t*>(data);
  papplClientHTMLPuts(client, "<h2 class=\"title\">");
  escaped(client, papplPrinterGetName(printer));
  papplClientHTMLPuts(client,
                      "</h2>\n<table class=\"list\" summary=\"Jobs\"><thead><tr><th>Job</th><th>Name</th>"
                      "<th>State</th><th>Message</th><th>Reasons</th></tr></thead><tbody>\n");
  // Starts at the first job (the index counts from 1) with no limit on their number, finished jobs
  // included.
  papplPrinterIterateAllJobs(printer, showJob, client, 1, 0);
  papplClientHTMLPuts(client, "</tbody></table>\n");
}

bool servePage(pappl_client_t* client, void* data) {
  pappl_system_t* system = static_cast<pappl_system_t*>(data);
  // The header has to go out before any markup. The length is given as 0 because the page's size
  // is not known until the jobs have been walked.
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
  // The browser loads the page again every 10 seconds, so states change on screen without the
  // user's doing.
  papplClientHTMLHeader(client, "Job messages", 10);
  papplClientHTMLPuts(client,
                      "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                      "<h1 class=\"title\">Job messages</h1>\n"
                      "<p>Each job's state and what it says: why a job was refused or stopped.</p>\n");
  papplSystemIteratePrinters(system, showPrinter, client);
  papplClientHTMLPuts(client, "</div></div></div>\n");
  papplClientHTMLFooter(client);
  return true;
}

}  // namespace

// Tests each table entry's bit in turn, with a separator before every keyword but the first:
// aborted-by-system and document-format-error together give "aborted-by-system,
// document-format-error". No known bit set gives "none".
std::string jobReasonKeywords(pappl_jreason_t reasons) {
  std::string text;
  for (const ReasonName& r : kReasonNames)
    if (reasons & r.bit) text += (text.empty() ? "" : ", ") + std::string(r.keyword);
  return text.empty() ? "none" : text;
}

void addJobMessagesPage(pappl_system_t* system) {
  papplSystemAddResourceCallback(system, kJobMessagesPath, "text/html", servePage, system);
  papplSystemAddLink(system, "Job messages", kJobMessagesPath, PAPPL_LOPTIONS_NAVIGATION);
}
