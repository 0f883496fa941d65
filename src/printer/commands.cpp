#include "printer/commands.h"

#include <cstdio>

#include "printer/output_buffer.h"

namespace {

// Parameterised command templates; each builder sets the last byte before use.
unsigned char densityCmd[3] = {0x1D, 0x83, 0x04};
unsigned char alignCmd[3] = {0x1B, 0x61, 0x01};
unsigned char paperModeCmd[3] = {0x1B, 0x01, 0x00};
unsigned char standbyCmd[3] = {0x1B, 0x05, 0x00};
unsigned char startFeedCmd[3] = {0x1B, 0x4A, 0x00};
unsigned char endFeedCmd[3] = {0x1B, 0x4A, 0x00};

const unsigned char kBatteryQuery[] = {0x10, 0x04, 0x05};
const unsigned char kSelfTest[] = {0x1B, 0x03, 0x01};
const unsigned char kButtonPrint[] = {0x1B, 0x06, 0x01};
const char kRasterHeader[] = "\x1dv0";  // its terminating zero is the 4th byte

void append(const unsigned char* bytes, int n) { outputarray(bytes, n); }

void appendInit() { append(kCmdInitialize, 2); }

void putBytes(const unsigned char* bytes, int n) {
  for (int i = 0; i < n; ++i) std::putchar(bytes[i]);
}

}  // namespace

void jobSetup() { appendInit(); }
void Do1b40() { appendInit(); }
void EndPage() { Do1b40(); }
void pageSetup() { Do1b40(); }
void printerInitialize() { appendInit(); }
void ShutDown() { appendInit(); }

void cancelJob() {
  for (int i = 0; i < kCancelPadding; ++i) mputchar(0x00);
  Do1b40();
  ShutDown();
}

void setDensity(int density) {
  densityCmd[2] = static_cast<unsigned char>(density & 0xFF);
  append(densityCmd, 3);
}

void setAlign(int alignment) {
  alignCmd[2] = static_cast<unsigned char>((alignment >= 0 && alignment <= 2) ? alignment : 1);
  append(alignCmd, 3);
}

void setPaperMode(int paperMode) {
  paperModeCmd[2] = paperMode == 4 ? 1 : paperMode == 3 ? 2 : 0;
  append(paperModeCmd, 3);
}

void setPrinterStandbyTimeCommand(int standbyTime) {
  standbyCmd[2] = static_cast<unsigned char>((standbyTime >= 0 && standbyTime <= 3) ? standbyTime : 0);
  append(standbyCmd, 3);
}

void queryPrinterStatus() { append(kCmdStatusQuery, 3); }
void triggerPrinterSelfTest() { append(kSelfTest, 3); }
void triggerButtonPrint() { append(kButtonPrint, 3); }

void skiplines(int units) {
  mputchar(0x1B);
  mputchar(0x4A);
  mputchar(units & 0xFF);
}

void rasterheader(int bytesPerRow, int rows) {
  append(reinterpret_cast<const unsigned char*>(kRasterHeader), 4);
  mputchar(lo(bytesPerRow));
  mputchar(hi(bytesPerRow));
  mputchar(lo(rows));
  mputchar(hi(rows));
}

void setStartFeed(int steps) {
  forEachFeedByte(steps, [](int b) {
    startFeedCmd[2] = static_cast<unsigned char>(b);
    mputchar(b);
  });
}

void queryPrinterQuantityOfElectricity() { putBytes(kBatteryQuery, 3); }

void setEndFeed(int steps) {
  std::fprintf(stderr, "DEBUG: EndFeed -- %d.\n", steps);
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(steps) * 8u);
  if (t < 256) {
    std::fprintf(stderr, "DEBUG: EndFeed -- 3 length%d. -- 345\n", steps);
    std::fprintf(stderr, "DEBUG: EndFeed -- 3 length%d. -- 346\n", endFeedCmd[2]);
    std::fprintf(stderr, "DEBUG: EndFeed -- 3 length%d. -- 347\n", t);
    std::fprintf(stderr, "DEBUG: EndFeed -- 3 length%d. -- 347\n", t & 0xF8);
    endFeedCmd[2] = static_cast<unsigned char>(t & 0xFF);
    putBytes(endFeedCmd, 3);
    std::fprintf(stderr, "DEBUG: EndFeed -- 3 length%d. -- 347\n", endFeedCmd[2]);
    return;
  }
  for (int32_t i = 0; i < t / 255; ++i) {
    endFeedCmd[2] = 0xFF;
    putBytes(endFeedCmd, 3);
    std::fprintf(stderr, "DEBUG: EndFeed -- 1 length%d. -- 331\n", endFeedCmd[2]);
  }
  endFeedCmd[2] = static_cast<unsigned char>(t % 255);
  putBytes(endFeedCmd, 3);
  std::fprintf(stderr, "DEBUG: EndFeed -- 2 length%d. -- 338\n", endFeedCmd[2]);
}

void CutPaper(int mode, int firstSelector, int secondSelector, int form) {
  int selector = 0;  // 1: partial cut, any other nonzero value: full cut
  if (mode == 1 && firstSelector != 0)
    selector = firstSelector;
  else if (mode == 2 && firstSelector == 0 && secondSelector != 0)
    selector = secondSelector;
  if (selector == 0) return;

  static const unsigned char kEscFull[] = {0x1B, 0x69};
  static const unsigned char kEscPartial[] = {0x1B, 0x6D};
  static const unsigned char kGsFull[] = {0x1D, 0x56, 0x41, 0x00};
  static const unsigned char kGsPartial[] = {0x1D, 0x56, 0x42, 0x00};
  const bool partial = selector == 1;
  if (form == 0)
    append(partial ? kEscPartial : kEscFull, 2);
  else
    append(partial ? kGsPartial : kGsFull, 4);
}

unsigned char BitSwat(unsigned char b) {
  b = static_cast<unsigned char>((b >> 4) | (b << 4));
  b = static_cast<unsigned char>(((b & 0xCC) >> 2) | ((b & 0x33) << 2));
  b = static_cast<unsigned char>(((b & 0xAA) >> 1) | ((b & 0x55) << 1));
  return b;
}
