#include "printer/output_buffer.h"

#include <cstdio>

#include "diag/trace_log.h"

unsigned char RawData[kRawDataSize];
int32_t curPagePos = 0;

void mputchar(int byte) {
  if (curPagePos <= kRawDataSize - 1) {
    RawData[curPagePos] = static_cast<unsigned char>(byte & 0xFF);
    ++curPagePos;
  } else {
    TraceLog(" MaxRawDataSize=%d Is  too small \r\n", kRawDataSize);
  }
}

void outputarray(const unsigned char* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i) mputchar(data[i]);
}

void outputCommand(int32_t count, const unsigned char* data) { outputarray(data, count); }

void SendDataToBackEnd(const unsigned char* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i) std::putchar(static_cast<unsigned char>(data[i]));
}

unsigned char lo(int32_t value) { return static_cast<unsigned char>(value & 0xFF); }
unsigned char hi(int32_t value) { return static_cast<unsigned char>((value >> 8) & 0xFF); }
