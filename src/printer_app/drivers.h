// The printer application's drivers: the 58 mm (384 dots) and 80 mm
// (576 dots) receipt printers at 203 dpi, their media, and the matching of
// a printer's IEEE 1284 device ID to a driver.
#pragma once

#include <pappl/pappl.h>

// The document format of the printer's own command stream (raw jobs).
inline constexpr const char* kPrinterFormat = "application/vnd.vantrel-escpos";

// What sets the two printers apart.
struct ReceiptModel {
  const char* driverName;   // PAPPL driver name
  const char* description;  // make and model
  const char* deviceId;     // IEEE 1284 device ID the printer reports
  int paperWidth;           // roll width, hundredths of mm
  int printWidth;           // printable width, hundredths of mm
  int dots;                 // dots across the print head
};

extern const ReceiptModel kReceiptModels[2];
extern pappl_pr_driver_t kDrivers[2];

// The model of a driver name, or nullptr.
const ReceiptModel* receiptModelForDriver(const char* driverName);

// The model a printer was created with; the 80 mm model when unknown.
const ReceiptModel& receiptModelOf(pappl_printer_t* printer);

// PAPPL driver callback: fills *data and *attrs for `driverName`.
bool receiptDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                           const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);

// PAPPL auto-add callback: the driver for a device ID of one of these
// printers (MFG Vantrel, or a printer whose command set is ESC/POS; the
// model's "58" picks the 58 mm driver), or nullptr for any other device.
const char* receiptAutoAdd(const char* deviceInfo, const char* deviceUri, const char* deviceId, void* context);
