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
// printed. They are also held in the server's memory budget
// (engine/memory_budget.h): when it has no room for more, the printer is
// asked to prove that it took the bytes kept so far, which then go; when it
// cannot, the bytes are sent without a copy kept, and a break before the
// printer catches up again fails the job (with that reason) rather than
// lose a receipt silently. Waiting for memory instead could wait for ever:
// the jobs holding it may be the ones waiting.
#pragma once

#include <cstddef>
#include <utility>
#include <span>
#include <vector>

#include "engine/memory_budget.h"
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
  // Asks the printer whether it took every byte written so far; true when
  // it answered so (the kept bytes may then go).
  virtual bool proveTaken() { return false; }
  // The server's memory had no room to keep the bytes from here on until
  // the printer catches up: they could not be sent again.
  virtual void bytesNotKept() {}
};

// The bytes kept to be sent again, with where each receipt starts. The one
// place where the bytes a job keeps for a resend are counted against their
// bound. One thread.
class ResendJournal {
 public:
  // Why bytes could not be kept.
  enum class Unkept {
    kNone,
    kTooLarge,  // the receipt under way alone is over the limit
    kNoMemory,  // the budget had no room for them
  };

  // `budget` (may be null: not counted) holds the journal's allocation.
  explicit ResendJournal(size_t limit, MemoryBudget* budget = nullptr) : limit_(limit), budget_(budget) {}
  // Whether `add` more bytes fit in the allocation or in more taken from
  // the budget now (never waits). True without a budget.
  bool roomFor(size_t add);
  // Appends the pieces. Past the limit, drops the oldest receipts that
  // another receipt follows; when the receipt under way alone is over it,
  // or the budget has no room, keeps nothing more until the printer catches
  // up (overflowed(), unkept()). False when this call made the journal
  // overflow.
  bool keep(std::span<const ByteSpan> pieces);
  // Memory taken for the journal beforehand (a page's share for the bytes
  // it will send): used before any more is taken from the budget.
  void offerRoom(MemoryReservation room);
  // A new receipt starts with the next byte kept.
  void receiptBegins();
  // Everything so far reached the printer: forgets it (and an overflow).
  void clear();
  // The bytes to send again, from the oldest receipt kept.
  ByteSpan bytes() const { return ByteSpan(bytes_.data(), bytes_.size()); }
  bool overflowed() const { return unkept_ != Unkept::kNone; }
  Unkept unkept() const { return unkept_; }
  size_t limit() const { return limit_; }
  // The bytes held now (the allocation, which a clear keeps for reuse).
  size_t heldBytes() const { return bytes_.capacity(); }
  // The bytes taken from the budget now.
  size_t budgetedBytes() const { return memory_.bytes(); }

 private:
  // Takes from the budget what a capacity of `bytes` needs; false when it
  // has no room.
  bool cover(size_t bytes);
  void overflow(Unkept why);

  const size_t limit_;
  MemoryBudget* budget_;
  MemoryReservation memory_;  // covers bytes_'s capacity, with a budget
  std::vector<unsigned char> bytes_;
  std::vector<size_t> starts_;  // offsets in bytes_ of receipt starts after the first byte
  Unkept unkept_ = Unkept::kNone;
};

// The job's sink (printer/printer_sink.h) over a port that can reconnect.
// Owns neither the port nor anything of the printer. The job's thread.
class ResendingSink : public PrinterSink {
 public:
  // `cutAway` is sent on a new connection before the kept bytes (the job's
  // cut, feeding the cut-off piece to the cutter); empty when the job does
  // not cut. `budget` (may be null) holds the kept bytes.
  ResendingSink(PrinterPort& port, std::vector<unsigned char> cutAway, size_t limit = kResendBytesPerJob,
                MemoryBudget* budget = nullptr);

  // Keeps the pieces (when the budget has no room, after the printer proved
  // it took the bytes kept before: port.proveTaken), then writes them; on a
  // failed write, reconnects and sends the cut and the kept bytes again, as
  // often as a new connection breaks too. False once the job was canceled
  // or the server stops during a wait, or the bytes to send again could not
  // be kept (over the bound, or no memory).
  bool write(std::span<const ByteSpan> pieces) override;
  // Memory for the bytes about to be sent (ResendJournal::offerRoom).
  void offerRoom(MemoryReservation room) { journal_.offerRoom(std::move(room)); }
  void receiptBegins() override { journal_.receiptBegins(); }

  // The printer answered a status query sent after every byte so far.
  void printerCaughtUp() { journal_.clear(); }
  // The connection was found broken outside write(): reconnects and sends
  // the cut and the kept bytes again, as write() does after a failure.
  // False as write() is.
  bool sendKeptAgain() { return !failed_ && sendAgain(); }

  // How many times kept bytes were sent again on a new connection.
  int resends() const { return resends_; }
  // A write failed and the bytes could not be sent again because they could
  // not be kept: why (kNone: no such loss).
  ResendJournal::Unkept lostUnkept() const { return lostUnkept_; }
  const ResendJournal& journal() const { return journal_; }

 private:
  bool sendAgain();

  PrinterPort& port_;
  std::vector<unsigned char> cutAway_;
  ResendJournal journal_;
  int resends_ = 0;
  bool failed_ = false;
  ResendJournal::Unkept lostUnkept_ = ResendJournal::Unkept::kNone;
};
