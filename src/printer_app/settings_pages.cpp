/*
 * Serves two HTML pages of one printer and carries out the forms they post back. addSettingsPages
 * ties each path to a callback with the printer as its context; the callback authorizes the
 * client, lets handleForm read the driver data and apply a posted form, and then writes the page
 * from the data as it stands afterwards. The save functions return the banner text, so a refused
 * form still gets a full page with the reason at its top. The media menu and the check of a posted
 * size both use mediaChoices, so a size that is not offered cannot be saved.
 */
#include "printer_app/settings_pages.h"

#include <cstdio>
#include <cstring>

#include "engine/option_table.h"
#include "printer_app/drivers.h"

namespace {

// The length of 0 tells PAPPL to take the text up to its terminating NUL.
void escaped(pappl_client_t* client, const std::string& text) { papplClientHTMLEscape(client, text.c_str(), 0); }

void banner(pappl_client_t* client, const std::string& status) {
  if (status.empty()) return;
  papplClientHTMLPuts(client, "<div class=\"banner\">");
  escaped(client, status);
  papplClientHTMLPuts(client, "</div>\n");
}

// The posted form when it is whole and carries the page's session value;
// else the banner text in *status. The caller frees the form.
int checkedForm(pappl_client_t* client, cups_option_t** form, std::string* status) {
  // The count doubles as the success flag: an unreadable form and an empty one both come back as
  // 0.
  const int count = papplClientGetForm(client, form);
  if (count == 0)
    *status = "Invalid form data.";
  else if (!papplClientIsValidForm(client, count, *form))
    *status = "Invalid form submission.";
  // Relies on *status being empty on entry, as it is in handleForm; text already there would turn
  // a valid form into 0.
  return status->empty() ? count : 0;
}

// Reads the printer's driver data into *data and, for a posted form that
// passes the checks, carries it out with save(count, form) and reads the
// data again; the banner text (empty for a GET).
template <typename Save>
std::string handleForm(pappl_client_t* client, pappl_printer_t* printer, pappl_pr_driver_data_t* data, Save save) {
  // Read before the method is looked at, because a GET page shows this data and save starts from
  // it.
  papplPrinterGetDriverData(printer, data);
  std::string status;
  if (papplClientGetMethod(client) != HTTP_STATE_POST) return status;
  cups_option_t* form = nullptr;
  const int count = checkedForm(client, &form, &status);
  if (count) {
    status = save(count, form);
    // Saving changes the printer, not this copy: without a second read the media page would still
    // mark the roll that was loaded before.
    papplPrinterGetDriverData(printer, data);
  }
  cupsFreeOptions(count, form);
  return status;
}

// The vendor options posted: a boolean left unticked is posted as nothing
// and means false.
std::string saveDefaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int count, cups_option_t* form) {
  cups_option_t* vendor = nullptr;
  int vendorCount = 0;
  // Walks the driver's vendor names rather than the form, so posted fields that are not vendor
  // options, the session value among them, are dropped. An option that is neither posted nor
  // boolean is left out of the list.
  for (int i = 0; i < data->num_vendor; ++i) {
    const ReceiptOption* option = findReceiptOptionByIpp(data->vendor[i]);
    if (const char* value = cupsGetOption(data->vendor[i], count, form))
      vendorCount = cupsAddOption(data->vendor[i], value, vendorCount, &vendor);
    else if (option && option->kind == OptionKind::kBoolean)
      vendorCount = cupsAddOption(data->vendor[i], "false", vendorCount, &vendor);
  }
  // `data` goes back as handleForm read it, so the form changes the vendor defaults alone.
  const bool saved = papplPrinterSetDriverDefaults(printer, data, vendorCount, vendor);
  cupsFreeOptions(vendorCount, vendor);
  return saved ? "Changes saved." : "Bad printer defaults.";
}

// One vendor option's control, its default from the printer's attributes.
void optionControl(pappl_client_t* client, const ReceiptOption& option, ipp_t* attrs) {
  // The same name that addVendorOptions gives the attribute. If it is missing, `value` stays
  // empty: the box is unticked, or no menu entry is marked and the browser shows the first one.
  const std::string defaultName = std::string(option.ippName) + "-default";
  char value[256] = "";
  if (ipp_attribute_t* attr = ippFindAttribute(attrs, defaultName.c_str(), IPP_TAG_ZERO))
    ippAttributeString(attr, value, sizeof value);
  papplClientHTMLPuts(client, "<tr><th>");
  escaped(client, option.label);
  papplClientHTMLPuts(client, ":</th><td>");
  switch (option.kind) {
    case OptionKind::kBoolean:
      // ippAttributeString writes a boolean as "true" or "false". The box has no value of its own,
      // so a ticked one is posted as "on", not "true".
      papplClientHTMLPrintf(client, "<input type=\"checkbox\" name=\"%s\"%s>", option.ippName,
                            !std::strcmp(value, "true") ? " checked" : "");
      break;
    case OptionKind::kIntegers:
      papplClientHTMLPrintf(client, "<select name=\"%s\">", option.ippName);
      // Compared as decimal text, the form ippAttributeString gives an integer: a default of 25
      // reads "25" and marks the entry 25.
      for (int32_t v : option.integers)
        papplClientHTMLPrintf(client, "<option value=\"%d\"%s>%d</option>", v,
                              std::to_string(v) == value ? " selected" : "", v);
      papplClientHTMLPuts(client, "</select>");
      break;
    case OptionKind::kChoices:
      papplClientHTMLPrintf(client, "<select name=\"%s\">", option.ippName);
      for (const OptionChoice& c : option.choices()) {
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>", c.ippKeyword,
                              !std::strcmp(c.ippKeyword, value) ? " selected" : "");
        escaped(client, c.label);
        papplClientHTMLPuts(client, "</option>");
      }
      papplClientHTMLPuts(client, "</select>");
      break;
  }
  papplClientHTMLPuts(client, "</td></tr>\n");
}

bool serveDefaults(pappl_client_t* client, void* context) {
  pappl_printer_t* printer = static_cast<pappl_printer_t*>(context);
  // Has to come before handleForm, or a client that is not let in could save settings. PAPPL has
  // sent its own answer by then, so the request counts as handled.
  if (!papplClientHTMLAuthorize(client)) return true;
  pappl_pr_driver_data_t data;
  // The lambda finds `data` already filled, since handleForm reads the driver data before it calls
  // save.
  const std::string status = handleForm(client, printer, &data, [&](int count, cups_option_t* form) {
    return saveDefaults(printer, &data, count, form);
  });
  const PrinterModel& model = receiptModelOf(printer);
  char path[256];
  // Built the same way as the path addSettingsPages registers for serveMedia; the two have to
  // change together or the link leads nowhere.
  papplPrinterGetPath(printer, "media", path, sizeof path);
  papplClientHTMLPrinterHeader(client, printer, "Printing Defaults", 0, nullptr, nullptr);
  banner(client, status);
  // Posts to the page's own URI, so this same callback carries the form out.
  // papplClientHTMLStartForm also adds the session value that checkedForm asks for.
  papplClientHTMLStartForm(client, papplClientGetURI(client), false);
  papplClientHTMLPuts(client, "<table class=\"form\"><tbody>\n<tr><th>Media:</th><td>");
  escaped(client, mediaLabel(model, data.media_default.size_name));
  papplClientHTMLPrintf(client,
                        " <a class=\"btn\" href=\"%s\">Configure Media</a></td></tr>\n"
                        "<tr><th>Print Mode:</th><td>Black and white</td></tr>\n"
                        "<tr><th>Resolution:</th><td>%ddpi</td></tr>\n",
                        path, data.x_default);
  // Fetched after handleForm so that the controls show defaults just saved; the attributes are
  // deleted here once the controls are written.
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  for (int i = 0; i < data.num_vendor; ++i)
    if (const ReceiptOption* option = findReceiptOptionByIpp(data.vendor[i])) optionControl(client, *option, attrs);
  ippDelete(attrs);
  papplClientHTMLPuts(client,
                      "<tr><th></th><td><input type=\"submit\" value=\"Save Changes\"></td></tr>\n"
                      "</tbody></table></form>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

// Loads the medium named `name` (one of the menu's) on the roll.
std::string saveMedia(pappl_printer_t* printer, const pappl_pr_driver_data_t& data, const char* name) {
  const PrinterModel& model = receiptModelOf(printer);
  bool listed = false;
  // The null test comes first because a std::string must not be compared with a null pointer.
  // `name` is null when no button was chosen, and then nothing is listed.
  for (const MediaChoice& choice : mediaChoices(model)) listed = listed || (name && choice.name == name);
  pwg_media_t* pwg = listed ? pwgMediaForPWG(name) : nullptr;
  if (!pwg) return "Unknown media size.";
  // Starts from the medium now loaded, so fields not set below keep their values.
  pappl_media_col_t ready = data.media_ready[0];
  std::snprintf(ready.size_name, sizeof ready.size_name, "%s", name);
  // Both sides count in hundredths of a millimetre: 80 x 1000 mm is 8000 by 100000.
  ready.size_width = pwg->width;
  ready.size_length = pwg->length;
  // The form chooses only the size; margins, source and type are the driver's own, the latter two
  // the first of their lists.
  ready.left_margin = ready.right_margin = data.left_right;
  ready.bottom_margin = ready.top_margin = data.bottom_top;
  std::snprintf(ready.source, sizeof ready.source, "%s", data.source[0]);
  std::snprintf(ready.type, sizeof ready.type, "%s", data.type[0]);
  ready.tracking = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  return papplPrinterSetReadyMedia(printer, 1, &ready) ? "Changes saved." : "Bad media.";
}

bool serveMedia(pappl_client_t* client, void* context) {
  pappl_printer_t* printer = static_cast<pappl_printer_t*>(context);
  if (!papplClientHTMLAuthorize(client)) return true;
  pappl_pr_driver_data_t data;
  const std::string status = handleForm(client, printer, &data, [&](int count, cups_option_t* form) {
    return saveMedia(printer, data, cupsGetOption("ready0-size", count, form));
  });
  papplClientHTMLPrinterHeader(client, printer, "Media", 0, nullptr, nullptr);
  banner(client, status);
  papplClientHTMLStartForm(client, papplClientGetURI(client), false);
  papplClientHTMLPuts(client, "<table class=\"form\"><tbody>\n<tr><th>Paper roll:</th><td>");
  // Every length in sight at once, the one loaded marked.
  for (const MediaChoice& choice : mediaChoices(receiptModelOf(printer))) {
    // If the loaded medium is not in the menu no button is ticked, and saving without a choice
    // ends in "Unknown media size."
    papplClientHTMLPrintf(client, "<label><input type=\"radio\" name=\"ready0-size\" value=\"%s\"%s> ",
                          choice.name.c_str(), choice.name == data.media_ready[0].size_name ? " checked" : "");
    escaped(client, choice.label);
    papplClientHTMLPuts(client, "</label><br>");
  }
  papplClientHTMLPuts(client,
                      "</td></tr>\n<tr><th></th><td>What a job prints on when it names no size; a job "
                      "may name any of these lengths.</td></tr>\n"
                      "<tr><th></th><td><input type=\"submit\" value=\"Save Changes\"></td></tr>\n"
                      "</tbody></table></form>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

}  // namespace

std::vector<MediaChoice> mediaChoices(const PrinterModel& model) {
  std::vector<MediaChoice> choices;
  bool receipt = false;
  for (const std::string& name : mediaNames(model)) {
    pwg_media_t* pwg = pwgMediaForPWG(name.c_str());
    if (name.rfind("roll_", 0) == 0 || !pwg) continue;
    // Hundredths of a millimetre rounded to the nearest whole one: 29700 gives 297.
    const int mm = (pwg->length + 50) / 100;
    std::string label;
    if (mm < 1000) {
      label = "Page up to " + std::to_string(mm) + " mm long";
    } else {
      // The first length of a metre or more is the plain "Receipt" and later ones are "Long
      // receipt", so the labels depend on the order of mediaNames. Lengths of 297, 1000 and 2000
      // mm give "Page up to 297 mm long", "Receipt, up to 1 m" and "Long receipt, up to 2 m".
      label = std::string(receipt ? "Long receipt" : "Receipt") + ", up to " + std::to_string(mm / 1000) + " m";
      receipt = true;
    }
    choices.push_back({name, label});
  }
  return choices;
}

std::string mediaLabel(const PrinterModel& model, const char* name) {
  if (!name) return "";
  for (const MediaChoice& choice : mediaChoices(model))
    if (choice.name == name) return choice.label;
  // A size outside the menu is labelled by its rounded measures: 8000 by 20000 gives "80 x 200
  // mm".
  if (pwg_media_t* pwg = pwgMediaForPWG(name))
    return std::to_string((pwg->width + 50) / 100) + " x " + std::to_string((pwg->length + 50) / 100) + " mm";
  return name;
}

void addSettingsPages(pappl_printer_t* printer) {
  pappl_system_t* system = papplPrinterGetSystem(printer);
  char path[256];
  papplPrinterGetPath(printer, "printing", path, sizeof path);
  // The callbacks cast this context back to the printer without owning it, so the printer has to
  // outlive both registrations.
  papplSystemAddResourceCallback(system, path, "text/html", serveDefaults, printer);
  papplPrinterGetPath(printer, "media", path, sizeof path);
  papplSystemAddResourceCallback(system, path, "text/html", serveMedia, printer);
}
