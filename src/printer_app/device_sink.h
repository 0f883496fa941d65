// The printer's byte stream into a PAPPL device, and a new connection when
// the one PAPPL opened for the job breaks: the port under the job's
// resending sink (printer_app/resending_sink.h).
//
// PAPPL owns the device it hands to the job's callbacks; this module never
// closes it. After a failed write it opens a device of its own on the
// printer's device URI (papplDeviceOpen, the one use of a PAPPL device
// outside PAPPL's job start), which the job then uses for its bytes and its
// status queries, and closes it when the job ends.
#pragma once

#include <pappl/pappl.h>

#include "engine/paper_count.h"
#include "printer_app/resending_sink.h"

// How often a lost printer is tried again.
inline constexpr int kReconnectIntervalMs = 2000;

// One job's connection to the printer. The job's thread.
class DevicePort : public PrinterPort {
 public:
  // `paper` (when set) counts every block the device took, sent again or not.
  DevicePort(pappl_job_t* job, pappl_device_t* device, PaperTally* paper = nullptr)
      : job_(job), papplDevice_(device), paper_(paper) {}
  // Closes the device it opened, if any.
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  // Each piece with papplDeviceWrite, then a flush; false when the device's
  // count of bytes written shows that any byte did not go (PAPPL's flush
  // reports no error of its own).
  bool write(std::span<const ByteSpan> pieces) override;
  // Logs the loss, shows the printer offline and the job waiting, and opens
  // the printer's device URI every kReconnectIntervalMs until it opens, the
  // job is canceled or the system stops.
  bool reconnect() override;
  void receiptTooLargeToKeep(size_t limit) override;
  // A readiness wait on the job's device (printer_status.h): true when the
  // printer answered.
  bool proveTaken() override;
  void bytesNotKept() override;

  // The device in use: PAPPL's until a reconnect, then the port's own.
  pappl_device_t* device() const { return ownDevice_ ? ownDevice_ : papplDevice_; }

 private:
  pappl_job_t* job_;
  pappl_device_t* papplDevice_;
  PaperTally* paper_;
  pappl_device_t* ownDevice_ = nullptr;
};
