#include "printer_app/device_sink.h"

#include <unistd.h>

#include "printer_app/printer_status.h"

namespace {

// Device errors while the printer is away go to the job's log, not PAPPL's
// error level: each try fails until the printer is back.
void logDeviceError(const char* message, void* data) {
  papplLogJob(static_cast<pappl_job_t*>(data), PAPPL_LOGLEVEL_DEBUG, "%s", message);
}

bool keepWaiting(pappl_job_t* job) {
  return !papplJobIsCanceled(job) && papplSystemIsRunning(papplPrinterGetSystem(papplJobGetPrinter(job)));
}

}  // namespace

DevicePort::~DevicePort() {
  if (ownDevice_) papplDeviceClose(ownDevice_);
}

bool DevicePort::write(std::span<const ByteSpan> pieces) {
  pappl_device_t* device = this->device();
  pappl_devmetrics_t before, after;
  papplDeviceGetMetrics(device, &before);
  size_t total = 0;
  for (const ByteSpan& piece : pieces) {
    if (piece.empty()) continue;
    if (papplDeviceWrite(device, piece.data(), piece.size()) < 0) return false;
    total += piece.size();
  }
  papplDeviceFlush(device);
  papplDeviceGetMetrics(device, &after);
  if (after.write_bytes - before.write_bytes < total) return false;
  if (paper_)
    for (const ByteSpan& piece : pieces) paper_->addSent(piece);
  return true;
}

bool DevicePort::reconnect() {
  pappl_printer_t* printer = papplJobGetPrinter(job_);
  papplLogJob(job_, PAPPL_LOGLEVEL_WARN,
              "The connection to the printer was lost; the receipt cut short prints again once it is back.");
  papplJobSetMessage(job_, "Waiting for the printer to come back: the connection was lost.");
  papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
  if (ownDevice_) {
    papplDeviceClose(ownDevice_);
    ownDevice_ = nullptr;
  }
  while (keepWaiting(job_)) {
    const char* uri = papplPrinterGetDeviceURI(printer);
    ownDevice_ = uri ? papplDeviceOpen(uri, papplJobGetName(job_), logDeviceError, job_) : nullptr;
    if (ownDevice_) break;
    for (int slept = 0; slept < kReconnectIntervalMs && keepWaiting(job_); slept += 100) usleep(100 * 1000);
  }
  papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  if (!ownDevice_) {
    papplJobSetMessage(job_, "%s",
                       papplJobIsCanceled(job_) ? "Canceled while waiting for the printer to come back."
                                                : "The server stopped while waiting for the printer to come back.");
    return false;
  }
  papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "The printer is back; printing the receipt cut short again.");
  papplJobSetMessage(job_, "Printing again the receipt cut short when the connection was lost.");
  return true;
}

void DevicePort::receiptTooLargeToKeep(size_t limit) {
  papplLogJob(job_, PAPPL_LOGLEVEL_WARN,
              "A receipt of more than %lu MB is too large to keep: if the connection to the printer breaks before "
              "the printer has taken it, it cannot be printed again.",
              static_cast<unsigned long>(limit >> 20));
}

bool DevicePort::proveTaken() {
  bool answered = false;
  return waitUntilPrinterReady(job_, device(), &answered) && answered;
}

void DevicePort::bytesNotKept() {
  papplLogJob(job_, PAPPL_LOGLEVEL_WARN,
              "The server's memory is too short to keep the receipt until the printer has it: if the connection to "
              "the printer breaks before then, it cannot be printed again.");
}
