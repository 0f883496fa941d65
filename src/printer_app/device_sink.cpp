/*
 * Carries a job's bytes to its printer and keeps track of whether they got there. A write succeeds
 * only when the device's own byte count confirms it; after a loss, reconnect opens a new device
 * that this object owns, and the caller can then send the receipt again. The socket record must
 * always belong to the device in use, because the status queries, the dropping of late bytes and
 * the final wait all share its count of owed answers. The waits end early when the job is canceled
 * or the system stops.
 */
#include "printer_app/device_sink.h"

#include <unistd.h>

#include "printer_app/pappl_replacements.h"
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

// A fresh record starts with no answers owed, which is right for a connection just opened.
PrinterSocket socketOf(pappl_job_t* job, pappl_device_t* device) {
  return PrinterSocket{networkDeviceSocket(device, papplPrinterGetDeviceURI(papplJobGetPrinter(job)))};
}

}  // namespace

DevicePort::DevicePort(pappl_job_t* job, pappl_device_t* device, PaperTally* paper)
    : job_(job), papplDevice_(device), paper_(paper), socket_(socketOf(job, device)) {}

// Only a device opened by reconnect is closed here; the one passed to the constructor stays with
// its owner.
DevicePort::~DevicePort() {
  if (ownDevice_) papplDeviceClose(ownDevice_);
}

bool DevicePort::write(std::span<const ByteSpan> pieces) {
  pappl_device_t* device = this->device();
  pappl_devmetrics_t before, after;
  // The metrics are running totals, so only the difference between two readings tells what this
  // call sent.
  papplDeviceGetMetrics(device, &before);
  size_t total = 0;
  for (const ByteSpan& piece : pieces) {
    if (piece.empty()) continue;
    if (papplDeviceWrite(device, piece.data(), piece.size()) < 0) return false;
    total += piece.size();
  }
  // PAPPL buffers small writes. Without the flush, bytes still in the buffer would be missing from
  // the second reading and a good write would look short.
  papplDeviceFlush(device);
  papplDeviceGetMetrics(device, &after);
  // The flush returns no result, so a failure in it shows only here: 10000 bytes given but a count
  // risen by 8192 means false.
  if (after.write_bytes - before.write_bytes < total) return false;
  // Paper is tallied only after the whole batch went out, so a failed write adds nothing.
  if (paper_)
    for (const ByteSpan& piece : pieces) paper_->addSent(piece);
  return true;
}

// Blocks until a device opens or the wait is called off. It sends nothing itself: true only means
// that the caller can print the receipt again.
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
  // Answers owed on the lost connection will never arrive, so their count goes with it.
  socket_ = PrinterSocket{};
  while (keepWaiting(job_)) {
    // Read again on each try, so an address changed during the wait is used. A null URI counts as
    // a failed try.
    const char* uri = papplPrinterGetDeviceURI(printer);
    ownDevice_ = uri ? papplDeviceOpen(uri, papplJobGetName(job_), logDeviceError, job_) : nullptr;
    if (ownDevice_) {
      socket_ = socketOf(job_, ownDevice_);
      break;
    }
    // Sleeping in slices of 100 ms lets a cancel or a stop end the wait quickly instead of after
    // the full interval.
    for (int slept = 0; slept < kReconnectIntervalMs && keepWaiting(job_); slept += 100) usleep(100 * 1000);
  }
  // The offline reason is taken back on both outcomes, so a canceled job doesn't leave it set on
  // the printer.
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
  // The shift turns bytes into whole megabytes: 8388608 is shown as 8.
  papplLogJob(job_, PAPPL_LOGLEVEL_WARN,
              "A receipt of more than %lu MB is too large to keep: if the connection to the printer breaks before "
              "the printer has taken it, it cannot be printed again.",
              static_cast<unsigned long>(limit >> 20));
}

bool DevicePort::proveTaken() {
  bool answered = false;
  // Both parts are needed: a wait that ends well without an answer proves nothing about the bytes
  // sent before it.
  return waitUntilPrinterReady(job_, device(), &answered, &socket_) && answered;
}

TakenEnd DevicePort::waitUntilTaken() {
  if (socket_.fd < 0) return TakenEnd::kTaken;
  // Bytes still in PAPPL's buffer are not in the socket's send queue, which could then look empty
  // too early.
  papplDeviceFlush(device());
  pappl_printer_t* printer = papplJobGetPrinter(job_);
  bool toldStill = false;
  TakenWait wait;
  wait.keepWaiting = [this] { return keepWaiting(job_); };
  wait.onStill = [&] {
    toldStill = true;
    papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "The printer takes no more bytes for now; waiting until it has them all.");
    papplJobSetMessage(job_, "Waiting for the printer to take the rest of the job.");
  };
  // A printer that answers no query owes nothing worth a wait.
  if (printerKnownSilent(papplPrinterGetID(printer))) wait.answerGraceMs = 0;
  // The leading :: picks the free function; without it the name would mean this method.
  const TakenEnd end = ::waitUntilTaken(socket_, wait);
  if (wait.droppedBytes > 0)
    papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG,
                "%lu late bytes from the printer (status answers) dropped at the job's end.",
                static_cast<unsigned long>(wait.droppedBytes));
  switch (end) {
    case TakenEnd::kTaken:
      // The message is replaced only if onStill had changed it; otherwise the job keeps the one it
      // has.
      if (toldStill) papplJobSetMessage(job_, "%s", kPrintingAgainMessage);
      break;
    case TakenEnd::kBroken:
      papplLogJob(job_, PAPPL_LOGLEVEL_WARN,
                  "The connection to the printer broke before the printer had taken every byte of the job.");
      break;
    case TakenEnd::kStopped:
      papplJobSetMessage(job_, "%s",
                         papplJobIsCanceled(job_) ? "Canceled before the printer had taken the whole job."
                                                  : "The server stopped before the printer had taken the whole job.");
      break;
  }
  return end;
}

void DevicePort::dropLateBytes() {
  // Dropped bytes are also taken off the owed count, or the wait at the job's end would spend its
  // grace time on answers already read.
  if (socket_.fd >= 0) socket_.answerBytesRead(dropWaitingBytes(socket_.fd));
}

void DevicePort::bytesNotKept() {
  papplLogJob(job_, PAPPL_LOGLEVEL_WARN,
              "The server's memory is too short to keep the receipt until the printer has it: if the connection to "
              "the printer breaks before then, it cannot be printed again.");
}
