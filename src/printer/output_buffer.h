// The command buffer of one job and its append rule, and the byte-splitting
// helpers of 16-bit command parameters.
//
// A CommandBuffer holds at most its capacity (3,145,728 bytes unless given
// another); every append stores a byte only while there is room, a byte that
// does not fit is dropped with one trace line. The buffer grows as bytes
// arrive, so a buffer that only ever holds a few commands costs a few bytes.
// A buffer belongs to one thread at a time; there is no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kRawDataSize = 3145728;

class CommandBuffer {
 public:
  explicit CommandBuffer(int32_t capacity = kRawDataSize) : capacity_(capacity) {}

  // Appends the low 8 bits of `byte`, or drops it with the trace line
  // " MaxRawDataSize=<capacity> Is  too small \r\n" when the buffer is full.
  void put(int byte);
  // Appends data[0..count-1] in order under the same rule (the stored part of
  // an append that does not fit is its first bytes); nothing for count <= 0.
  void append(const unsigned char* data, int32_t count);
  // Empties the buffer; the capacity stays.
  void clear() { bytes_.clear(); }

  const unsigned char* data() const { return bytes_.data(); }
  int32_t size() const { return static_cast<int32_t>(bytes_.size()); }
  int32_t capacity() const { return capacity_; }

 private:
  std::vector<unsigned char> bytes_;
  int32_t capacity_;
};

// The classic appends: thin forms of CommandBuffer::put and append.
inline void mputchar(CommandBuffer& out, int byte) { out.put(byte); }
inline void outputarray(CommandBuffer& out, const unsigned char* data, int32_t count) { out.append(data, count); }
inline void outputCommand(CommandBuffer& out, int32_t count, const unsigned char* data) { out.append(data, count); }

// Low and high byte of a little-endian 16-bit command parameter.
unsigned char lo(int32_t value);
unsigned char hi(int32_t value);
