// The server's memory budget: what it counts, the order in which waiters
// are served (oldest first, a small late request never overtaking), and
// the ways out of a wait (stop, close, a limit raised).
#include "engine/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls `done` every 5 ms for up to 30 s (the machine may be busy).
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(MemoryBudget, CountsWhatIsTakenAndGivenBack) {
  MemoryBudget budget(100);
  EXPECT_EQ(budget.reserve(60), MemoryBudget::Wait::kReserved);
  EXPECT_FALSE(budget.tryReserve(41));
  EXPECT_TRUE(budget.tryReserve(40));
  EXPECT_EQ(budget.used(), 100u);
  EXPECT_EQ(budget.peak(), 100u);
  budget.release(60);
  EXPECT_EQ(budget.used(), 40u);
  EXPECT_EQ(budget.peak(), 100u);
  budget.resetPeak();
  EXPECT_EQ(budget.peak(), 40u);
  // More than the whole budget can never be had: refused at once, even
  // while the budget is free.
  budget.release(40);
  EXPECT_EQ(budget.reserve(101), MemoryBudget::Wait::kTooLarge);
  EXPECT_FALSE(budget.tryReserve(SIZE_MAX));
  EXPECT_EQ(budget.used(), 0u);
  {
    // A reservation gives back what it holds when it ends, in parts when
    // it shrinks or splits.
    ASSERT_EQ(budget.reserve(50), MemoryBudget::Wait::kReserved);
    MemoryReservation held(budget, 50);
    MemoryReservation part = held.split(20);
    EXPECT_EQ(held.bytes(), 30u);
    EXPECT_EQ(part.bytes(), 20u);
    held.shrinkTo(10);
    EXPECT_EQ(budget.used(), 30u);
    held.shrinkTo(25);  // never grows
    EXPECT_EQ(held.bytes(), 10u);
    MemoryReservation moved = std::move(part);
    EXPECT_EQ(part.bytes(), 0u);
    EXPECT_EQ(budget.used(), 30u);
    // One reservation takes over another's bytes (an empty one its budget
    // too); they go back once, when it ends.
    MemoryReservation merged;
    merged.absorb(std::move(moved));
    merged.absorb(std::move(held));
    EXPECT_EQ(merged.bytes(), 30u);
    EXPECT_EQ(held.bytes() + moved.bytes(), 0u);
    EXPECT_EQ(budget.used(), 30u);
    merged.shrinkTo(5);
    EXPECT_EQ(budget.used(), 5u);
  }
  EXPECT_EQ(budget.used(), 0u);
}

TEST(MemoryBudget, WaitersAreServedInTheOrderTheyAsked) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.tryReserve(90));
  std::mutex mutex;
  std::vector<int> served;
  auto waiter = [&](int name, size_t bytes) {
    return std::async(std::launch::async, [&, name, bytes] {
      const MemoryBudget::Wait result = budget.reserve(bytes);
      std::lock_guard lock(mutex);
      served.push_back(name);
      return result;
    });
  };
  // 1 needs 50 and asks first; 2 needs only 10, which is free now, but
  // must not go before 1; nor may a tryReserve.
  auto first = waiter(1, 50);
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 1; }));
  auto second = waiter(2, 10);
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 2; }));
  EXPECT_FALSE(budget.tryReserve(5)) << "a request that does not wait jumped the line";
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(served.empty());
  }
  // 50 free: exactly enough for 1, and 2 (whose 10 would fit) stays behind
  // it until more comes back. (Both served by one release could note their
  // turns in either order, however the budget ordered them.)
  budget.release(40);
  EXPECT_EQ(first.get(), MemoryBudget::Wait::kReserved);
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 1; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(served, (std::vector<int>{1}));
  }
  budget.release(10);
  EXPECT_EQ(second.get(), MemoryBudget::Wait::kReserved);
  EXPECT_EQ(served, (std::vector<int>{1, 2}));
  EXPECT_EQ(budget.used(), 100u);
  EXPECT_EQ(budget.waiters(), 0u);
}

TEST(MemoryBudget, AWaitEndsOnStopCloseOrARaisedLimitAndTheNextInLineGoesOn) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.tryReserve(100));
  std::atomic<bool> stop{false};
  std::atomic<int> toldWaiting{0};
  auto stopped = std::async(std::launch::async, [&] {
    return budget.reserve(
        80, [&] { return stop.load(); }, [&] { ++toldWaiting; }, 10ms);
  });
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 1; }));
  auto behind = std::async(std::launch::async, [&] { return budget.reserve(30); });
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 2; }));
  budget.release(40);  // 40 free: enough for the second, not the first
  stop = true;
  EXPECT_EQ(stopped.get(), MemoryBudget::Wait::kStopped);
  EXPECT_EQ(toldWaiting.load(), 1);
  EXPECT_EQ(behind.get(), MemoryBudget::Wait::kReserved) << "the waiter behind a stopped one was left waiting";
  EXPECT_EQ(budget.used(), 90u);

  // A limit raised lets a waiter in; one lowered below its need refuses it.
  auto raised = std::async(std::launch::async, [&] { return budget.reserve(50); });
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 1; }));
  budget.setLimit(140);
  EXPECT_EQ(raised.get(), MemoryBudget::Wait::kReserved);
  auto lowered = std::async(std::launch::async, [&] { return budget.reserve(60); });
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 1; }));
  budget.setLimit(50);
  EXPECT_EQ(lowered.get(), MemoryBudget::Wait::kTooLarge);

  // Close: every waiter and every later request ends without memory.
  budget.setLimit(140);
  auto closed = std::async(std::launch::async, [&] { return budget.reserve(10); });
  ASSERT_TRUE(eventually([&] { return budget.waiters() == 1; }));
  budget.close();
  EXPECT_EQ(closed.get(), MemoryBudget::Wait::kClosed);
  EXPECT_EQ(budget.reserve(1), MemoryBudget::Wait::kClosed);
  EXPECT_FALSE(budget.tryReserve(1));
  EXPECT_EQ(budget.used(), 140u);
  budget.reopen();
  budget.release(140);
  EXPECT_EQ(budget.reserve(1), MemoryBudget::Wait::kReserved);
}

TEST(MemoryBudget, ManyThreadsNeverHoldMoreThanTheLimit) {
  MemoryBudget budget(1000);
  std::atomic<size_t> held{0};
  std::atomic<size_t> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const size_t bytes = 100 + static_cast<size_t>((t * 37 + i * 11) % 400);
        ASSERT_EQ(budget.reserve(bytes), MemoryBudget::Wait::kReserved);
        const size_t now = held += bytes;
        size_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        held -= bytes;
        budget.release(bytes);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_LE(most.load(), 1000u);
  EXPECT_LE(budget.peak(), 1000u);
  EXPECT_EQ(budget.used(), 0u);
}

}  // namespace
