// Test label: threads
#include "core/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/boards_held_elsewhere.h"

namespace {

// Far longer than any hold a test makes: a test that waited on the other thread would fail
// rather than hang.
constexpr std::chrono::seconds kHeldElsewhereLimit{60};

TEST(Locks, SecondLockByOwnerReportsAndDoesNotBlock) {
  struct Case {
    const char* legend;
    const char* file;
    const char* expected;
  } cases[] = {
      {"with location", "pages", "**** MUTEX Dead lock pages:42\n"},
      {"without location", nullptr, "**** MUTEX Dead lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    POLocker outer("outer", 1);
    ::testing::internal::CaptureStdout();
    { POLocker inner(c.file, 42); }
    EXPECT_EQ(c.expected, ::testing::internal::GetCapturedStdout());
  }
  InstrumentLocker outer("outer", 1);
  ::testing::internal::CaptureStdout();
  { InstrumentLocker inner("task", 7); }
  EXPECT_EQ("**** MUTEX Dead lock task:7\n", ::testing::internal::GetCapturedStdout());
}

TEST(Locks, NestedReleaseKeepsTheOuterHold) {
  EXPECT_EXIT(
      {
        InstrumentLocker outer(__FILE__, __LINE__);
        POLocker po(__FILE__, __LINE__);
        { POLocker inner(__FILE__, __LINE__); }
        { InstrumentLocker inner(__FILE__, __LINE__); }
        LockedPO(__FILE__, __LINE__);
        LockedInstrument(__FILE__, __LINE__);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Locks, OutermostReleaseFreesTheLockForOtherThreads) {
  {
    POLocker outer(__FILE__, __LINE__);
    ::testing::internal::CaptureStdout();
    { POLocker inner(__FILE__, __LINE__); }
    ::testing::internal::GetCapturedStdout();
    LockedPO(__FILE__, __LINE__);
  }
  std::atomic<bool> taken{false};
  std::thread other([&] {
    POLocker lock(__FILE__, __LINE__);
    LockedPO(__FILE__, __LINE__);
    taken = true;
  });
  other.join();
  EXPECT_TRUE(taken);
}

// A hold that waits at most its limit: it takes a free lock, holds again what its thread
// holds (the outer hold going on), and gives up on a lock another thread keeps.
TEST(Locks, ATryHoldGivesUpOnALockAnotherThreadKeeps) {
  constexpr std::chrono::milliseconds kLimit{50};
  {
    POTryLocker free(kLimit);
    EXPECT_TRUE(free.Held());
    LockedPO(__FILE__, __LINE__);
    {
      POTryLocker again(kLimit);
      EXPECT_TRUE(again.Held());
    }
    LockedPO(__FILE__, __LINE__);
  }
  {
    BoardsHeldElsewhere keeper(kHeldElsewhereLimit);
    POTryLocker kept(kLimit);
    EXPECT_FALSE(kept.Held());
  }
  POTryLocker freed(kLimit);
  EXPECT_TRUE(freed.Held());
}

// A releaser within its thread's holds: while it lives another thread takes the lock; then its
// thread holds it again as often as before, so that the inner hold's end leaves the outer one.
// In a thread that holds nothing it leaves another thread's hold alone.
TEST(Locks, AReleaserLeavesTheLockToOthersAndTakesItBackAsOftenAsItWasHeld) {
  constexpr std::chrono::milliseconds kLimit{50};
  const auto otherThreadTakesIt = [&] {
    std::atomic<bool> held{false};
    std::thread other([&] {
      POTryLocker lock(kLimit);
      held = lock.Held();
    });
    other.join();
    return held.load();
  };
  {
    POLocker outer(__FILE__, __LINE__);
    {
      POTryLocker again(kLimit);
      ASSERT_TRUE(again.Held());
      {
        POReleaser released;
        EXPECT_TRUE(otherThreadTakesIt());
      }
      EXPECT_FALSE(otherThreadTakesIt()) << "taken back";
      LockedPO(__FILE__, __LINE__);
    }
    EXPECT_FALSE(otherThreadTakesIt()) << "the outer hold goes on";
  }
  EXPECT_TRUE(otherThreadTakesIt());

  BoardsHeldElsewhere keeper(kHeldElsewhereLimit);
  {
    POReleaser nothingHeld;
    POTryLocker kept(kLimit);
    EXPECT_FALSE(kept.Held());
  }
}

// A loop that takes the Instrument lock for every step of some work (the electrode test): a
// thread that asks for the lock only after the loop released it (the GUI handling what the
// step posted) still gets it before the loop's next step.
TEST(Locks, LateAskerGetsTheInstrumentLockBeforeTheLoopsNextStep) {
  constexpr int kSteps = 2;
  std::atomic<int> steps{0};
  std::atomic<int> released{0};
  std::thread loop([&] {
    for (int i = 1; i <= kSteps; ++i) {
      {
        InstrumentLocker lock(__FILE__, __LINE__);
        steps = i;
      }
      released = i;
      if (i < kSteps) LetInstrumentLockWaitersIn(std::chrono::seconds(2), std::chrono::seconds(30));
    }
  });
  while (released.load() == 0) std::this_thread::yield();
  int stepsWhenTaken = 0;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    stepsWhenTaken = steps.load();
  }
  loop.join();
  EXPECT_EQ(1, stepsWhenTaken);
}

using LocksDeathTest = ::testing::Test;

TEST_F(LocksDeathTest, CheckWithoutHoldingTheLockIsFatal) {
  EXPECT_DEATH(LockedInstrument("task", 12),
               "LockedInstrument without InstrumentLocker threadID=[0-9a-f]{8} task 12");
  EXPECT_DEATH(LockedPO("switch", 3), "LockedPO without POLocker threadID=[0-9a-f]{8} switch 3");
}

TEST_F(LocksDeathTest, CheckWhileAnotherThreadHoldsTheLockIsFatal) {
  EXPECT_DEATH(
      {
        std::atomic<bool> held{false};
        std::thread holder([&] {
          InstrumentLocker lock("holder", 1);
          held = true;
          for (;;) std::this_thread::yield();
        });
        holder.detach();
        while (!held) std::this_thread::yield();
        LockedInstrument("station", 99);
      },
      "LockedInstrument but InstrumentLocker locked by other thread! "
      "My_threadID=[0-9a-f]{8} other_threadID=[0-9a-f]{8} station:99");
}

}  // namespace
