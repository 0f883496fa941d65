// Where the printer's byte stream goes: standard output in the filter, a
// device in a printer application, memory in the tests.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

using ByteSpan = std::span<const unsigned char>;

class PrinterSink {
 public:
  virtual ~PrinterSink() = default;

  // Writes the pieces in order as one uninterrupted block (no other writer's
  // bytes fall between them) and pushes them on to the printer. Returns true
  // when every byte was taken; a sink that failed once may refuse every later
  // block. Which threads may call it is the sink's own rule.
  virtual bool write(std::span<const ByteSpan> pieces) = 0;

  // A receipt (a copy of a page) starts with the next block: a sink that
  // keeps bytes to send them again may let go of those before it. The
  // receipt job's thread.
  virtual void receiptBegins() {}

  // The same for a list written in place: sink.send({header, rows}).
  bool send(std::initializer_list<ByteSpan> pieces) {
    return write(std::span<const ByteSpan>(pieces.begin(), pieces.size()));
  }
};

// A sink that keeps every byte and the size of every block, in order.
// One thread at a time.
class MemorySink : public PrinterSink {
 public:
  bool write(std::span<const ByteSpan> pieces) override {
    size_t block = 0;
    for (const ByteSpan& piece : pieces) {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      block += piece.size();
    }
    blockSizes.push_back(block);
    return true;
  }

  std::vector<unsigned char> bytes;
  std::vector<size_t> blockSizes;
};
