#include "printer_app/device_sink.h"

bool DeviceSink::write(std::span<const ByteSpan> pieces) {
  if (failed_) return false;
  for (const ByteSpan& piece : pieces)
    if (!piece.empty() && papplDeviceWrite(device_, piece.data(), piece.size()) < 0) {
      failed_ = true;
      return false;
    }
  papplDeviceFlush(device_);
  if (paper_)
    for (const ByteSpan& piece : pieces) paper_->addSent(piece);
  return true;
}
