// The receipt printer models, one row each: what the printer application's
// drivers offer and what the printer descriptions (ppd/vantrel.drv) say of
// the same printer; a test checks the .drv against this table. A new model
// is a new row here and a new block in the .drv.
//
// Pure data and lookups: no libcups, no PAPPL, no state; any thread.
#pragma once

#include <span>
#include <string>

struct PrinterModel {
  const char* driverName;   // the printer application's driver name, e.g. "vantrel_tp80"
  const char* modelName;    // ModelName of its PPD, e.g. "Vantrel TP80"
  const char* ppdFileName;  // PCFileName of its PPD, e.g. "vtp80.ppd"
  const char* description;  // make and model, e.g. "Vantrel TP80 80mm receipt printer"
  const char* deviceId;     // IEEE 1284 device ID the printer reports
  const char* modelHint;    // a device ID's MDL containing this picks the model; nullptr: none
  int paperWidth;           // roll width, hundredths of mm
  int printWidth;           // printable width, hundredths of mm
  int dots;                 // dots across the print head
  int resolution;           // dots per inch, both ways
  // Page sizes, all as wide as the printable width: fixed lengths of cut
  // pages, then long receipts that a trimmed job ends early (mm, each list
  // shortest first). The PPD offers each as a page size; the printer
  // application offers the cut lengths and a roll of any length from
  // rollMinLengthMm up to the longest receipt.
  std::span<const int> pageLengthsMm;
  std::span<const int> receiptLengthsMm;
  int rollMinLengthMm;
};

// Every model; the first is the default.
std::span<const PrinterModel> printerModels();

// The model of a driver name, or nullptr (also for nullptr).
const PrinterModel* printerModelForDriver(const char* driverName);

// The model for a printer's IEEE 1284 device ID, or nullptr when the printer
// is none of ours. Ours: made by Vantrel, or a printer whose command set is
// ESC/POS. Its model: the one whose device ID has the same MDL, else the
// first whose modelHint the MDL contains, else the default model.
const PrinterModel* printerModelForDeviceId(const char* deviceId);

// The value of KEY in a device ID ("KEY:value;"), also under its long name
// (MFG/MANUFACTURER, MDL/MODEL, CMD/COMMAND SET); empty when absent.
std::string deviceIdValue(const char* deviceId, const char* key, const char* longKey);

// The longest page a job may ask for: the longest receipt (the last of
// receiptLengthsMm), or the longest cut page of a model without receipts. mm.
int longestPageLengthMm(const PrinterModel& model);

// Page width in points (1/72 in) of the printable width: dots / resolution.
double printableWidthPoints(const PrinterModel& model);
