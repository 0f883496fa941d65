/*
 * Keeps a count of bytes under one mutex and grants them in order of arrival. A reserve that
 * cannot be served at once puts a ticket in queue_ and sleeps on changed_ until that ticket is at
 * the front and the bytes fit. release, setLimit and close change the state and then wake the
 * waiters, which check again. MemoryReservation owns a share of the count and returns it when
 * destroyed.
 */
#include "engine/memory_budget.h"

#include <algorithm>
#include <utility>

void MemoryBudget::takeLocked(size_t bytes) {
  used_ += bytes;
  peak_ = std::max(peak_, used_);
}

MemoryBudget::Wait MemoryBudget::reserve(size_t bytes, const std::function<bool()>& stop,
                                         const std::function<void()>& waiting, std::chrono::milliseconds poll) {
  std::unique_lock lock(mutex_);
  if (closed_) return Wait::kClosed;
  if (bytes > limit_) return Wait::kTooLarge;
  // A newcomer must not overtake a waiter: with limit 100, 60 used and one waiter asking for 50, a
  // request for 10 fits but still queues.
  if (queue_.empty() && fitsLocked(bytes)) {
    takeLocked(bytes);
    return Wait::kReserved;
  }
  const uint64_t ticket = nextTicket_++;
  queue_.push_back(ticket);
  if (waiting) {
    // The callback runs unlocked, since one that asks this budget for used() or limit() would
    // otherwise lock the mutex twice.
    lock.unlock();
    waiting();
    lock.lock();
  }
  Wait result = Wait::kReserved;
  for (;;) {
    if (closed_) {
      result = Wait::kClosed;
      break;
    }
    if (bytes > limit_) {
      result = Wait::kTooLarge;
      break;
    }
    if (queue_.front() == ticket && fitsLocked(bytes)) {
      takeLocked(bytes);
      break;
    }
    if (stop) {
      lock.unlock();
      const bool stopped = stop();
      lock.lock();
      if (stopped) {
        result = Wait::kStopped;
        break;
      }
    }
    // The time limit also covers a wake-up sent while stop() ran unlocked: it is missed here, but
    // the next round checks after about one poll.
    changed_.wait_for(lock, poll);
  }
  // Granted or not, the ticket must go, or the waiters behind it would never reach the front.
  queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
  // The next in line may fit now, or may be the one behind a waiter that left.
  changed_.notify_all();
  return result;
}

bool MemoryBudget::tryReserve(size_t bytes) {
  std::lock_guard lock(mutex_);
  if (closed_ || !queue_.empty() || !fitsLocked(bytes)) return false;
  takeLocked(bytes);
  return true;
}

void MemoryBudget::release(size_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard lock(mutex_);
    // Clamped so that giving back too much leaves 0 instead of wrapping round.
    used_ -= std::min(bytes, used_);
  }
  changed_.notify_all();
}

void MemoryBudget::setLimit(size_t limit) {
  {
    std::lock_guard lock(mutex_);
    // Bytes already granted stay granted; with a limit below used_, requests wait until enough is
    // released.
    limit_ = limit;
  }
  changed_.notify_all();
}

void MemoryBudget::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void MemoryBudget::reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

size_t MemoryBudget::limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

size_t MemoryBudget::used() const {
  std::lock_guard lock(mutex_);
  return used_;
}

size_t MemoryBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void MemoryBudget::resetPeak() {
  std::lock_guard lock(mutex_);
  peak_ = used_;
}

size_t MemoryBudget::waiters() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

MemoryReservation MemoryReservation::split(size_t bytes) {
  if (!budget_) return {};
  bytes = std::min(bytes, bytes_);
  // The budget's count stays the same: of 100 held, split(30) leaves 70 here and 30 in the new
  // owner.
  bytes_ -= bytes;
  return MemoryReservation(*budget_, bytes);
}

void MemoryReservation::absorb(MemoryReservation&& other) {
  if (this == &other || !other.budget_) return;
  if (!budget_) budget_ = other.budget_;
  bytes_ += std::exchange(other.bytes_, 0);
  other.budget_ = nullptr;
}

void MemoryReservation::shrinkTo(size_t bytes) {
  if (!budget_ || bytes >= bytes_) return;
  budget_->release(bytes_ - bytes);
  bytes_ = bytes;
}
