// The 3 MiB command buffer and its append rule.
//
// Every append stores a byte only while curPagePos <= 3,145,727; a byte that
// does not fit is dropped with one trace line. Emptying the buffer is
// `curPagePos = 0`, done by the page paths.
#pragma once

#include <cstdint>

inline constexpr int32_t kRawDataSize = 3145728;

extern unsigned char RawData[kRawDataSize];
extern int32_t curPagePos;  // bytes in use, 0..kRawDataSize

// Appends the low 8 bits of `byte`.
void mputchar(int byte);

// Append data[0..count-1] in order; nothing for count <= 0.
void outputarray(const unsigned char* data, int32_t count);
void outputCommand(int32_t count, const unsigned char* data);

// Writes data[0..count-1] to standard output byte by byte, without flushing
// and without touching curPagePos; nothing for count <= 0.
void SendDataToBackEnd(const unsigned char* data, int32_t count);

// Low and high byte of a little-endian 16-bit command parameter.
unsigned char lo(int32_t value);
unsigned char hi(int32_t value);
