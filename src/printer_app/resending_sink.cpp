#include "printer_app/resending_sink.h"

#include <algorithm>
#include <utility>

bool ResendJournal::keep(std::span<const ByteSpan> pieces) {
  if (overflowed_) return true;
  size_t add = 0;
  for (const ByteSpan& piece : pieces) add += piece.size();
  if (bytes_.size() + add > limit_) {
    // Let go of the oldest receipts, as few as bring the journal within its
    // bound; the receipt under way is never cut.
    size_t from = 0;
    for (size_t start : starts_)
      if (bytes_.size() - start + add <= limit_) {
        from = start;
        break;
      }
    if (from == 0) {
      overflowed_ = true;
      std::vector<unsigned char>().swap(bytes_);
      starts_.clear();
      return false;
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    std::erase_if(starts_, [from](size_t start) { return start <= from; });
    for (size_t& start : starts_) start -= from;
  }
  const size_t needed = bytes_.size() + add;
  if (needed > bytes_.capacity()) bytes_.reserve(std::min(limit_, std::max(needed, 2 * bytes_.capacity())));
  for (const ByteSpan& piece : pieces) bytes_.insert(bytes_.end(), piece.begin(), piece.end());
  return true;
}

void ResendJournal::receiptBegins() {
  if (overflowed_ || bytes_.empty()) return;
  if (starts_.empty() || starts_.back() != bytes_.size()) starts_.push_back(bytes_.size());
}

void ResendJournal::clear() {
  bytes_.clear();
  starts_.clear();
  overflowed_ = false;
}

ResendingSink::ResendingSink(PrinterPort& port, std::vector<unsigned char> cutAway, size_t limit)
    : port_(port), cutAway_(std::move(cutAway)), journal_(limit) {}

bool ResendingSink::write(std::span<const ByteSpan> pieces) {
  if (failed_) return false;
  if (!journal_.keep(pieces)) port_.receiptTooLargeToKeep(journal_.limit());
  if (port_.write(pieces)) return true;
  return sendAgain();
}

bool ResendingSink::sendAgain() {
  for (;;) {
    if (journal_.overflowed()) {
      lostTooLarge_ = true;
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
