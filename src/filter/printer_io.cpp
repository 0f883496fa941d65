/*
 * Sends blocks to the printer through standard output, one at a time under a single lock, and
 * remembers the first failure for the rest of the job. A block that was flushed without error is
 * then shown to the observer, if one is set.
 */
#include "filter/printer_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "filter/job_messages.h"

namespace {

std::mutex outputLock;  // held for one whole block and its flush
std::atomic<bool> outputFailed{false};
void (*sentObserver)(ByteSpan) = nullptr;  // under outputLock

class StandardOutputSink : public PrinterSink {
 public:
  bool write(std::span<const ByteSpan> pieces) override { return sendToPrinter(pieces); }
};

}  // namespace

void SendDataToBackEnd(const unsigned char* data, size_t count) {
  if (count > 0) std::fwrite(data, 1, count, stdout);
}

bool sendToPrinter(std::span<const ByteSpan> pieces) {
  std::lock_guard<std::mutex> hold(outputLock);
  if (outputFailed.load()) return false;
  // Cleared so that the reason reported below cannot be left over from an earlier call; if it is
  // still 0 after a failure, EIO stands in.
  errno = 0;
  for (const ByteSpan& piece : pieces) SendDataToBackEnd(piece.data(), piece.size());
  const bool flushed = std::fflush(stdout) == 0;
  // ferror catches a piece that failed in the loop even when the last flush succeeds.
  if (flushed && !std::ferror(stdout)) {
    // The lock is still held here, so an observer that sends or sets an observer would deadlock.
    if (sentObserver)
      for (const ByteSpan& piece : pieces) sentObserver(piece);
    return true;
  }
  const int reason = errno != 0 ? errno : EIO;
  outputFailed.store(true);
  finalMessage("ERROR: Unable to send data to the printer: %s\n", std::generic_category().message(reason).c_str());
  return false;
}

bool sendToPrinter(const unsigned char* data, size_t count) {
  const ByteSpan piece(data, count);
  return sendToPrinter(std::span<const ByteSpan>(&piece, 1));
}

void setSentBytesObserver(void (*observer)(ByteSpan bytes)) {
  std::lock_guard<std::mutex> hold(outputLock);
  sentObserver = observer;
}

bool printerOutputFailed() { return outputFailed.load(); }

PrinterSink& standardOutputSink() {
  static StandardOutputSink sink;
  return sink;
}
