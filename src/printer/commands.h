// Printer command vocabulary and its builders.
//
// Unless noted, a builder appends its bytes to the command buffer
// (printer/output_buffer.h) under the buffer's append rule.
//
//   1B 40        ESC @      initialise          1D 83 n   GS 0x83 n  density
//   1B 61 n      ESC a n    alignment           1B 01 n   ESC 1 n    paper mode
//   1B 05 n      ESC 5 n    standby time        1B 4A n   ESC J n    feed n units
//   1D 76 30 00 xL xH yL yH  GS v 0  raster picture, MSB = leftmost dot, 1 = dot
//   10 04 04     DLE EOT 4  status query        10 04 05  battery query
//   16 04 04     SYN EOT 4  status query sent by the filter
#pragma once

#include <cstdint>

// Bytes of the fixed commands, for code that writes them straight out.
inline constexpr unsigned char kCmdInitialize[] = {0x1B, 0x40};
inline constexpr unsigned char kCmdStatusQuery[] = {0x10, 0x04, 0x04};
inline constexpr unsigned char kCmdFilterStatusQuery[] = {0x16, 0x04, 0x04};
inline constexpr unsigned char kCmdRasterPrefix[] = {0x1D, 0x76, 0x30, 0x00};

// Number of zero bytes cancelJob puts ahead of its two ESC @.
inline constexpr int kCancelPadding = 600;

void jobSetup();           // 1B 40
void Do1b40();             // 1B 40
void EndPage();            // 1B 40
void pageSetup();          // 1B 40
void printerInitialize();  // 1B 40
void ShutDown();           // 1B 40
void cancelJob();          // 600 x 00, 1B 40, 1B 40

void setDensity(int density);          // 1D 83 (density & 0xFF)
void setAlign(int alignment);          // 1B 61 n; n = alignment if 0..2, else 1
void setPaperMode(int paperMode);      // 1B 01 n; 4 -> 1, 3 -> 2, else 0
void setPrinterStandbyTimeCommand(int standbyTime);  // 1B 05 n; n = 0..3, else 0
void queryPrinterStatus();             // 10 04 04
void triggerPrinterSelfTest();         // 1B 03 01
void triggerButtonPrint();             // 1B 06 01
void skiplines(int units);             // 1B 4A (units & 0xFF)
void rasterheader(int bytesPerRow, int rows);  // 1D 76 30 00 lo hi lo hi

// Appends the feed series for 8 * steps units: one ESC J (t & 0xFF) when
// t < 256, else t / 255 times ESC J FF and one ESC J (t % 255).
void setStartFeed(int steps);

// Calls emit(byte) for every byte of the feed series of 8 * steps units.
template <typename Emit>
void forEachFeedByte(int steps, Emit emit) {
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(steps) * 8u);
  if (t < 256) {
    emit(0x1B), emit(0x4A), emit(t & 0xFF);
    return;
  }
  for (int32_t i = 0; i < t / 255; ++i) emit(0x1B), emit(0x4A), emit(0xFF);
  emit(0x1B), emit(0x4A), emit(t % 255);
}

// Write straight to standard output with putchar, without flushing.
void queryPrinterQuantityOfElectricity();  // 10 04 05
// The feed series of setStartFeed, with DEBUG lines on standard error.
void setEndFeed(int steps);

// Appends one cut command chosen by mode, the two selectors and the form
// (0: ESC i / ESC m, nonzero: GS V A 0 / GS V B 0), or nothing.
void CutPaper(int mode, int firstSelector, int secondSelector, int form);

// The byte with its bit order reversed.
unsigned char BitSwat(unsigned char byte);
