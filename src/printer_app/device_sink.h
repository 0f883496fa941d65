// The printer's byte stream into a PAPPL device: the page encoder's sink in
// the printer application.
#pragma once

#include <pappl/pappl.h>

#include "engine/paper_count.h"
#include "printer/printer_sink.h"

// Writes each block with papplDeviceWrite and flushes it to the printer.
// Does not own the device. The job's thread (the one holding the device).
class DeviceSink : public PrinterSink {
 public:
  // `paper` (when set) counts every block the device took.
  explicit DeviceSink(pappl_device_t* device, PaperTally* paper = nullptr) : device_(device), paper_(paper) {}
  bool write(std::span<const ByteSpan> pieces) override;

 private:
  pappl_device_t* device_;
  PaperTally* paper_;
  bool failed_ = false;
};
