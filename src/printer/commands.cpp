/*
 * Builds the printer's byte commands and plans how a picture is divided into raster images. Small
 * functions return a Command by value, where size 0 means there is nothing to send, and the
 * appending functions copy such commands into the caller's buffer. Feeds longer than one command
 * can carry go through forEachFeedCommand, shared by setStartFeed and setEndFeed. Only the battery
 * query and setEndFeed write to a sink themselves; the latter also updates the caller's
 * EndFeedTemplate.
 */
#include "printer/commands.h"

#include <cstring>

#include <algorithm>
#include <vector>

#include "diag/log.h"

namespace {

Command threeBytes(unsigned char a, unsigned char b, unsigned char n) { return Command{{a, b, n}, 3}; }

void append(CommandBuffer& out, const Command& c) { out.append(c.bytes, c.size); }

void appendInit(CommandBuffer& out) { out.append(kCmdInitialize, sizeof kCmdInitialize); }

}  // namespace

// The range check comes first because it guards both the unsigned comparison and the division.
int32_t rowsPerRasterImage(int32_t rowBytes) {
  if (rowBytes <= 0 || static_cast<uint32_t>(rowBytes) > kMaxRasterBytesPerRow) return 0;
  return std::min<int32_t>(static_cast<int32_t>(kMaxRasterRows), kMaxRasterImageBytes / rowBytes);
}

bool isTrapHeight(int32_t rows) {
  return rows > 0 && (rows % 48 == 0 || rows == 64 || rows == 128 || rows == 256 || rows == 512);
}

// With a cap of 100 and 148 rows left, 100 is no trap but leaves 48, which is one, so the result
// is 99 with 49 to follow. With 96 left, 96 itself is a trap and 95 is returned.
int32_t rasterBandRows(int32_t rowBytes, int32_t rowsLeft, int32_t maxRows, int32_t maxBytes, bool avoidTraps) {
  if (rowsLeft <= 0) return 0;
  // A row larger than maxBytes still counts as one row, so a caller looping over the picture
  // always advances.
  const int32_t byBytes = rowBytes > 0 ? std::max<int32_t>(1, maxBytes / rowBytes) : maxRows;
  const int32_t cap = std::max<int32_t>(1, std::min(maxRows, byBytes));
  const int32_t first = std::min(cap, rowsLeft);
  if (!avoidTraps) return first;
  // Traps are never next to each other, so a few steps down find a height
  // that is none and leaves a rest that is none.
  for (int32_t rows = first; rows >= 1; --rows) {
    // A rest above the cap is not tested, since it has to be divided again by a later call.
    const int32_t rest = rowsLeft - rows;
    if (!isTrapHeight(rows) && !(rest > 0 && rest <= cap && isTrapHeight(rest))) return rows;
  }
  return first;
}

namespace {

// Two bytes decide; the parameter after them is not looked at. A 0x10 in the last place has no
// successor and does not count.
bool realtimeAt(const unsigned char* data, size_t size, size_t i) {
  return data[i] == 0x10 && i + 1 < size && (data[i + 1] == 0x04 || data[i + 1] == 0x05 || data[i + 1] == 0x14);
}

}  // namespace

bool hasRealtimeSequence(const unsigned char* data, size_t size) {
  // memchr jumps from one 0x10 to the next. After a match in the last byte the remaining length is
  // 0, which ends the search.
  for (const unsigned char* p = data;
       (p = static_cast<const unsigned char*>(std::memchr(p, 0x10, size - static_cast<size_t>(p - data)))) != nullptr;
       ++p)
    if (realtimeAt(data, size, static_cast<size_t>(p - data))) return true;
  return false;
}

size_t moveRealtimeDots(unsigned char* data, size_t size) {
  size_t changed = 0;
  for (unsigned char* p = data;
       (p = static_cast<unsigned char*>(std::memchr(p, 0x10, size - static_cast<size_t>(p - data)))) != nullptr; ++p) {
    // In 10 10 04 the first byte is followed by 10 and stays; the second begins a sequence and
    // changes, leaving 10 08 04.
    if (!realtimeAt(data, size, static_cast<size_t>(p - data))) continue;
    *p = 0x08;
    ++changed;
  }
  return changed;
}

Command densityCommand(int density) { return threeBytes(0x1D, 0x83, static_cast<unsigned char>(density & 0xFF)); }

Command gsParenKDensityCommand(int density) {
  // 02 00 is the length, low byte first, of the two bytes after it. Density 1 gives -3, sent as
  // FD, and density 4 gives 00.
  Command c{{0x1D, 0x28, 0x4B, 0x02, 0x00, 0x31, static_cast<unsigned char>((density - 4) & 0xFF)}, 7};
  if (density < 1 || density > 8) c.size = 0;
  return c;
}

Command alignCommand(int alignment) {
  return threeBytes(0x1B, 0x61, static_cast<unsigned char>((alignment >= 0 && alignment <= 2) ? alignment : 1));
}

Command paperModeCommand(int paperMode) { return threeBytes(0x1B, 0x01, paperMode == 4 ? 1 : paperMode == 3 ? 2 : 0); }

Command standbyTimeCommand(int standbyTime) {
  return threeBytes(0x1B, 0x05, static_cast<unsigned char>((standbyTime >= 0 && standbyTime <= 3) ? standbyTime : 0));
}

Command feedCommand(int units) { return threeBytes(0x1B, 0x4A, static_cast<unsigned char>(units & 0xFF)); }

// For 72 bytes by 300 rows the size bytes are 48 00 2C 01. Each number has only 16 bits here, so
// callers must keep within kMaxRasterBytesPerRow and kMaxRasterRows.
Command rasterHeaderCommand(int32_t bytesPerRow, int32_t rows) {
  return Command{{kCmdRasterPrefix[0], kCmdRasterPrefix[1], kCmdRasterPrefix[2], kCmdRasterPrefix[3], lo(bytesPerRow),
                  hi(bytesPerRow), lo(rows), hi(rows)},
                 8};
}

// Mode 1 follows the first selector; mode 2 follows the second, but only while the first is 0. So
// mode 2 with selectors 0 and 1 gives a partial cut, 1B 6D in form 0, while selectors 1 and 1 give
// none.
Command cutCommand(int mode, int firstSelector, int secondSelector, int form) {
  int selector = 0;  // 1: partial cut, any other nonzero value: full cut
  if (mode == 1 && firstSelector != 0)
    selector = firstSelector;
  else if (mode == 2 && firstSelector == 0 && secondSelector != 0)
    selector = secondSelector;
  if (selector == 0) return Command{{}, 0};
  const bool partial = selector == 1;
  if (form == 0) return Command{{0x1B, static_cast<unsigned char>(partial ? 0x6D : 0x69)}, 2};
  return Command{{0x1D, 0x56, static_cast<unsigned char>(partial ? 0x42 : 0x41), 0x00}, 4};
}

Command paperCutCommand(PaperCut cut) {
  if (cut == PaperCut::kNone) return Command{{}, 0};
  return cutCommand(1, cut == PaperCut::kPartial ? 1 : 2, 0, 1);
}

Command drawerPulseCommand(int drawer) {
  if (drawer != 1 && drawer != 2) return Command{{}, 0};
  return Command{{0x1B, 0x70, static_cast<unsigned char>(drawer - 1), kDrawerPulseOnUnits, kDrawerPulseOffUnits}, 5};
}

void jobSetup(CommandBuffer& out) { appendInit(out); }
void Do1b40(CommandBuffer& out) { appendInit(out); }
void EndPage(CommandBuffer& out) { Do1b40(out); }
void pageSetup(CommandBuffer& out) { Do1b40(out); }
void printerInitialize(CommandBuffer& out) { appendInit(out); }
void ShutDown(CommandBuffer& out) { appendInit(out); }

// The zeros must precede the ESC @: a printer still waiting for raster data takes them as white
// dots, and would otherwise swallow the commands as picture bytes.
void cancelJob(CommandBuffer& out) {
  for (int i = 0; i < kCancelPadding; ++i) out.put(0x00);
  Do1b40(out);
  ShutDown(out);
}

void setDensity(CommandBuffer& out, int density) { append(out, densityCommand(density)); }
void setAlign(CommandBuffer& out, int alignment) { append(out, alignCommand(alignment)); }
void setPaperMode(CommandBuffer& out, int paperMode) { append(out, paperModeCommand(paperMode)); }
void setPrinterStandbyTimeCommand(CommandBuffer& out, int standbyTime) { append(out, standbyTimeCommand(standbyTime)); }
void queryPrinterStatus(CommandBuffer& out) { out.append(kCmdStatusQuery, sizeof kCmdStatusQuery); }
void triggerPrinterSelfTest(CommandBuffer& out) { out.append(kCmdSelfTest, sizeof kCmdSelfTest); }
void triggerButtonPrint(CommandBuffer& out) { out.append(kCmdButtonPrint, sizeof kCmdButtonPrint); }
void skiplines(CommandBuffer& out, int units) { append(out, feedCommand(units)); }
void rasterheader(CommandBuffer& out, int bytesPerRow, int rows) {
  append(out, rasterHeaderCommand(bytesPerRow, rows));
}

// 40 steps are 320 units, sent as 1B 4A FF and 1B 4A 41 (255 + 65).
void setStartFeed(CommandBuffer& out, int steps) {
  forEachFeedCommand(steps, [&out](unsigned char n) { append(out, feedCommand(n)); });
}

void CutPaper(CommandBuffer& out, int mode, int firstSelector, int secondSelector, int form) {
  append(out, cutCommand(mode, firstSelector, secondSelector, form));
}

bool queryPrinterQuantityOfElectricity(PrinterSink& sink) { return sink.send({ByteSpan(kCmdBatteryQuery)}); }

// Collects the whole feed series and sends it in one call. endFeed.parameter changes while the
// series is built, so it holds the last byte even when the send fails.
bool setEndFeed(PrinterSink& sink, EndFeedTemplate& endFeed, int steps) {
  logLine("DEBUG: EndFeed -- %d.\n", steps);
  const int32_t t = feedUnits(steps);
  const bool single = t < 256;
  if (single) {
    logLine("DEBUG: EndFeed -- 3 length%d. -- 345\n", steps);
    // Logged before the series is built, so this is still the parameter of the previous end feed.
    logLine("DEBUG: EndFeed -- 3 length%d. -- 346\n", endFeed.parameter);
    logLine("DEBUG: EndFeed -- 3 length%d. -- 347\n", t);
    logLine("DEBUG: EndFeed -- 3 length%d. -- 347\n", t & 0xF8);
  }
  // Counts the leading FF commands so that the log can tell them from the closing one: 320 units
  // have one, then a remainder of 65. Exactly 510 units have two, then a closing command with 0.
  const int32_t fullFeeds = single ? 0 : t / 255;
  int32_t sent = 0;
  std::vector<unsigned char> bytes;
  forEachFeedCommand(steps, [&](unsigned char n) {
    const Command c = feedCommand(n);
    bytes.insert(bytes.end(), c.bytes, c.bytes + c.size);
    endFeed.parameter = n;
    if (single)
      logLine("DEBUG: EndFeed -- 3 length%d. -- 347\n", n);
    else if (sent++ < fullFeeds)
      logLine("DEBUG: EndFeed -- 1 length%d. -- 331\n", n);
    else
      logLine("DEBUG: EndFeed -- 2 length%d. -- 338\n", n);
  });
  return sink.send({ByteSpan(bytes)});
}

// Swaps the nibbles, then the bit pairs within each, then neighbouring bits: 0x01 becomes 0x10,
// 0x40 and finally 0x80.
unsigned char BitSwat(unsigned char b) {
  b = static_cast<unsigned char>((b >> 4) | (b << 4));
  b = static_cast<unsigned char>(((b & 0xCC) >> 2) | ((b & 0x33) << 2));
  b = static_cast<unsigned char>(((b & 0xAA) >> 1) | ((b & 0x55) << 1));
  return b;
}
