/*
 * Keeps a copy of the bytes sent to the printer and sends them again after a broken connection.
 * write() puts the pieces in the journal before it gives them to the port, so sendAgain() finds
 * the failed pieces among the kept bytes and needs no argument. An overflow empties the journal,
 * which keeps nothing more until clear(). Once failed_ is set it stays set, and later writes
 * return false.
 */
#include "printer_app/resending_sink.h"

#include <algorithm>
#include <utility>

bool ResendJournal::cover(size_t bytes) {
  if (!budget_ || bytes <= memory_.bytes()) return true;
  const size_t more = bytes - memory_.bytes();
  if (!budget_->tryReserve(more)) return false;
  memory_.absorb(MemoryReservation(*budget_, more));
  return true;
}

bool ResendJournal::roomFor(size_t add) {
  if (overflowed()) return true;  // nothing is kept
  // Capped at limit_, since keep() drops old receipts rather than grow past it.
  return bytes_.size() + add <= bytes_.capacity() || cover(std::min(limit_, bytes_.size() + add));
}

void ResendJournal::offerRoom(MemoryReservation room) {
  const size_t offered = room.bytes();
  memory_.absorb(std::move(room));
  // Offers do not add up: with 1 MB allocated and 3 MB reserved, an offer of 2 MB leaves 2 MB.
  memory_.shrinkTo(std::max(bytes_.capacity(), offered));
}

void ResendJournal::overflow(Unkept why) {
  unkept_ = why;
  // The swap frees the allocation, which clear() would keep, before its reservation is released.
  std::vector<unsigned char>().swap(bytes_);
  starts_.clear();
  memory_.release();
}

bool ResendJournal::keep(std::span<const ByteSpan> pieces) {
  if (overflowed()) return true;
  size_t add = 0;
  for (const ByteSpan& piece : pieces) add += piece.size();
  if (bytes_.size() + add > limit_) {
    // Let go of the oldest receipts, as few as bring the journal within its
    // bound; the receipt under way is never cut.
    size_t from = 0;
    // With a limit of 100, 90 bytes kept, starts at 30 and 60 and 30 bytes to add, the cut falls
    // at 30 and the start at 60 becomes 30.
    for (size_t start : starts_)
      if (bytes_.size() - start + add <= limit_) {
        from = start;
        break;
      }
    // Offset 0 is never in starts_, so 0 means that no cut was enough.
    if (from == 0) {
      overflow(Unkept::kTooLarge);
      return false;
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    std::erase_if(starts_, [from](size_t start) { return start <= from; });
    for (size_t& start : starts_) start -= from;
  }
  const size_t needed = bytes_.size() + add;
  if (needed > bytes_.capacity()) {
    // Twice the allocation when the budget has room for it, else just
    // what is needed.
    size_t capacity = std::min(limit_, std::max(needed, 2 * bytes_.capacity()));
    if (!cover(capacity)) capacity = std::max(needed, budget_ ? memory_.bytes() : 0);
    if (!cover(capacity)) {
      overflow(Unkept::kNoMemory);
      return false;
    }
    bytes_.reserve(capacity);
  }
  for (const ByteSpan& piece : pieces) bytes_.insert(bytes_.end(), piece.begin(), piece.end());
  return true;
}

void ResendJournal::receiptBegins() {
  if (overflowed() || bytes_.empty()) return;
  if (starts_.empty() || starts_.back() != bytes_.size()) starts_.push_back(bytes_.size());
}

void ResendJournal::clear() {
  bytes_.clear();
  starts_.clear();
  unkept_ = Unkept::kNone;
}

ResendingSink::ResendingSink(PrinterPort& port, std::vector<unsigned char> cutAway, size_t limit,
                             MemoryBudget* budget)
    : port_(port), cutAway_(std::move(cutAway)), journal_(limit, budget) {}

bool ResendingSink::write(std::span<const ByteSpan> pieces) {
  if (failed_) return false;
  size_t add = 0;
  for (const ByteSpan& piece : pieces) add += piece.size();
  // No memory for more: the bytes kept so far go once the printer proves
  // it has them, which may make room.
  if (!journal_.roomFor(add) && port_.proveTaken()) journal_.clear();
  if (!journal_.keep(pieces)) {
    if (journal_.unkept() == ResendJournal::Unkept::kTooLarge)
      port_.receiptTooLargeToKeep(journal_.limit());
    else
      port_.bytesNotKept();
  }
  if (port_.write(pieces)) return true;
  return sendAgain();
}

bool ResendingSink::sendAgain() {
  for (;;) {
    // Without a complete copy a resend would leave a gap in the receipt, so the job fails instead.
    if (journal_.overflowed()) {
      lostUnkept_ = journal_.unkept();
      failed_ = true;
      return false;
    }
    if (!port_.reconnect()) {
      failed_ = true;
      return false;
    }
    ++resends_;
    ByteSpan pieces[2];
    size_t count = 0;
    if (!cutAway_.empty()) pieces[count++] = ByteSpan(cutAway_.data(), cutAway_.size());
    if (!journal_.bytes().empty()) pieces[count++] = journal_.bytes();
    if (port_.write(std::span<const ByteSpan>(pieces, count))) return true;
  }
}
