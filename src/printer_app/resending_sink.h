// A receipt cut short by a broken connection is printed again: the sink
// keeps the bytes the printer may not have taken yet, and when a write to
// the printer fails it waits for a new connection, cuts the cut-off piece
// away (when the job cuts) and sends the kept bytes again before it goes on.
//
// What is kept: every byte since the printer last proved it had taken all
// bytes before (an answer to a status query, see printerCaughtUp), so a
// receipt that was written out whole but lost on its way is sent again too.
// The kept bytes of a job are bounded (kResendBytesPerJob); past the bound
// the oldest whole receipts are let go, and a single receipt larger than
// the bound cannot be sent again: the job then fails rather than report it
// printed.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "printer/printer_sink.h"

// The most bytes one job keeps to send again: 64 MiB, far more than a
// connection's buffers hold, and some 300 m of 80 mm receipt.
inline constexpr size_t kResendBytesPerJob = size_t{64} << 20;

// The printer's connection as the resending sink drives it.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Writes the pieces in order and pushes them on to the printer. False when
  // any byte was not taken: the connection is then taken as broken.
  virtual bool write(std::span<const ByteSpan> pieces) = 0;
  // Drops the broken connection and waits for a new one, trying again every
  // few seconds. False when the job was canceled or the server stops meanwhile.
  virtual bool reconnect() = 0;
  // A receipt outgrew the kept bytes' bound: it could not be sent again.
  virtual void receiptTooLargeToKeep(size_t limit) { (void)limit; }
};

// The bytes kept to be sent again, with where each receipt starts. The one
// place where the bytes a job keeps for a resend are counted against their
// bound. One thread.
class ResendJournal {
 public:
  explicit ResendJournal(size_t limit) : limit_(limit) {}
  // Appends the pieces. Past the limit, drops the oldest receipts that
  // another receipt follows; when the receipt under way alone is over it,
  // keeps nothing more until the printer catches up (overflowed()). False
  // when this call made the journal overflow.
  bool keep(std::span<const ByteSpan> pieces);
  // A new receipt starts with the next byte kept.
  void receiptBegins();
  // Everything so far reached the printer: forgets it (and an overflow).
  void clear();
  // The bytes to send again, from the oldest receipt kept.
  ByteSpan bytes() const { return ByteSpan(bytes_.data(), bytes_.size()); }
  bool overflowed() const { return overflowed_; }
  size_t limit() const { return limit_; }
  // The bytes held now (the allocation, which a clear keeps for reuse).
  size_t heldBytes() const { return bytes_.capacity(); }

 private:
  const size_t limit_;
  std::vector<unsigned char> bytes_;
  std::vector<size_t> starts_;  // offsets in bytes_ of receipt starts after the first byte
  bool overflowed_ = false;
};

// The job's sink (printer/printer_sink.h) over a port that can reconnect.
// Owns neither the port nor anything of the printer. The job's thread.
class ResendingSink : public PrinterSink {
 public:
  // `cutAway` is sent on a new connection before the kept bytes (the job's
  // cut, feeding the cut-off piece to the cutter); empty when the job does
  // not cut.
  ResendingSink(PrinterPort& port, std::vector<unsigned char> cutAway, size_t limit = kResendBytesPerJob);

  // Keeps the pieces, then writes them; on a failed write, reconnects and
  // sends the cut and the kept bytes again, as often as a new connection
  // breaks too. False once the job was canceled or the server stops during
  // a wait, or the bytes to send again were over the bound.
  bool write(std::span<const ByteSpan> pieces) override;
  void receiptBegins() override { journal_.receiptBegins(); }

  // The printer answered a status query sent after every byte so far.
  void printerCaughtUp() { journal_.clear(); }
  // The connection was found broken outside write(): reconnects and sends
  // the cut and the kept bytes again, as write() does after a failure.
  // False as write() is.
  bool sendKeptAgain() { return !failed_ && sendAgain(); }

  // How many times kept bytes were sent again on a new connection.
  int resends() const { return resends_; }
  // A write failed and the bytes could not be sent again because a receipt
  // was over the bound.
  bool lostTooLarge() const { return lostTooLarge_; }
  const ResendJournal& journal() const { return journal_; }

 private:
  bool sendAgain();

  PrinterPort& port_;
  std::vector<unsigned char> cutAway_;
  ResendJournal journal_;
  int resends_ = 0;
  bool failed_ = false;
  bool lostTooLarge_ = false;
};
