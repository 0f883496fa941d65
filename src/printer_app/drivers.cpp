#include "printer_app/drivers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "printer_app/printer_status.h"
#include "printer_app/raster_job.h"
#include "printer_app/test_page.h"
#include "printer_app/vendor_options.h"

const ReceiptModel kReceiptModels[2] = {
    {"vantrel_tp80", "Vantrel TP80 80mm receipt printer", "MFG:Vantrel;MDL:TP80;CMD:ESC/POS;", 8000, 7200, 576},
    {"vantrel_tp58", "Vantrel TP58 58mm receipt printer", "MFG:Vantrel;MDL:TP58;CMD:ESC/POS;", 5800, 4800, 384},
};

pappl_pr_driver_t kDrivers[2] = {
    {"vantrel_tp80", "Vantrel TP80 80mm receipt printer", "MFG:Vantrel;MDL:TP80;CMD:ESC/POS;", nullptr},
    {"vantrel_tp58", "Vantrel TP58 58mm receipt printer", "MFG:Vantrel;MDL:TP58;CMD:ESC/POS;", nullptr},
};

namespace {

constexpr int kResolution = 203;
// The default medium: a receipt up to 1 m long, as the filter's printer
// descriptions have it; the blank paper after the last printed row is left out.
constexpr int kLongReceiptMm = 1000;

// Media names kept alive for the driver data, which holds pointers.
struct ModelMedia {
  std::string names[8];
  int count = 0;
};

ModelMedia& mediaFor(const ReceiptModel& model) {
  static ModelMedia media[2];
  ModelMedia& m = media[&model - kReceiptModels];
  if (m.count == 0) {
    const int w = model.paperWidth / 100;
    // The roll: any length from 25 mm to 3 m, its width within 1 mm (CUPS
    // sends a custom size in whole points: 80 mm arrives as 79.72 mm); then
    // the usual receipt lengths and the long receipt, the default. (No
    // 297 mm size: CUPS puts a document within a few mm of a listed size on
    // that size, and a 300 mm receipt lost its top 3 mm.)
    m.names[m.count++] = "roll_min_" + std::to_string(w - 1) + "x25mm";
    m.names[m.count++] = "roll_max_" + std::to_string(w + 1) + "x3000mm";
    for (int length : {80, 120, 200, kLongReceiptMm})
      m.names[m.count++] = "om_" + std::to_string(w) + "x" + std::to_string(length) + "mm_" + std::to_string(w) +
                           "x" + std::to_string(length) + "mm";
  }
  return m;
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

bool containsWord(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The value of KEY in a device ID ("KEY:value;"), also under its long name.
std::string deviceIdValue(const char* deviceId, const char* key, const char* longKey) {
  const std::string id = deviceId ? deviceId : "";
  for (const char* k : {key, longKey}) {
    const std::string tag = std::string(k) + ":";
    size_t at = 0;
    while ((at = id.find(tag, at)) != std::string::npos) {
      if (at == 0 || id[at - 1] == ';') {
        const size_t start = at + tag.size();
        const size_t end = id.find(';', start);
        return id.substr(start, end == std::string::npos ? std::string::npos : end - start);
      }
      at += tag.size();
    }
  }
  return "";
}

}  // namespace

const ReceiptModel* receiptModelForDriver(const char* driverName) {
  if (!driverName) return nullptr;
  for (const ReceiptModel& m : kReceiptModels)
    if (!std::strcmp(m.driverName, driverName)) return &m;
  return nullptr;
}

const ReceiptModel& receiptModelOf(pappl_printer_t* printer) {
  const ReceiptModel* model = receiptModelForDriver(papplPrinterGetDriverName(printer));
  return model ? *model : kReceiptModels[0];
}

bool receiptDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                           const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs, void* context) {
  (void)deviceUri;
  (void)deviceId;
  (void)context;
  const ReceiptModel* model = receiptModelForDriver(driverName);
  if (!model) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to set up driver '%s': no such driver.",
             driverName ? driverName : "(null)");
    return false;
  }

  data->extension = const_cast<ReceiptModel*>(model);
  data->printfile_cb = printRawFile;
  data->rstartjob_cb = startRasterJob;
  data->rstartpage_cb = startRasterPage;
  data->rwriteline_cb = writeRasterLine;
  data->rendpage_cb = endRasterPage;
  data->rendjob_cb = endRasterJob;
  data->status_cb = printerStatusCallback;
  data->testpage_cb = makeTestPage;

  data->format = kPrinterFormat;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->description);
  data->ppm = 20;
  data->kind = PAPPL_KIND_RECEIPT | PAPPL_KIND_ROLL;
  data->has_supplies = false;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_COLOR;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8 | PAPPL_PWG_RASTER_TYPE_SRGB_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->finishings = PAPPL_FINISHINGS_NONE;

  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = kResolution;
  data->x_default = data->y_default = kResolution;

  // The side margins put the printable width in the middle of the roll;
  // every media size has the same margins, so that PAPPL's defaults hold.
  const int sideMargin = (model->paperWidth - model->printWidth) / 2;
  data->borderless = false;
  data->left_right = sideMargin;
  data->bottom_top = 0;

  ModelMedia& media = mediaFor(*model);
  data->num_media = media.count;
  for (int i = 0; i < media.count; ++i) data->media[i] = media.names[i].c_str();
  setMedia(data->media_default, media.names[media.count - 1], sideMargin);  // the long receipt
  data->num_source = 1;
  data->source[0] = "main-roll";
  data->media_ready[0] = data->media_default;
  data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->num_type = 1;
  data->type[0] = "continuous";

  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_NONE;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_NONE;

  addVendorOptions(data, attrs);
  return true;
}

const char* receiptAutoAdd(const char* deviceInfo, const char* deviceUri, const char* deviceId, void* context) {
  (void)deviceInfo;
  (void)deviceUri;
  (void)context;
  const std::string make = deviceIdValue(deviceId, "MFG", "MANUFACTURER");
  const std::string modelName = deviceIdValue(deviceId, "MDL", "MODEL");
  const std::string commands = deviceIdValue(deviceId, "CMD", "COMMAND SET");
  const bool ours = make == "Vantrel" || containsWord(commands, "ESC/POS") || containsWord(commands, "ESCPOS");
  if (!ours) return nullptr;
  return containsWord(modelName, "58") ? kReceiptModels[1].driverName : kReceiptModels[0].driverName;
}
