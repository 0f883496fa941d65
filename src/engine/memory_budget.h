// The memory a server's jobs may hold at once for their big buffers (page
// pictures, prepared pages, kept copies, bytes kept to send again), as one
// count of bytes. A job asks for what it needs before it allocates and gives
// it back after it freed it; one that finds too little free waits, in the
// order the jobs asked, until enough comes back. Any thread. The server's
// one budget is printer_app/server_memory.h's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// The server's budget by default: 256 MiB.
inline constexpr size_t kDefaultMemoryBudgetBytes = size_t{256} << 20;

class MemoryBudget {
 public:
  explicit MemoryBudget(size_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  enum class Wait {
    kReserved,  // the bytes are the caller's until it releases them
    kTooLarge,  // more than the whole budget: they can never be had (nothing taken, no wait)
    kStopped,   // stop() said so while waiting (nothing taken)
    kClosed,    // the budget was closed (server shutdown; nothing taken)
  };

  // Takes `bytes` once they are free and every caller that began waiting
  // earlier was served. stop (may be empty) is asked every `poll` while
  // waiting; `waiting` (may be empty) is called once, before the first
  // wait, so that the caller can say why it waits.
  Wait reserve(size_t bytes, const std::function<bool()>& stop = {}, const std::function<void()>& waiting = {},
               std::chrono::milliseconds poll = std::chrono::milliseconds(200));
  // Takes `bytes` only when they are free now and nobody waits; never blocks.
  bool tryReserve(size_t bytes);
  // Gives back bytes taken before and wakes the waiters.
  void release(size_t bytes);

  // Sets the limit (the server option, before jobs run). Waiters are woken.
  void setLimit(size_t limit);
  // Makes every waiting and later reserve() return kClosed; tryReserve fails.
  void close();
  // Opens a closed budget again (tests, a server started again).
  void reopen();

  size_t limit() const;
  size_t used() const;
  // The most bytes held at once since the start (or resetPeak()).
  size_t peak() const;
  void resetPeak();
  // Callers waiting now.
  size_t waiters() const;

 private:
  bool fitsLocked(size_t bytes) const { return bytes <= limit_ && used_ <= limit_ - bytes; }
  void takeLocked(size_t bytes);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  size_t limit_;
  size_t used_ = 0;
  size_t peak_ = 0;
  bool closed_ = false;
  uint64_t nextTicket_ = 0;
  std::deque<uint64_t> queue_;  // tickets of the waiters, oldest first
};

// Bytes held from a budget, given back when it ends. Move-only; one thread
// at a time.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  MemoryReservation(MemoryBudget& budget, size_t bytes) : budget_(&budget), bytes_(bytes) {}
  ~MemoryReservation() { release(); }
  MemoryReservation(MemoryReservation&& other) noexcept;
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  // Moves `bytes` (no more than held) of this reservation into a new one.
  MemoryReservation split(size_t bytes);
  // Takes over `other`'s bytes (of the same budget; this one empty: any).
  void absorb(MemoryReservation&& other);
  // Keeps `bytes` (no more than held) and gives the rest back.
  void shrinkTo(size_t bytes);
  void release() { shrinkTo(0); }
  size_t bytes() const { return bytes_; }

 private:
  MemoryBudget* budget_ = nullptr;
  size_t bytes_ = 0;
};
