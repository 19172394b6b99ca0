// The bus thread: it polls until its bus answers 0, and a bus destroyed while its thread runs
// stops the thread and waits for its end first, so no poll reaches a freed bus.
// Test label: threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "txswitch/bus.h"

namespace {

constexpr int kPatienceMs = 10000;

class CountingBus : public Bus {
 public:
  // Polls answer 1 until `rounds` polls have run (0: for ever).
  explicit CountingBus(int rounds) : Bus("CountingBus", "/dev/null"), rounds_(rounds) {
    started_ = StartThread() == 1;
  }
  ~CountingBus() override { StopThread(); }

  int Poll() override {
    GetThread()->GetMessage(5);  // paces the polls
    const int done = ++polls_;
    return rounds_ == 0 || done < rounds_ ? 1 : 0;
  }

  bool WaitPolls(int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (polls_ < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::atomic<int> polls_{0};
  bool started_ = false;
  int rounds_;
};

TEST(BusThread, PollAnsweringZeroEndsTheThread) {
  CountingBus bus(3);
  ASSERT_TRUE(bus.started_);
  ASSERT_TRUE(bus.WaitPolls(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(3, bus.polls_.load()) << "no poll after the one that answered 0";
}

TEST(BusThread, DestroyingARunningBusStopsItsThreadFirst) {
  auto bus = std::make_unique<CountingBus>(0);
  ASSERT_TRUE(bus->started_);
  ASSERT_TRUE(bus->WaitPolls(5));
  bus.reset();  // a poll after this would touch freed memory (the sanitizer build sees it)
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(BusThread, ABusWhoseThreadNeverStartedGoesQuietly) {
  class Idle : public Bus {
   public:
    Idle() : Bus("Idle", "") {}
    int Poll() override { return 0; }
  };
  Idle idle;
  EXPECT_NE(nullptr, idle.GetThread());
}

}  // namespace
