// The printer's byte stream into a PAPPL device, and a new connection when
// the one PAPPL opened for the job breaks: the port under the job's
// resending sink (printer_app/resending_sink.h).
//
// PAPPL owns the device it hands to the job's callbacks; this module never
// closes it. After a failed write it opens a device of its own on the
// printer's device URI (papplDeviceOpen, the one use of a PAPPL device
// outside PAPPL's job start), which the job then uses for its bytes and its
// status queries, and closes it when the job ends. On a network printer it
// also keeps the device's socket (printer_app/connection_drain.h), so that
// the job's end can wait until the printer took every byte.
#pragma once

#include <pappl/pappl.h>

#include "engine/paper_count.h"
#include "printer_app/connection_drain.h"
#include "printer_app/resending_sink.h"

// How often a lost printer is tried again.
inline constexpr int kReconnectIntervalMs = 2000;

// One job's connection to the printer. The job's thread.
class DevicePort : public PrinterPort {
 public:
  // `paper` (when set) counts every block the device took, sent again or not.
  DevicePort(pappl_job_t* job, pappl_device_t* device, PaperTally* paper = nullptr);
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
  // The device's socket (fd -1 unless a network printer), for status
  // queries on the device.
  PrinterSocket* socket() { return &socket_; }

  // A status query of the printer's went out through write() without its
  // answer being read.
  void queryWrittenUnread(size_t answerBytes) { socket_.queryWritten(answerBytes); }

  // Before the job is reported done: waits until the printer took every
  // byte written on the device in use (connection_drain.h), dropping late
  // status answers, with the job's message saying so while the printer
  // takes nothing. kStopped when the job is canceled or the server stops
  // meanwhile; kBroken when the connection failed first (the caller sends
  // the kept bytes again). kTaken at once for a USB or file device.
  TakenEnd waitUntilTaken();

  // Whether status answers are still owed on the device in use: a query
  // went out whose answer was not read.
  bool answersOwed() const { return socket_.owedAnswerBytes > 0; }
  // Reads and drops whatever the printer sent that nobody asked to read,
  // without waiting (nothing for a USB or file device).
  void dropLateBytes();

 private:
  pappl_job_t* job_;
  pappl_device_t* papplDevice_;
  PaperTally* paper_;
  pappl_device_t* ownDevice_ = nullptr;
  PrinterSocket socket_;
};
