#include "printer/models.h"

#include <cstring>
#include <iterator>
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
    // Other makers' ESC/POS printers.
    {"escpos_80", "ESC/POS 80mm", "escpos80.ppd", "ESC/POS 80mm receipt printer (any maker)",
     "MFG:Generic;MDL:ESC/POS 80mm;CMD:ESC/POS;", nullptr, 8000, 7200, 576, kResolution, kPageLengthsMm,
     kReceiptLengthsMm, kRollMinLengthMm, kGenericEscPosDialect, true},
    {"escpos_58", "ESC/POS 58mm", "escpos58.ppd", "ESC/POS 58mm receipt printer (any maker)",
     "MFG:Generic;MDL:ESC/POS 58mm;CMD:ESC/POS;", "58", 5800, 4800, 384, kResolution, kPageLengthsMm, kReceiptLengthsMm,
     kRollMinLengthMm, kGenericEscPosDialect, true},
    // A head of 512 dots on 80 mm paper: 72 mm at 180 dpi (Epson TM-T88,
    // Bixolon SRP-350). Pages are laid out at 203 dpi like every other
    // model's (feeds and offsets count 8 dots a mm), so such a head prints
    // them one eighth larger; the dots across are what must not overflow.
    {"escpos_72", "ESC/POS 72mm", "escpos72.ppd", "ESC/POS 72mm (512 dots) receipt printer (any maker)",
     "MFG:Generic;MDL:ESC/POS 72mm;CMD:ESC/POS;", "TM-T88", 8000, 6406, 512, kResolution, kPageLengthsMm,
     kReceiptLengthsMm, kRollMinLengthMm, kGenericEscPosDialect, true},
};

// Receipt printer lines of makers whose device IDs may not name ESC/POS as
// their command set: the start of MFG and of MDL (upper case).
const struct {
  const char* make;
  const char* model;
} kReceiptLines[] = {
    {"EPSON", "TM-"}, {"BIXOLON", "SRP-"}, {"CITIZEN", "CT-S"}, {"SAM4S", "ELLIX"}, {"XPRINTER", "XP-"},
    {"RONGTA", "RP"}, {"SNBC", "BTP-"},    {"HPRT", "TP"},      {"SEWOO", "SLK-"},  {"CUSTOM", "KUBE"},
    {"POS", "POS"},   {"", "POS-58"},      {"", "POS-80"},      {"", "POS58"},      {"", "POS80"},
};

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool knownReceiptLine(const std::string& make, const std::string& modelName) {
  const std::string m = upper(make), n = upper(modelName);
  for (const auto& line : kReceiptLines) {
    if (!startsWith(m, line.make)) continue;
    if (startsWith(n, line.model) || (*line.make && startsWith(n, (std::string(line.make) + " " + line.model).c_str())))
      return true;
  }
  return false;
}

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
  const std::string commands = upper(deviceIdValue(deviceId, "CMD", "COMMAND SET"));
  const bool ours = make == kMaker;
  if (!ours && !contains(commands, "ESC/POS") && !contains(commands, "ESCPOS") && !knownReceiptLine(make, modelName))
    return nullptr;
  // A model of the same kind (ours or generic) by its MDL, else by its hint.
  for (const PrinterModel& m : kModels)
    if (m.generic != ours && !modelName.empty() && deviceIdValue(m.deviceId, "MDL", "MODEL") == modelName) return &m;
  for (const PrinterModel& m : kModels)
    if (m.generic != ours && m.modelHint && contains(modelName, m.modelHint)) return &m;
  for (const PrinterModel& m : kModels)
    if (m.generic != ours) return &m;
  return &kModels[0];
}

const PrinterModel& printerModelAt(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < std::size(kModels) ? kModels[index] : kModels[0];
}

int32_t printerModelIndex(const PrinterModel& model) { return static_cast<int32_t>(&model - kModels); }

int longestPageLengthMm(const PrinterModel& model) {
  return model.receiptLengthsMm.empty() ? model.pageLengthsMm.back() : model.receiptLengthsMm.back();
}

double printableWidthPoints(const PrinterModel& model) { return model.dots * 72.0 / model.resolution; }
