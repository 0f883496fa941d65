/*
 * Serves a web page for a printer that shows the paper left on its roll and offers forms for the
 * roll, the cash drawers and the cutter. addPaperPage registers servePage with the printer as its
 * data. A request is authorised first, then a posted form is carried out, and only then is the
 * roll read and the page written, with the outcome as a banner.
 */
#include "printer_app/paper_page.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/paper_count.h"
#include "printer_app/command_jobs.h"
#include "printer_app/paper_roll.h"

namespace {

struct ActionName {
  const char* name;
  PaperAction action;
};

// These names must match the hidden action fields that servePage writes. A name with no row here
// ends as kNone and the banner "Unknown action."
const ActionName kActions[] = {
    {"new-roll", PaperAction::kNewRoll}, {"roll-length", PaperAction::kRollLength}, {"drawer-1", PaperAction::kDrawer1},
    {"drawer-2", PaperAction::kDrawer2}, {"feed-cut", PaperAction::kFeedAndCut},
};

// Carries out a posted form; the banner text.
std::string carryOut(pappl_client_t* client, pappl_printer_t* printer) {
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  std::string status;
  // Nothing is carried out until both checks pass. The second rests on the hidden session field
  // that papplClientHTMLStartForm puts in a form, so a form written without that call is refused.
  if (count == 0) {
    status = "Invalid form data.";
  } else if (!papplClientIsValidForm(client, count, form)) {
    status = "Invalid form submission.";
  } else {
    const char* user = papplClientGetUsername(client);
    auto queued = [&](const char* name, const CommandBytes& bytes) {
      const int id = submitCommandJob(printer, user, name, bytes);
      return id ? std::string(name) + ": job " + std::to_string(id) + " queued."
                : "Unable to queue " + std::string(name) + ".";
    };
    switch (paperActionNamed(cupsGetOption("action", count, form))) {
      case PaperAction::kNewRoll:
        newPaperRoll(printer);
        status = "New roll: the paper count starts again.";
        break;
      case PaperAction::kRollLength:
        // 0 can stand for unusable text because a valid length is at least 1000 mm. The stored
        // length is then left alone.
        if (const int mm = rollLengthFromText(cupsGetOption("roll-length", count, form))) {
          setPaperRollLength(printer, mm);
          status = "Roll length saved.";
        } else {
          status =
              "The roll length must be a number of metres from 1 to " + std::to_string(kMaxRollLengthMm / 1000) + ".";
        }
        break;
      case PaperAction::kDrawer1: status = queued("Open cash drawer 1", drawerJobBytes(1)); break;
      case PaperAction::kDrawer2: status = queued("Open cash drawer 2", drawerJobBytes(2)); break;
      case PaperAction::kFeedAndCut: status = queued("Feed and cut", feedAndCutJobBytes()); break;
      case PaperAction::kNone: status = "Unknown action."; break;
    }
  }
  // Freed only after the switch, since the texts cupsGetOption returns belong to the form.
  cupsFreeOptions(count, form);
  return status;
}

void actionButton(pappl_client_t* client, const char* action, const char* label) {
  papplClientHTMLStartForm(client, papplClientGetURI(client), false);
  papplClientHTMLPrintf(
      client, "<input type=\"hidden\" name=\"action\" value=\"%s\"><input type=\"submit\" value=\"%s\"></form>", action,
      label);
}

bool servePage(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = static_cast<pappl_printer_t*>(data);
  // On false PAPPL has already answered the client, so nothing more may be written; returning true
  // says that the request was handled.
  if (!papplClientHTMLAuthorize(client)) return true;
  std::string status;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) status = carryOut(client, printer);

  // Read after carryOut, so that a new roll or length shows at once. The text, the warning and the
  // bar use this one value and so agree.
  const PaperRoll roll = paperTallyOf(printer).roll();
  papplClientHTMLPrinterHeader(client, printer, "Paper and drawer", 0, nullptr, nullptr);
  papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n");
  if (!status.empty()) {
    papplClientHTMLPuts(client, "<div class=\"banner\">");
    papplClientHTMLEscape(client, status.c_str(), 0);
    papplClientHTMLPuts(client, "</div>\n");
  }
  const int percent = roll.percentLeft();
  // papplClientHTMLPrintf escapes its %s arguments: markup goes through Puts.
  papplClientHTMLPrintf(client, "<h2 class=\"title\">Paper</h2>\n<p id=\"paper-left\">Paper left: %s",
                        paperLeftText(roll).c_str());
  if (roll.low()) papplClientHTMLPuts(client, " &mdash; <b>low: have a new roll ready.</b>");
  // With 40 percent left the inner bar covers 128 of the 320 pixels.
  papplClientHTMLPrintf(client,
                        "</p>\n<div title=\"%d%%\" style=\"width: 320px; height: 18px; border: 1px solid #888; "
                        "margin: 0 0 1em 0;\"><div id=\"paper-bar\" style=\"width: %d%%; height: 100%%; "
                        "background: %s;\"></div></div>\n"
                        "<p>Counted from what the printer was sent since the last new roll: pictures, feeds and "
                        "cuts. Paper out followed by paper again counts as a new roll.</p>\n",
                        percent, percent, roll.low() ? "#C00" : "#4A4");
  papplClientHTMLStartForm(client, papplClientGetURI(client), false);
  // Shown in metres: 49500 mm gives 49.5. The min and max bind only the browser, so
  // rollLengthFromText checks the range again.
  papplClientHTMLPrintf(client,
                        "<input type=\"hidden\" name=\"action\" value=\"roll-length\">"
                        "<label>Roll length: <input type=\"number\" name=\"roll-length\" min=\"1\" max=\"%d\" "
                        "step=\"0.1\" value=\"%g\"> m</label> <input type=\"submit\" value=\"Save\"></form>\n",
                        kMaxRollLengthMm / 1000, roll.lengthMm / 1000.0);
  papplClientHTMLPuts(client, "<div class=\"btn\">");
  actionButton(client, "new-roll", "New roll");
  papplClientHTMLPuts(client,
                      "<br clear=\"all\"></div>\n<h2 class=\"title\">Drawer and cutter</h2>\n"
                      "<p>Each waits for the job being printed, then goes to the printer.</p>\n"
                      "<div class=\"btn\">");
  actionButton(client, "drawer-1", "Open cash drawer 1");
  actionButton(client, "drawer-2", "Open cash drawer 2");
  actionButton(client, "feed-cut", "Feed and cut");
  papplClientHTMLPuts(client, "<br clear=\"all\"></div>\n</div></div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

}  // namespace

PaperAction paperActionNamed(const char* action) {
  if (!action) return PaperAction::kNone;
  for (const ActionName& a : kActions)
    if (!std::strcmp(a.name, action)) return a.action;
  return PaperAction::kNone;
}

// Gives millimetres, or 0 for unusable text. "50 m" gives 50000 and "49.5m" 49500; "50 mm" fails
// because just one m is skipped, and "0.5" because it is below 1.
int rollLengthFromText(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  const double metres = std::strtod(text, &end);
  if (end == text) return 0;
  while (*end == ' ') ++end;
  if (*end == 'm') ++end;
  // The negated comparison also refuses NaN, which strtod can return and for which metres < 1
  // would be false.
  if (*end || !(metres >= 1) || metres > kMaxRollLengthMm / 1000.0) return 0;
  // Rounded, not cut off: 12.3456 gives 12346.
  return static_cast<int>(std::lround(metres * 1000));
}

void addPaperPage(pappl_printer_t* printer, void* data) {
  (void)data;
  char path[256];
  papplPrinterGetPath(printer, "paper", path, sizeof path);
  // The printer goes along as the callback's data, so it must exist for as long as servePage can
  // be called for this path.
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", servePage, printer);
  papplPrinterAddLink(printer, "Paper and drawer", path, PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS);
  publishPaperSupply(printer);
}
