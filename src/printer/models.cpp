#include "printer/models.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kMaker = "Vantrel";

// Shared by every model today.
constexpr int kPageLengthsMm[] = {80, 120, 200, 297};
constexpr int kReceiptLengthsMm[] = {1000, 3000};
constexpr int kRollMinLengthMm = 25;
constexpr int kResolution = 203;

constexpr PrinterModel kModels[] = {
    {"vantrel_tp80", "Vantrel TP80", "vtp80.ppd", "Vantrel TP80 80mm receipt printer",
     "MFG:Vantrel;MDL:TP80;CMD:ESC/POS;", nullptr, 8000, 7200, 576, kResolution, kPageLengthsMm, kReceiptLengthsMm,
     kRollMinLengthMm},
    {"vantrel_tp58", "Vantrel TP58", "vtp58.ppd", "Vantrel TP58 58mm receipt printer",
     "MFG:Vantrel;MDL:TP58;CMD:ESC/POS;", "58", 5800, 4800, 384, kResolution, kPageLengthsMm, kReceiptLengthsMm,
     kRollMinLengthMm},
};

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

std::span<const PrinterModel> printerModels() { return kModels; }

const PrinterModel* printerModelForDriver(const char* driverName) {
  if (!driverName) return nullptr;
  for (const PrinterModel& m : kModels)
    if (!std::strcmp(m.driverName, driverName)) return &m;
  return nullptr;
}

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

const PrinterModel* printerModelForDeviceId(const char* deviceId) {
  const std::string make = deviceIdValue(deviceId, "MFG", "MANUFACTURER");
  const std::string modelName = deviceIdValue(deviceId, "MDL", "MODEL");
  const std::string commands = deviceIdValue(deviceId, "CMD", "COMMAND SET");
  if (make != kMaker && !contains(commands, "ESC/POS") && !contains(commands, "ESCPOS")) return nullptr;
  for (const PrinterModel& m : kModels)
    if (!modelName.empty() && deviceIdValue(m.deviceId, "MDL", "MODEL") == modelName) return &m;
  for (const PrinterModel& m : kModels)
    if (m.modelHint && contains(modelName, m.modelHint)) return &m;
  return &kModels[0];
}

int longestPageLengthMm(const PrinterModel& model) {
  return model.receiptLengthsMm.empty() ? model.pageLengthsMm.back() : model.receiptLengthsMm.back();
}

double printableWidthPoints(const PrinterModel& model) { return model.dots * 72.0 / model.resolution; }
