#include "printer_app/drivers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "printer_app/command_jobs.h"
#include "printer_app/printer_icon.h"
#include "printer_app/printer_status.h"
#include "printer_app/raster_job.h"
#include "printer_app/test_page.h"
#include "printer_app/vendor_options.h"

namespace {

// A cut page length the application leaves out: CUPS puts a document within
// a few mm of a listed size on that size, and a 300 mm receipt lost its top
// 3 mm to the A4 length.
constexpr int kA4LengthMm = 297;

// The media names of one model, as PAPPL takes them: the roll from the
// shortest length to the longest receipt, its width within 1 mm (CUPS sends
// a custom size in whole points: 80 mm arrives as 79.72 mm); then the cut
// page lengths and the long receipts (the first is the default: the printer
// descriptions' default page; the blank paper after the last printed row is
// left out).
std::vector<std::string> mediaNamesOf(const PrinterModel& model) {
  const int w = model.paperWidth / 100;
  const int longest = longestPageLengthMm(model);
  std::vector<std::string> names = {
      "roll_min_" + std::to_string(w - 1) + "x" + std::to_string(model.rollMinLengthMm) + "mm",
      "roll_max_" + std::to_string(w + 1) + "x" + std::to_string(longest) + "mm"};
  std::vector<int> lengths;
  for (int length : model.pageLengthsMm)
    if (length != kA4LengthMm) lengths.push_back(length);
  lengths.insert(lengths.end(), model.receiptLengthsMm.begin(), model.receiptLengthsMm.end());
  for (int length : lengths) {
    const std::string size = std::to_string(w) + "x" + std::to_string(length) + "mm";
    std::string name = "om_";
    name += size;
    name += '_';
    name += size;
    names.push_back(std::move(name));
  }
  return names;
}

// Media names kept alive for the driver data, which holds pointers; one
// list per model, made on first use.
const std::vector<std::string>& mediaFor(const PrinterModel& model) {
  static const std::vector<std::vector<std::string>> media = [] {
    std::vector<std::vector<std::string>> all;
    for (const PrinterModel& m : printerModels()) all.push_back(mediaNamesOf(m));
    return all;
  }();
  return media[static_cast<size_t>(&model - printerModels().data())];
}

void setMedia(pappl_media_col_t& media, const std::string& name, int sideMargin) {
  std::memset(&media, 0, sizeof media);
  std::snprintf(media.size_name, sizeof media.size_name, "%s", name.c_str());
  if (pwg_media_t* pwg = pwgMediaForPWG(name.c_str())) {
    media.size_width = pwg->width;
    media.size_length = pwg->length;
  }
  media.left_margin = media.right_margin = sideMargin;
  media.bottom_margin = media.top_margin = 0;
  std::snprintf(media.source, sizeof media.source, "main-roll");
  std::snprintf(media.type, sizeof media.type, "continuous");
  media.tracking = PAPPL_MEDIA_TRACKING_CONTINUOUS;
}

}  // namespace

std::vector<std::string> mediaNames(const PrinterModel& model) { return mediaFor(model); }

std::string defaultMediaName(const PrinterModel& model) {
  const std::vector<std::string>& media = mediaFor(model);
  if (model.receiptLengthsMm.empty()) return media.back();
  const std::string size =
      std::to_string(model.paperWidth / 100) + "x" + std::to_string(model.receiptLengthsMm.front()) + "mm";
  return "om_" + size + "_" + size;
}

std::span<pappl_pr_driver_t> receiptDrivers() {
  static std::vector<pappl_pr_driver_t> drivers = [] {
    std::vector<pappl_pr_driver_t> list;
    for (const PrinterModel& m : printerModels()) list.push_back({m.driverName, m.description, m.deviceId, nullptr});
    return list;
  }();
  return drivers;
}

const PrinterModel& receiptModelOf(pappl_printer_t* printer) {
  const PrinterModel* model = printerModelForDriver(papplPrinterGetDriverName(printer));
  return model ? *model : printerModels().front();
}

bool receiptDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                           pappl_pr_driver_data_t* data, ipp_t** attrs, void* context) {
  (void)deviceUri;
  (void)deviceId;
  (void)context;
  const PrinterModel* model = printerModelForDriver(driverName);
  if (!model) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to set up driver '%s': no such driver.",
             driverName ? driverName : "(null)");
    return false;
  }

  data->extension = const_cast<PrinterModel*>(model);
  data->printfile_cb = printRawFile;
  data->rstartjob_cb = startRasterJob;
  data->rstartpage_cb = startRasterPage;
  data->rwriteline_cb = writeRasterLine;
  data->rendpage_cb = endRasterPage;
  data->rendjob_cb = endRasterJob;
  data->status_cb = printerStatusCallback;
  data->testpage_cb = makeTestPage;

  for (int i = 0; i < 3; ++i) {
    data->icons[i].data = receiptPrinterIcon(i).data();
    data->icons[i].datalen = receiptPrinterIcon(i).size();
  }

  data->format = kPrinterFormat;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->description);
  data->ppm = 20;
  data->kind = PAPPL_KIND_RECEIPT | PAPPL_KIND_ROLL;
  data->has_supplies = true;  // the paper roll (paper_roll.h)
  data->orient_default = IPP_ORIENT_PORTRAIT;
  // A black-and-white printer: colour documents are accepted (PNG, JPEG)
  // and printed in gray, but colour is not advertised.
  data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->finishings = PAPPL_FINISHINGS_NONE;

  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = model->resolution;
  data->x_default = data->y_default = model->resolution;

  // The side margins put the printable width in the middle of the roll;
  // every media size has the same margins, so that PAPPL's defaults hold.
  const int sideMargin = (model->paperWidth - model->printWidth) / 2;
  data->borderless = false;
  data->left_right = sideMargin;
  data->bottom_top = 0;

  const std::vector<std::string>& media = mediaFor(*model);
  const size_t mediaCount = std::min(media.size(), static_cast<size_t>(PAPPL_MAX_MEDIA));
  data->num_media = static_cast<int>(mediaCount);
  for (size_t i = 0; i < mediaCount; ++i) data->media[i] = media[i].c_str();
  setMedia(data->media_default, defaultMediaName(*model), sideMargin);
  data->num_source = 1;
  data->source[0] = "main-roll";
  data->media_ready[0] = data->media_default;
  data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->num_type = 1;
  data->type[0] = "continuous";

  // Identify-Printer prints a slip with the message: PAPPL 1.3.1 knows only
  // display, flash, sound and speak, and the slip displays the message.
  data->identify_cb = identifyPrinter;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;

  addVendorOptions(data, attrs);
  // What IPP Everywhere asks every printer to state, true of this one:
  // no preferred-attributes answers, colour rendering left to the printer
  // (it prints in gray), and one-sided raster pages read as they come.
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-default", nullptr,
               "auto");
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-supported", nullptr,
               "auto");
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "pwg-raster-document-sheet-back", nullptr,
               "normal");
  return true;
}

const char* receiptAutoAdd(const char* deviceInfo, const char* deviceUri, const char* deviceId, void* context) {
  (void)deviceInfo;
  (void)deviceUri;
  (void)context;
  const PrinterModel* model = printerModelForDeviceId(deviceId);
  return model ? model->driverName : nullptr;
}
