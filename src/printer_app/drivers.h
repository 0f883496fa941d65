// The printer application's drivers: one per row of the model table
// (printer/models.h: the 80 mm and 58 mm receipt printers at 203 dpi), their
// media, and the matching of a printer's IEEE 1284 device ID to a driver.
#pragma once

#include <pappl/pappl.h>

#include <span>
#include <string>
#include <vector>

#include "printer/models.h"

// The document format of the printer's own command stream (raw jobs).
inline constexpr const char* kPrinterFormat = "application/vnd.vantrel-escpos";

// The media-supported names of `model`: the roll's range ("roll_min_...",
// "roll_max_..."), then each fixed length, shortest first. Pure.
std::vector<std::string> mediaNames(const PrinterModel& model);

// The default medium of `model`: its first long receipt (1 m). Pure.
std::string defaultMediaName(const PrinterModel& model);

// PAPPL's list of drivers, one per model, in the table's order; built on
// the first call and kept for the process. Any thread.
std::span<pappl_pr_driver_t> receiptDrivers();

// The model a printer was created with; the default model when unknown.
const PrinterModel& receiptModelOf(pappl_printer_t* printer);

// PAPPL driver callback: fills *data and *attrs for `driverName`.
bool receiptDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                           pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);

// PAPPL auto-add callback: the driver for a device ID of one of these
// printers (printerModelForDeviceId), or nullptr for any other device.
const char* receiptAutoAdd(const char* deviceInfo, const char* deviceUri, const char* deviceId, void* context);
