/*
 * Builds the web pages for the system, for one printer and for its jobs, and carries out the
 * buttons on them. A request enters through a serve function; a POST is carried out first, so that
 * the page written afterwards shows its result in a banner. The HTML goes to the client piece by
 * piece, so the order of calls is the order on the page. contextFor reads the system's settings
 * before any printer's status is written, and its PageContext is handed down to the status and job
 * sections. The sentence functions at the end make plain text, which the page code escapes.
 */
#include "printer_app/home_pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "printer_app/paper_roll.h"
#include "printer_app/pappl_replacements.h"
#include "printer_app/printer_status.h"
#include "printer_app/test_page.h"

namespace {

// One printer-state-reasons bit and its text; printerReasonSentences walks the table from the top,
// so the row order is the order of the sentences.
struct ReasonSentence {
  pappl_preason_t bit;
  const char* sentence;
};

// PAPPL's order of printer-state-reasons, in the words of these printers.
const ReasonSentence kReasonSentences[] = {
    {PAPPL_PREASON_OTHER, "See the printer."},
    {PAPPL_PREASON_COVER_OPEN, "Cover open."},
    {PAPPL_PREASON_INPUT_TRAY_MISSING, "Paper tray missing."},
    {PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "Out of ink."},
    {PAPPL_PREASON_MARKER_SUPPLY_LOW, "Low ink."},
    {PAPPL_PREASON_MARKER_WASTE_ALMOST_FULL, "Waste bin almost full."},
    {PAPPL_PREASON_MARKER_WASTE_FULL, "Waste bin full."},
    {PAPPL_PREASON_MEDIA_EMPTY, "Out of paper."},
    {PAPPL_PREASON_MEDIA_JAM, "Paper jam."},
    {PAPPL_PREASON_MEDIA_LOW, "Paper low: have a new roll ready."},
    {PAPPL_PREASON_MEDIA_NEEDED, "Load paper."},
    {PAPPL_PREASON_OFFLINE, "Offline."},
    {PAPPL_PREASON_SPOOL_AREA_FULL, "Printer busy."},
    {PAPPL_PREASON_TONER_EMPTY, "Out of toner."},
    {PAPPL_PREASON_TONER_LOW, "Toner low."},
    {PAPPL_PREASON_DOOR_OPEN, "Door open."},
    {PAPPL_PREASON_IDENTIFY_PRINTER_REQUESTED, "Identify printer."},
};

// Time of day in the server's time zone, in the locale's own form ("14:05:09" in the C locale),
// without a date. localtime_r fills a local struct, so client threads do not share a result.
std::string clockText(time_t when) {
  struct tm date {};
  localtime_r(&when, &date);
  char text[64];
  std::strftime(text, sizeof text, "%X", &date);
  return text;
}

const char* endedWord(ipp_jstate_t state) {
  switch (state) {
    case IPP_JSTATE_ABORTED: return "aborted";
    case IPP_JSTATE_CANCELED: return "canceled";
    default: return "completed";
  }
}

// The newest job that ended, for the status sentence.
void findLastJob(pappl_job_t* job, void* data) {
  auto* glance = static_cast<PrinterGlance*>(data);
  // The highest job number wins, so the result does not depend on the order in which the jobs are
  // visited.
  if (papplJobGetID(job) > glance->lastJobId) {
    glance->lastJobId = papplJobGetID(job);
    glance->lastJobState = papplJobGetState(job);
    glance->lastJobTime = papplJobGetTimeCompleted(job);
  }
}

void countPrinter(pappl_printer_t* printer, void* data) {
  (void)printer;
  ++*static_cast<int*>(data);
}

// What a page needs of the system, read before it goes through the
// printers (PAPPL holds the system's lock meanwhile).
struct PageContext {
  pappl_client_t* client = nullptr;
  int printers = 0;
  int defaultPrinterId = 0;
  bool multiQueue = false;
  std::string loginPrefix;  // "https://HOST:PORT" for the pages that ask for the login, or ""
};

PageContext contextFor(pappl_client_t* client) {
  PageContext context;
  context.client = client;
  pappl_system_t* system = papplClientGetSystem(client);
  papplSystemIteratePrinters(system, countPrinter, &context.printers);
  context.defaultPrinterId = papplSystemGetDefaultPrinterID(system);
  const pappl_soptions_t options = papplSystemGetOptions(system);
  context.multiQueue = (options & PAPPL_SOPTIONS_MULTI_QUEUE) != 0;
  // Over HTTPS where PAPPL's own pages send the login there: a login over
  // the network is never sent in the clear.
  char password[100] = "";
  // Read just to learn whether a password is set: the first character is tested and the text is
  // used nowhere else.
  papplSystemGetPassword(system, password, sizeof password);
  // TLS must not be switched off; then either the system takes TLS alone, or the client is on
  // another machine and some login exists. A local browser on a system that also takes plain HTTP
  // gets an empty prefix, and its links stay plain paths on the connection it already has.
  const bool https =
      !(options & PAPPL_SOPTIONS_NO_TLS) &&
      (papplSystemGetTLSOnly(system) || (!httpAddrLocalhost(httpGetAddress(papplClientGetHTTP(client))) &&
                                         (papplSystemGetAuthService(system) || password[0])));
  if (https)
    context.loginPrefix =
        "https://" + std::string(papplClientGetHostName(client)) + ":" + std::to_string(papplClientGetHostPort(client));
  return context;
}

PrinterGlance glanceAt(pappl_printer_t* printer, const PageContext& context) {
  PrinterGlance glance;
  glance.state = papplPrinterGetState(printer);
  glance.reasons = papplPrinterGetReasons(printer);
  glance.holdingNewJobs = papplPrinterIsHoldingNewJobs(printer);
  glance.activeJobs = papplPrinterGetNumberOfActiveJobs(printer);
  // With one printer this is false even though the IDs match, and the status leaves the default
  // out.
  glance.defaultOfSeveral = context.printers > 1 && context.defaultPrinterId == papplPrinterGetID(printer);
  // Starts at the first completed job with limit 0, which PAPPL takes as no limit, so findLastJob
  // sees them all.
  papplPrinterIterateCompletedJobs(printer, findLastJob, &glance, 1, 0);
  return glance;
}

// Length 0 makes PAPPL escape up to the terminating null. Job names, owners and messages go
// through here, since they may hold characters that a browser would read as markup.
void escaped(pappl_client_t* client, const std::string& text) { papplClientHTMLEscape(client, text.c_str(), 0); }

// The configuration's rows: label and value, "Not set" for an empty one.
void configurationTable(pappl_client_t* client, std::initializer_list<std::pair<const char*, std::string>> rows) {
  papplClientHTMLPuts(client, "<table class=\"form\"><tbody>\n");
  // An empty string is the sign for a setting nobody made, so callers start their buffers empty.
  for (const auto& [label, value] : rows) {
    papplClientHTMLPrintf(client, "<tr><th>%s:</th><td>", label);
    escaped(client, value.empty() ? "Not set" : value);
    papplClientHTMLPuts(client, "</td></tr>\n");
  }
  papplClientHTMLPuts(client, "</tbody></table>\n");
}

// A button that posts ACTION to the printer's home page.
void actionButton(pappl_client_t* client, const char* uri, const char* action, const char* label) {
  // papplClientHTMLStartForm also writes PAPPL's hidden session value, which
  // papplClientIsValidForm looks for when the form comes back; a hand-written form tag would be
  // refused.
  papplClientHTMLStartForm(client, uri, false);
  papplClientHTMLPrintf(client,
                        "<input type=\"hidden\" name=\"action\" value=\"%s\"><input type=\"submit\" value=\"%s\">",
                        action, label);
  papplClientHTMLPuts(client, "</form>");
}

// A button that posts ACTION for job ID to the printer's jobs page.
void jobButton(pappl_client_t* client, const char* uri, const char* action, int id, const char* label) {
  // The field names "action" and "job-id" are what carryOutForJob reads; the number goes out in
  // decimal and is parsed back there.
  papplClientHTMLStartForm(client, uri, false);
  papplClientHTMLPrintf(client,
                        "<input type=\"hidden\" name=\"action\" value=\"%s\"><input type=\"hidden\" name=\"job-id\" "
                        "value=\"%d\"><input type=\"submit\" value=\"%s\">",
                        action, id, label);
  papplClientHTMLPuts(client, "</form>");
}

// The printer's status: icon, sentences, make and model, its pages and
// buttons. `onSystemPage`: the printer's name as a heading with "Delete".
void showStatus(const PageContext& context, pappl_printer_t* printer, bool onSystemPage) {
  pappl_client_t* client = context.client;
  char path[256];
  // A null sub-path gives the path without a closing slash, which suits the links built below;
  // `home` adds the slash to match the path addPrinterHomePage registers.
  papplPrinterGetPath(printer, nullptr, path, sizeof path);
  const std::string home = std::string(path) + "/";
  const bool multiQueue = context.multiQueue;
  const PrinterGlance glance = glanceAt(printer, context);
  if (onSystemPage) {
    papplClientHTMLPrintf(client, "<h2 class=\"title\"><a href=\"%s\">%s</a>", home.c_str(),
                          papplPrinterGetName(printer));
    if (multiQueue)
      papplClientHTMLPrintf(client, " <a class=\"btn\" href=\"%s\">Delete</a>",
                            (context.loginPrefix + path + "/delete").c_str());
    papplClientHTMLPuts(client, "</h2>\n");
  } else {
    papplClientHTMLPuts(client, "<h1 class=\"title\">Status</h1>\n");
  }
  papplClientHTMLPrintf(client, "<p id=\"printer-status\"><img class=\"%s\" src=\"%s/icon-md.png\">",
                        ippEnumString("printer-state", glance.state), path);
  escaped(client, printerStatusText(glance));
  papplClientHTMLPrintf(client, "<br><a href=\"%s/paper\">Paper left</a>: ", path);
  escaped(client, paperLeftText(paperTallyOf(printer).roll()));
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  papplClientHTMLPuts(client, "<br>");
  escaped(client, data.make_and_model);
  papplClientHTMLPuts(client, "</p>\n<div class=\"btn\">");
  // The printer's own pages, as PAPPL links them from its status.
  const char* const pages[][2] = {
      {"media", "Media"}, {"paper", "Paper and drawer"}, {"printing", "Printing Defaults"}, {"supplies", "Supplies"}};
  for (const auto& page : pages)
    papplClientHTMLPrintf(client, "<a class=\"btn\" href=\"%s/%s\">%s</a> ", path, page[0], page[1]);
  // With a limit of one active job the printer gets no hold or release button; showJob leaves out
  // "Hold Job" by the same test.
  const bool oneAtATime = papplPrinterGetMaxActiveJobs(printer) == 1;
  if (!oneAtATime)
    actionButton(client, home.c_str(), glance.holdingNewJobs ? "release-held-new-jobs" : "hold-new-jobs",
                 glance.holdingNewJobs ? "Release Held New Jobs" : "Hold New Jobs");
  // The action names here must match the strings carryOut compares; an unmatched one ends as
  // "Unknown action."
  actionButton(client, home.c_str(), "identify-printer", "Identify Printer");
  actionButton(client, home.c_str(), "print-test-page", "Print Test Page");
  if (multiQueue) {
    if (glance.state == IPP_PSTATE_STOPPED)
      actionButton(client, home.c_str(), "resume-printer", "Resume Printing");
    else
      actionButton(client, home.c_str(), "pause-printer", "Pause Printing");
    if (context.defaultPrinterId != papplPrinterGetID(printer))
      actionButton(client, home.c_str(), "set-as-default", "Set as Default");
    if (!onSystemPage)
      papplClientHTMLPrintf(client, " <a class=\"btn\" href=\"%s\">Delete Printer</a>",
                            (context.loginPrefix + path + "/delete").c_str());
  }
  papplClientHTMLPuts(client, "<br clear=\"all\"></div>\n");
}

void showStatusOnSystemPage(pappl_printer_t* printer, void* data) {
  showStatus(*static_cast<const PageContext*>(data), printer, true);
}

// What showJob needs besides the job: the client to write to and the jobs page its buttons post
// to, even when the list stands on the printer's home page.
struct JobRows {
  pappl_client_t* client;
  std::string jobsUri;
};

// One row of the job list: number, name, owner, pages, the state with its
// time and the job's message, and the buttons PAPPL's jobs page acts on.
void showJob(pappl_job_t* job, void* data) {
  const JobRows* rows = static_cast<const JobRows*>(data);
  pappl_client_t* client = rows->client;
  const int id = papplJobGetID(job);
  const ipp_jstate_t state = papplJobGetState(job);
  // IPP numbers the job states so that pending 3, held 4, processing 5 and stopped 6 come before
  // canceled 7, aborted 8 and completed 9: below IPP_JSTATE_CANCELED means not ended. A canceled
  // job still in one of the first four shows as canceling.
  const bool canceling = papplJobIsCanceled(job) && state < IPP_JSTATE_CANCELED;
  papplClientHTMLPrintf(client, "<tr><td>%d</td><td>", id);
  // A job may lack a name or an owner; a std::string must not be built from null, so an empty text
  // takes its place.
  escaped(client, papplJobGetName(job) ? papplJobGetName(job) : "");
  papplClientHTMLPuts(client, "</td><td>");
  escaped(client, papplJobGetUsername(job) ? papplJobGetUsername(job) : "");
  papplClientHTMLPrintf(client, "</td><td>%d</td><td class=\"job-status\">", papplJobGetImpressionsCompleted(job));
  escaped(client, jobWhenText(state, canceling, papplJobGetTimeCreated(job), papplJobGetTimeProcessed(job),
                              papplJobGetTimeCompleted(job)));
  const std::string message = jobMessage(job);
  if (!message.empty() && !(state >= IPP_JSTATE_CANCELED && message == kPrintingAgainMessage)) {
    papplClientHTMLPuts(client, "<br><span class=\"job-message\">");
    escaped(client, message);
    papplClientHTMLPuts(client, "</span>");
  }
  papplClientHTMLPuts(client, "</td><td>");
  const char* uri = rows->jobsUri.c_str();
  if (state < IPP_JSTATE_CANCELED && !canceling) jobButton(client, uri, "cancel-job", id, "Cancel Job");
  if (state == IPP_JSTATE_PENDING && papplPrinterGetMaxActiveJobs(papplJobGetPrinter(job)) != 1)
    jobButton(client, uri, "hold-job", id, "Hold Job");
  if (state == IPP_JSTATE_HELD) jobButton(client, uri, "release-job", id, "Release Job");
  papplClientHTMLPuts(client, "</td></tr>\n");
}

// Both the length of a page and the step of the links, so that going to older jobs in an unchanged
// list neither repeats nor skips a row.
constexpr int kJobsPerPage = 20;

// The printer's jobs from the `first`-th (1 is the newest), a page of them,
// with links to the pages before and after on the jobs page.
void showJobs(const PageContext& context, pappl_printer_t* printer, int first) {
  pappl_client_t* client = context.client;
  char path[256];
  papplPrinterGetPath(printer, "jobs", path, sizeof path);
  papplClientHTMLPrintf(client, "<h1 class=\"title\"><a href=\"%s\">Jobs</a>", path);
  if (papplPrinterGetNumberOfActiveJobs(printer) > 0) {
    char cancelAll[256];
    papplPrinterGetPath(printer, "cancelall", cancelAll, sizeof cancelAll);
    papplClientHTMLPrintf(client, " <a class=\"btn\" href=\"%s\">Cancel All Jobs</a>",
                          (context.loginPrefix + cancelAll).c_str());
  }
  papplClientHTMLPuts(client, "</h1>\n");
  const int total = papplPrinterGetNumberOfJobs(printer);
  if (total == 0) {
    papplClientHTMLPuts(client, "<p>No jobs in history.</p>\n");
    return;
  }
  papplClientHTMLPuts(client,
                      "<table class=\"list\" summary=\"Jobs\"><thead><tr><th>Job #</th><th>Name</th><th>Owner</th>"
                      "<th>Pages</th><th>Status</th><th></th></tr></thead><tbody>\n");
  JobRows rows{client, path};
  papplPrinterIterateAllJobs(printer, showJob, &rows, first, kJobsPerPage);
  papplClientHTMLPuts(client, "</tbody></table>\n");
  // With 45 jobs, first = 1 links to 21 alone, as 1 + 20 <= 45; first = 21 links to 1 and 41;
  // first = 41 links back to 21 alone, as 61 > 45. A start typed in by hand, such as 15, goes back
  // to 1 rather than to -5. Exactly 20 jobs need no links, since 21 > 20.
  if (first > 1 || first + kJobsPerPage <= total) {
    papplClientHTMLPuts(client, "<div class=\"pager\">");
    if (first > 1)
      papplClientHTMLPrintf(client, "<a class=\"btn\" href=\"%s?job-index=%d\">&laquo; Newer</a> ", path,
                            first > kJobsPerPage ? first - kJobsPerPage : 1);
    if (first + kJobsPerPage <= total)
      papplClientHTMLPrintf(client, "<a class=\"btn\" href=\"%s?job-index=%d\">Older &raquo;</a>", path,
                            first + kJobsPerPage);
    papplClientHTMLPuts(client, "</div>\n");
  }
}

// Carries out a job's button; the banner text.
std::string carryOutForJob(pappl_client_t* client, pappl_printer_t* printer) {
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  std::string status;
  const char* user = papplClientGetUsername(client);
  // PAPPL's hold and release take a user name; without a login they get "guest".
  if (!user || !*user) user = "guest";
  const char* action = cupsGetOption("action", count, form);
  const char* id = cupsGetOption("job-id", count, form);
  char* end = nullptr;
  // The whole text must be a positive int: "12" gives 12, "12x" fails because `end` stops at the
  // x, and an empty text gives 0, which the range test refuses. The range test also comes before
  // the cast to int, which could otherwise turn a larger number into another job's.
  const long number = id ? std::strtol(id, &end, 10) : 0;
  pappl_job_t* job = id && *end == '\0' && number > 0 && number <= INT32_MAX
                         ? papplPrinterFindJob(printer, static_cast<int>(number))
                         : nullptr;
  // The first failing test gives the banner, and the form's validity is settled before any action,
  // so a form that fails it changes no job.
  if (count == 0)
    status = "Invalid form data.";
  else if (!papplClientIsValidForm(client, count, form))
    status = "Invalid form submission.";
  else if (!job)
    status = "Invalid job ID.";
  else if (!action)
    status = "Missing action.";
  else if (!std::strcmp(action, "cancel-job")) {
    papplJobCancel(job);
    status = "Job canceled.";
  } else if (!std::strcmp(action, "hold-job"))
    status = papplJobHold(job, user, "indefinite", 0) ? "Job held." : "Unable to hold job.";
  else if (!std::strcmp(action, "release-job"))
    status = papplJobRelease(job, user) ? "Job released." : "Unable to release job.";
  else
    status = "Unknown action.";
  // `action` and `id` point into the options, so these are freed after the last comparison;
  // `status` holds its own text.
  cupsFreeOptions(count, form);
  return status;
}

bool serveJobs(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = static_cast<pappl_printer_t*>(data);
  // The login comes before GET as well as POST here, unlike on the printer's home page. PAPPL has
  // already answered the client when it returns false, so the request counts as handled.
  if (!papplClientHTMLAuthorize(client)) return true;
  std::string status;
  int first = 1;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    status = carryOutForJob(client, printer);
  } else {
    cups_option_t* form = nullptr;
    const int count = papplClientGetForm(client, &form);
    if (const char* index = cupsGetOption("job-index", count, form)) {
      // A number from 1; anything else shows the first page.
      char* end = nullptr;
      const long value = std::strtol(index, &end, 10);
      // "21" starts the list at the 21st newest job; "0", "-5", "abc" and "21x" leave `first` at
      // 1.
      if (end != index && *end == '\0' && value > 1 && value <= INT32_MAX) first = static_cast<int>(value);
    }
    cupsFreeOptions(count, form);
  }
  const bool busy = papplPrinterGetNumberOfActiveJobs(printer) > 0;
  papplClientHTMLPrinterHeader(client, printer, nullptr, busy ? 10 : 0, nullptr, nullptr);  // the list has its heading
  if (!status.empty()) {
    papplClientHTMLPuts(client, "<div class=\"banner\">");
    escaped(client, status);
    papplClientHTMLPuts(client, "</div>\n");
  }
  showJobs(contextFor(client), printer, first);
  papplClientHTMLPrinterFooter(client);
  return true;
}

// Carries out a button of the printer's status; the banner text.
std::string carryOut(pappl_client_t* client, pappl_printer_t* printer) {
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  std::string status;
  const char* action = cupsGetOption("action", count, form);
  const char* user = papplClientGetUsername(client);
  if (!user || !*user) user = "guest";
  if (count == 0) {
    status = "Invalid form data.";
  } else if (!papplClientIsValidForm(client, count, form)) {
    status = "Invalid form submission.";
  } else if (!action) {
    status = "Missing action.";
  } else if (!std::strcmp(action, "hold-new-jobs")) {
    papplPrinterHoldNewJobs(printer);
    status = "Holding new jobs.";
  } else if (!std::strcmp(action, "release-held-new-jobs")) {
    papplPrinterReleaseHeldNewJobs(printer, user);
    status = "Released held new jobs.";
  } else if (!std::strcmp(action, "identify-printer")) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    if (data.identify_cb) {
      data.identify_cb(printer, data.identify_supported, "Hello.");
      status = "Printer identified: a slip is on its way.";
    } else {
      status = "Unable to identify printer.";
    }
  } else if (!std::strcmp(action, "print-test-page")) {
    char file[1024];
    // makeTestPage leaves the path of the picture in `file`, and the job is created from that
    // path, so a failure to make the picture ends here without a job.
    if (!makeTestPage(printer, file, sizeof file))
      status = "Unable to make the test page.";
    else if (!papplJobCreateWithFile(printer, user, "image/png", "Test Page", 0, nullptr, file))
      status = "Unable to create test print job.";
    else
      status = "Test page printed.";
  } else if (!std::strcmp(action, "pause-printer")) {
    papplPrinterPause(printer);
    // A printer in the middle of a job stops after it, so the state read back decides between
    // paused and pausing.
    status = papplPrinterGetState(printer) == IPP_PSTATE_STOPPED ? "Printer paused." : "Printer pausing.";
  } else if (!std::strcmp(action, "resume-printer")) {
    papplPrinterResume(printer);
    status = "Printer resuming.";
  } else if (!std::strcmp(action, "set-as-default")) {
    papplSystemSetDefaultPrinterID(papplPrinterGetSystem(printer), papplPrinterGetID(printer));
    status = "Default printer set.";
  } else {
    status = "Unknown action.";
  }
  cupsFreeOptions(count, form);
  return status;
}

bool servePrinterHome(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = static_cast<pappl_printer_t*>(data);
  std::string status;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    // Reading the page needs no login; a button does. After a refused login PAPPL has sent the
    // answer, and nothing more may be written.
    if (!papplClientHTMLAuthorize(client)) return true;
    status = carryOut(client, printer);
  }
  // While jobs wait or print, the page follows them.
  const bool busy = papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING ||
                    papplPrinterGetNumberOfActiveJobs(printer) > 0 || !status.empty();
  // A banner counts as busy too, so the page is loaded again after 10 seconds and shows what the
  // button led to even if no job is active.
  papplClientHTMLPrinterHeader(client, printer, nullptr, busy ? 10 : 0, nullptr, nullptr);
  papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-6\">\n");
  const PageContext context = contextFor(client);
  showStatus(context, printer, false);
  if (!status.empty()) {
    papplClientHTMLPuts(client, "<div class=\"banner\">");
    escaped(client, status);
    papplClientHTMLPuts(client, "</div>\n");
  }
  char path[256];
  papplPrinterGetPath(printer, "config", path, sizeof path);
  papplClientHTMLPrintf(client, "<h1 class=\"title\">Configuration <a class=\"btn\" href=\"%s\">Change</a></h1>\n",
                        (context.loginPrefix + path).c_str());
  // Empty to begin with, as is the zeroed contact: a value PAPPL does not fill in then shows as
  // "Not set".
  char location[256] = "", organization[256] = "";
  pappl_contact_t contact{};
  papplPrinterGetContact(printer, &contact);
  papplPrinterGetLocation(printer, location, sizeof location);
  papplPrinterGetOrganization(printer, organization, sizeof organization);
  configurationTable(client, {{"Name", papplPrinterGetName(printer)},
                              {"Location", location},
                              {"Organization", organization},
                              {"Contact", contact.name}});
  papplClientHTMLPuts(client, "</div><div class=\"col-6\">\n");
  showJobs(context, printer, 1);
  papplClientHTMLPuts(client, "</div></div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

bool serveSystemHome(pappl_client_t* client, void* data) {
  pappl_system_t* system = static_cast<pappl_system_t*>(data);
  // The printer pages leave this answer to papplClientHTMLPrinterHeader; papplClientHTMLHeader
  // writes only HTML, so the status line and type have to go out first.
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
  PageContext context = contextFor(client);
  papplClientHTMLHeader(client, nullptr, 10);
  pappl_version_t version{};
  if (papplSystemGetVersions(system, 1, &version) > 0 && version.sversion[0])
    papplClientHTMLPrintf(client,
                          "<div class=\"header2\"><div class=\"row\"><div class=\"col-12 nav\">Version %s</div></div>"
                          "</div>\n",
                          version.sversion);
  papplClientHTMLPrintf(client,
                        "<div class=\"content\"><div class=\"row\"><div class=\"col-6\">\n"
                        "<h1 class=\"title\">Configuration <a class=\"btn\" href=\"%s\">Change</a></h1>\n",
                        (context.loginPrefix + "/config").c_str());
  char name[256] = "", location[256] = "", organization[256] = "";
  pappl_contact_t contact{};
  papplSystemGetDNSSDName(system, name, sizeof name);
  papplSystemGetLocation(system, location, sizeof location);
  papplSystemGetOrganization(system, organization, sizeof organization);
  papplSystemGetContact(system, &contact);
  configurationTable(
      client, {{"Name", name}, {"Location", location}, {"Organization", organization}, {"Contact", contact.name}});
  papplClientHTMLPrintf(client,
                        "</div><div class=\"col-6\">\n<h1 class=\"title\">Printers</h1>\n"
                        "<div class=\"btn\"><a class=\"btn\" href=\"%s\">Add Printer</a></div>\n",
                        (context.loginPrefix + "/addprinter").c_str());
  papplSystemIteratePrinters(system, showStatusOnSystemPage, &context);
  papplClientHTMLPuts(client, "</div></div></div>\n");
  papplClientHTMLFooter(client);
  return true;
}

}  // namespace

// Cover open and media empty together give "Cover open. Out of paper."; no bit set gives an empty
// string, and bits outside the table add nothing.
std::string printerReasonSentences(pappl_preason_t reasons) {
  std::string text;
  for (const ReasonSentence& r : kReasonSentences)
    if (reasons & r.bit) text += (text.empty() ? "" : " ") + std::string(r.sentence);
  return text;
}

// The parts follow in a fixed order, each later one bringing its own leading space. An idle
// printer low on paper with two active jobs might read "Idle. Paper low: have a new roll ready. 2
// jobs in the queue. Last job: 14, aborted at 14:05:09."
std::string printerStatusText(const PrinterGlance& glance) {
  std::string text;
  switch (glance.state) {
    case IPP_PSTATE_PROCESSING: text = "Printing."; break;
    case IPP_PSTATE_STOPPED: text = "Stopped."; break;
    // "Ready" is claimed only while no reason is set; with one, the sentences that follow say what
    // the printer needs.
    default: text = glance.reasons == PAPPL_PREASON_NONE ? "Idle, ready." : "Idle."; break;
  }
  const std::string reasons = printerReasonSentences(glance.reasons);
  if (!reasons.empty()) text += " " + reasons;
  if (glance.holdingNewJobs) text += " Holding new jobs.";
  if (glance.activeJobs == 0)
    text += " No jobs waiting.";
  else
    text += " " + std::to_string(glance.activeJobs) + (glance.activeJobs == 1 ? " job" : " jobs") + " in the queue.";
  if (glance.lastJobId > 0)
    text += " Last job: " + std::to_string(glance.lastJobId) + ", " + endedWord(glance.lastJobState) + " at " +
            clockText(glance.lastJobTime) + ".";
  if (glance.defaultOfSeveral) text += " Default printer.";
  return text;
}

// Canceling is tested first, because such a job still has one of the unfinished states and would
// otherwise read as queued or started.
std::string jobWhenText(ipp_jstate_t state, bool canceling, time_t created, time_t processed, time_t completed) {
  if (canceling) return "Canceling";
  switch (state) {
    case IPP_JSTATE_PENDING: return "Queued at " + clockText(created);
    case IPP_JSTATE_HELD: return "Held, queued at " + clockText(created);
    case IPP_JSTATE_PROCESSING:
    case IPP_JSTATE_STOPPED: return "Started at " + clockText(processed);
    case IPP_JSTATE_ABORTED: return "Aborted at " + clockText(completed);
    case IPP_JSTATE_CANCELED: return "Canceled at " + clockText(completed);
    case IPP_JSTATE_COMPLETED: return "Completed at " + clockText(completed);
  }
  // Reached only for a value outside the seven states; without a default the compiler can point
  // out a state that has no case.
  return "";
}

void addSystemHomePage(pappl_system_t* system) {
  papplSystemAddResourceCallback(system, "/", "text/html", serveSystemHome, system);
}

// Registers the two paths the forms and links use: an empty sub-path gives the printer's path with
// its closing slash, where the status buttons post, and "jobs" the page for the job buttons.
// `printer` comes back to the callbacks as `data`, so it has to stay valid while they can be
// called.
void addPrinterHomePage(pappl_printer_t* printer) {
  char path[256];
  papplPrinterGetPath(printer, "", path, sizeof path);
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", servePrinterHome, printer);
  papplPrinterGetPath(printer, "jobs", path, sizeof path);
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", serveJobs, printer);
}
