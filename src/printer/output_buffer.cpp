/*
 * Fills a job's command buffer up to its capacity and splits integers into parameter bytes.
 */
#include "printer/output_buffer.h"

#include <algorithm>

#include "diag/trace_log.h"

void CommandBuffer::put(int byte) {
  if (size() < capacity_) {
    bytes_.push_back(static_cast<unsigned char>(byte & 0xFF));
  } else {
    TraceLog(" MaxRawDataSize=%d Is  too small \r\n", capacity_);
  }
}

void CommandBuffer::append(const unsigned char* data, int32_t count) {
  if (count <= 0) return;
  // With capacity 10 and 8 bytes held, an append of 5 stores 2 and traces 3 lines.
  const int32_t stored = std::min(count, capacity_ - size());
  bytes_.insert(bytes_.end(), data, data + stored);
  for (int32_t i = stored; i < count; ++i) TraceLog(" MaxRawDataSize=%d Is  too small \r\n", capacity_);
}

unsigned char lo(int32_t value) { return static_cast<unsigned char>(value & 0xFF); }
// 576 (0x0240) gives lo 0x40 and hi 0x02; bits above the low 16 are lost.
unsigned char hi(int32_t value) { return static_cast<unsigned char>((value >> 8) & 0xFF); }
