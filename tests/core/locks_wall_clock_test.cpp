// Test label: threads
// The timed hold against a wall clock that is set while it waits (the console's time command
// sets it): this executable's clock_gettime stands in for the C library's and shows the wall
// clock an hour ahead while a test asks it to, which is what a hold that took its deadline
// from the wall clock sees when the clock is set an hour back just after. Every other clock,
// and the wall clock outside that test, is the kernel's.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/locks.h"
#include "support/boards_held_elsewhere.h"

namespace {

std::atomic<long long> wallClockAheadNs{0};

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
  constexpr long long kNsPerSecond = 1000000000LL;
  const int rc = static_cast<int>(syscall(SYS_clock_gettime, clock, now));
  const long long ahead = wallClockAheadNs.load();
  if (rc == 0 && ahead != 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    const long long ns = now->tv_nsec + ahead % kNsPerSecond;
    now->tv_sec += static_cast<time_t>(ahead / kNsPerSecond + ns / kNsPerSecond);
    now->tv_nsec = static_cast<long>(ns % kNsPerSecond);
  }
  return rc;
}

namespace {

// A wall clock set an hour back while a page's read waits for the boards: the read still
// gives up after its limit, not an hour later.
TEST(LocksWallClock, ATryHoldGivesUpAfterItsLimitWhenTheWallClockIsSetBack) {
  constexpr std::chrono::milliseconds kLimit{100};
  // Far beyond the limit: a hold still waiting then waits on the wall clock's hour.
  constexpr std::chrono::seconds kPatience{10};
  // Far beyond the patience: the keeper lets go when the test says so.
  BoardsHeldElsewhere keeper(std::chrono::seconds(60));
  std::atomic<bool> answered{false};
  std::atomic<bool> held{false};
  wallClockAheadNs = std::chrono::nanoseconds(std::chrono::hours(1)).count();
  std::thread reader([&] {
    POTryLocker hold(kLimit);
    held = hold.Held();
    answered = true;
  });
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!answered && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool answeredInTime = answered;
  wallClockAheadNs = 0;
  EXPECT_TRUE(answeredInTime) << "the hold waited on the wall clock";
  // A hold still waiting takes the lock once the keeper lets go, and then ends.
  keeper.Release();
  reader.join();
  if (answeredInTime) EXPECT_FALSE(held);
}

}  // namespace
