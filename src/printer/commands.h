// The printer's command language: every byte sequence the printer gets is
// built here, with the limits of the raster image command.
//
//   1B 40        ESC @      initialise          1D 83 n   GS 0x83 n  density
//   1B 61 n      ESC a n    alignment           1B 01 n   ESC 1 n    paper mode
//   1B 05 n      ESC 5 n    standby time        1B 4A n   ESC J n    feed n units
//   1D 76 30 00 xL xH yL yH  GS v 0  raster image, MSB = leftmost dot, 1 = dot
//   10 04 04     DLE EOT 4  status query        10 04 05  battery query
//   16 04 04     SYN EOT 4  status query sent by the filter
//   1B 69 / 1B 6D  full / partial cut   1D 56 41 00 / 1D 56 42 00  GS V cuts
//   1B 70 m t1 t2  ESC p    cash drawer pulse on connector pin 2 (m 0) or 5 (m 1)
//
// The builders are pure or append to a caller's CommandBuffer; none keeps
// state of its own, so any thread may use them on its own buffer.
#pragma once

#include <cstdint>

#include "printer/output_buffer.h"
#include "printer/printer_sink.h"

// --- Fixed commands ----------------------------------------------------------

inline constexpr unsigned char kCmdInitialize[] = {0x1B, 0x40};
inline constexpr unsigned char kCmdStatusQuery[] = {0x10, 0x04, 0x04};
inline constexpr unsigned char kCmdFilterStatusQuery[] = {0x16, 0x04, 0x04};
inline constexpr unsigned char kCmdBatteryQuery[] = {0x10, 0x04, 0x05};
inline constexpr unsigned char kCmdSelfTest[] = {0x1B, 0x03, 0x01};
inline constexpr unsigned char kCmdButtonPrint[] = {0x1B, 0x06, 0x01};
inline constexpr unsigned char kCmdRasterPrefix[] = {0x1D, 0x76, 0x30, 0x00};

// Size of the printer's answer to a status query: 10 04 04 <status> <extra>.
inline constexpr int kStatusAnswerSize = 5;

// Number of zero bytes cancelJob puts ahead of its two ESC @.
inline constexpr int kCancelPadding = 600;

// --- Limits of the raster image command -------------------------------------

// The header carries the row size and the row count in 16 bits each.
inline constexpr uint32_t kMaxRasterBytesPerRow = 65535;
inline constexpr uint32_t kMaxRasterRows = 65535;
// Largest picture sent as one raster image: what the command buffer holds.
inline constexpr int32_t kMaxRasterImageBytes = kRawDataSize;

// Rows of one raster image of a picture of `rowBytes` bytes per row: at most
// kMaxRasterRows and at most kMaxRasterImageBytes. 0 when rowBytes is 0 or
// above kMaxRasterBytesPerRow.
int32_t rowsPerRasterImage(int32_t rowBytes);

// Rows of the next raster image of a picture of `rowBytes` bytes per row
// with `rowsLeft` rows still to send: at most maxRows and maxBytes / rowBytes
// (at least 1). With avoidTraps the image and, when the rest fits one more
// image, the rest are never 64, 128, 256, 512 or a multiple of 48 rows:
// heights some firmware garbles. 0 when rowsLeft <= 0.
int32_t rasterBandRows(int32_t rowBytes, int32_t rowsLeft, int32_t maxRows, int32_t maxBytes, bool avoidTraps);

// True for a raster image height some firmware garbles (see rasterBandRows).
bool isTrapHeight(int32_t rows);

// Keeps picture data from reading as a real-time command (DLE EOT 10 04 n,
// DLE ENQ 10 05 n, DLE DC4 10 14 n) on a printer that acts on those inside
// a picture: the lone dot of each byte 0x10 that such a sequence begins
// with moves one dot to the right (0x10 -> 0x08). The byte before the
// sequence is left alone, the dot count stays, and no new sequence can
// arise (0x08 begins none). Returns the number of bytes changed.
size_t moveRealtimeDots(unsigned char* data, size_t size);

// True when data[0..size-1] holds a real-time sequence moveRealtimeDots
// would change.
bool hasRealtimeSequence(const unsigned char* data, size_t size);

// --- Parameterised commands, as bytes ---------------------------------------

// One command of up to 8 bytes.
struct Command {
  unsigned char bytes[8];
  int size;
  ByteSpan span() const { return ByteSpan(bytes, static_cast<size_t>(size)); }
};

Command densityCommand(int density);  // 1D 83 (density & 0xFF)
// GS ( K fn 49: 1D 28 4B 02 00 31 m, m = density - 4 (1..8 -> -3..4, as a
// byte); none (size 0) for a density outside 1..8.
Command gsParenKDensityCommand(int density);
Command alignCommand(int alignment);                             // 1B 61 n; n = alignment if 0..2, else 1
Command paperModeCommand(int paperMode);                         // 1B 01 n; 4 -> 1, 3 -> 2, else 0
Command standbyTimeCommand(int standbyTime);                     // 1B 05 n; n = 0..3, else 0
Command feedCommand(int units);                                  // 1B 4A (units & 0xFF)
Command rasterHeaderCommand(int32_t bytesPerRow, int32_t rows);  // 1D 76 30 00 lo hi lo hi
// One cut command chosen by mode, the two selectors and the form
// (0: ESC i / ESC m, nonzero: GS V A 0 / GS V B 0), or none (size 0).
Command cutCommand(int mode, int firstSelector, int secondSelector, int form);

// The cut after a job, page or copy: a receipt option's choice of
// cutCommand's GS V forms, which feed the paper to the cutter and cut.
enum class PaperCut { kNone, kPartial, kFull };
Command paperCutCommand(PaperCut cut);  // GS V B 0, GS V A 0, or none (size 0)

// Cash drawer pulse ESC p m t1 t2: on for t1 x 2 ms, then off for t2 x 2 ms,
// times that drawer solenoids take.
inline constexpr unsigned char kDrawerPulseOnUnits = 25;    // 50 ms
inline constexpr unsigned char kDrawerPulseOffUnits = 250;  // 500 ms
// 1B 70 m 19 FA for drawer 1 (m 0) or 2 (m 1); none (size 0) for any other.
Command drawerPulseCommand(int drawer);

// --- Feed series ------------------------------------------------------------

// Calls feed(n) for the parameter byte n of every ESC J of a feed of `units`
// units: one ESC J (units & 0xFF) when units < 256, else units / 255 times
// ESC J FF and one ESC J (units % 255).
template <typename Feed>
void forEachUnitFeedCommand(int32_t units, Feed feed) {
  if (units < 256) {
    feed(static_cast<unsigned char>(units & 0xFF));
    return;
  }
  for (int32_t i = 0; i < units / 255; ++i) feed(static_cast<unsigned char>(0xFF));
  feed(static_cast<unsigned char>(units % 255));
}

// Units of a feed of `steps` steps: 8 * steps as a wrapping 32-bit product.
inline int32_t feedUnits(int steps) { return static_cast<int32_t>(static_cast<uint32_t>(steps) * 8u); }

// Calls feed(n) for the parameter byte n of every ESC J of the feed series
// for 8 * steps units: one ESC J (t & 0xFF) when t < 256, else t / 255 times
// ESC J FF and one ESC J (t % 255).
template <typename Feed>
void forEachFeedCommand(int steps, Feed feed) {
  forEachUnitFeedCommand(feedUnits(steps), feed);
}

// Calls emit(byte) for every byte of the same feed series.
template <typename Emit>
void forEachFeedByte(int steps, Emit emit) {
  forEachFeedCommand(steps, [&emit](unsigned char n) { emit(0x1B), emit(0x4A), emit(n); });
}

// --- Builders that append to a command buffer --------------------------------

void jobSetup(CommandBuffer& out);           // 1B 40
void Do1b40(CommandBuffer& out);             // 1B 40
void EndPage(CommandBuffer& out);            // 1B 40
void pageSetup(CommandBuffer& out);          // 1B 40
void printerInitialize(CommandBuffer& out);  // 1B 40
void ShutDown(CommandBuffer& out);           // 1B 40
void cancelJob(CommandBuffer& out);          // 600 x 00, 1B 40, 1B 40

void setDensity(CommandBuffer& out, int density);
void setAlign(CommandBuffer& out, int alignment);
void setPaperMode(CommandBuffer& out, int paperMode);
void setPrinterStandbyTimeCommand(CommandBuffer& out, int standbyTime);
void queryPrinterStatus(CommandBuffer& out);      // 10 04 04
void triggerPrinterSelfTest(CommandBuffer& out);  // 1B 03 01
void triggerButtonPrint(CommandBuffer& out);      // 1B 06 01
void skiplines(CommandBuffer& out, int units);
void rasterheader(CommandBuffer& out, int bytesPerRow, int rows);
// The feed series for 8 * steps units.
void setStartFeed(CommandBuffer& out, int steps);
void CutPaper(CommandBuffer& out, int mode, int firstSelector, int secondSelector, int form);

// --- Commands written straight to a sink, as one block ------------------------

// 10 04 05. Returns the sink's result.
bool queryPrinterQuantityOfElectricity(PrinterSink& sink);

// The end feed keeps the parameter byte it sent last (0 before the first),
// which its DEBUG trail reports. One per job; the job's thread only.
struct EndFeedTemplate {
  unsigned char parameter = 0;
};

// The feed series of setStartFeed, with its DEBUG lines through logLine
// (diag/log.h). Returns the sink's result.
bool setEndFeed(PrinterSink& sink, EndFeedTemplate& endFeed, int steps);

// The byte with its bit order reversed.
unsigned char BitSwat(unsigned char byte);
