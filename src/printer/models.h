// The receipt printer models, one row each: what the printer application's
// drivers offer and what the printer descriptions (ppd/vantrel.drv) say of
// the same printer; a test checks the .drv against this table. A new model
// is a new row here and a new block in the .drv.
//
// Pure data and lookups: no libcups, no PAPPL, no state; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "printer/commands.h"
#include "printer/status_reader.h"

// How a printer takes its print density.
enum class DensityCommand {
  kGs83,      // 1D 83 n: ours
  kGsParenK,  // GS ( K fn 49 (1D 28 4B 02 00 31 m): many ESC/POS printers
  kNone,      // not sent: set on the printer (memory switch); an unknown
              // command's parameter bytes may print as text
};

// What a printer does with real-time commands (DLE EOT 10 04 n, DLE ENQ
// 10 05 n, DLE DC4 10 14 n) that appear inside picture data.
enum class RealtimeInData {
  kNotActedOn,  // it reads picture data as data: ours
  kMoveDots,    // it may act on them: the picture's data is made safe
                // (moveRealtimeDots in printer/commands.h)
};

// What a printer speaks beyond the command set all of them share.
struct PrinterDialect {
  StatusDialect status = StatusDialect::kFiveByteAnswer;
  // Largest raster image command: rows and bytes of picture data.
  int32_t maxRasterRows = static_cast<int32_t>(kMaxRasterRows);
  int32_t maxRasterBytes = kMaxRasterImageBytes;
  // Raster images are never 64, 128, 256, 512 or a multiple of 48 rows tall.
  bool avoidTrapHeights = false;
  DensityCommand density = DensityCommand::kGs83;
  RealtimeInData realtime = RealtimeInData::kNotActedOn;
};

// Our printers: the five-byte status answer, raster images up to the
// command buffer's size, density 1D 83 n. Today's bytes.
inline constexpr PrinterDialect kVantrelDialect{};

// Any ESC/POS printer: status from DLE EOT 1 to 4; raster images of at
// most 255 rows (firmware that reads only the low byte of the row count;
// heights of at most 15 x 256 or 8 x 256 rows are inside it too) and 4000
// bytes (an image and its header fit a 4 KB receive buffer, which printers
// that drop bytes when full need), never of a height firmware is known to
// garble; no density command; real-time sequences kept out of the data.
inline constexpr PrinterDialect kGenericEscPosDialect{StatusDialect::kDleEot,   255, 4000, true, DensityCommand::kNone,
                                                      RealtimeInData::kMoveDots};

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
  // What the printer speaks.
  PrinterDialect dialect = kVantrelDialect;
  // Makes of other printers that this model serves (device IDs whose MFG is
  // none of ours); nullptr for our own models.
  bool generic = false;
};

// Every model; the first is the default.
std::span<const PrinterModel> printerModels();

// The model of a driver name, or nullptr (also for nullptr).
const PrinterModel* printerModelForDriver(const char* driverName);

// The model for a printer's IEEE 1284 device ID, or nullptr when it is no
// receipt printer. Ours (made by Vantrel): the model whose device ID has the
// same MDL, else the first of ours whose modelHint the MDL contains, else
// the default model. Another maker's receipt printer (command set ESC/POS,
// or a receipt line of a known maker, e.g. EPSON TM-, BIXOLON SRP-,
// CITIZEN CT-S): the generic model with the same MDL, else the one whose
// modelHint the MDL contains (58 mm; 512 dots for TM-T88), else the first
// generic model (80 mm).
const PrinterModel* printerModelForDeviceId(const char* deviceId);

// The value of KEY in a device ID ("KEY:value;"), also under its long name
// (MFG/MANUFACTURER, MDL/MODEL, CMD/COMMAND SET); empty when absent.
std::string deviceIdValue(const char* deviceId, const char* key, const char* longKey);

// The model of row `index` of printerModels(); the default model for an
// index out of range.
const PrinterModel& printerModelAt(int32_t index);

// The row of `model` in printerModels().
int32_t printerModelIndex(const PrinterModel& model);

// The longest page a job may ask for: the longest receipt (the last of
// receiptLengthsMm), or the longest cut page of a model without receipts. mm.
int longestPageLengthMm(const PrinterModel& model);

// Page width in points (1/72 in) of the printable width: dots / resolution.
double printableWidthPoints(const PrinterModel& model);
