#include "filter/printer_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "filter/job_messages.h"
#include "printer/output_buffer.h"

namespace {

std::mutex outputLock;  // held for one whole block and its flush
std::atomic<bool> outputFailed{false};

}  // namespace

bool sendToPrinter(std::initializer_list<PrinterBytes> pieces) {
  std::lock_guard<std::mutex> hold(outputLock);
  if (outputFailed.load()) return false;
  errno = 0;
  for (const PrinterBytes& piece : pieces) {
    const unsigned char* data = piece.data;
    size_t left = piece.count;
    while (left > 0) {
      const int32_t n = left > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(left);
      SendDataToBackEnd(data, n);
      data += n;
      left -= static_cast<size_t>(n);
    }
  }
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return true;
  const int reason = errno != 0 ? errno : EIO;
  outputFailed.store(true);
  finalMessage("ERROR: Unable to send data to the printer: %s\n", std::strerror(reason));
  return false;
}

bool sendToPrinter(const unsigned char* data, size_t count) { return sendToPrinter({{data, count}}); }

bool printerOutputFailed() { return outputFailed.load(); }
