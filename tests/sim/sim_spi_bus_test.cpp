// The simulated SPI bus's timing: a message holds its caller at least for its wire time, the
// bus clock counts exactly the wire, and the caller sleeps through the wait instead of
// spinning on the processor; only a lone message shorter than a wake-up's lateness returns at
// once and leaves its wire time to the burst.
#include "sim/sim_spi_bus.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/thread_wakeups.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every byte with its complement; optionally takes longer than the wire to do it.
class EchoDevice : public SimSpiDevice {
 public:
  std::vector<uint8_t> OnSpiMessage(const SimSpiMessage& message) override {
    if (work_.count() > 0) std::this_thread::sleep_for(work_);
    std::vector<uint8_t> rx;
    for (uint8_t byte : message.tx) rx.push_back(static_cast<uint8_t>(~byte));
    return rx;
  }
  std::chrono::microseconds work_{0};
};

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

constexpr uint32_t kSpeedHz = 1000000;  // 8 us per byte

class SimSpiBusTiming : public testing::Test {
 protected:
  // One byte and a pause: 8 us + pauseUs on the wire.
  int Send(uint16_t pauseUs) {
    const uint8_t tx = 0x5A;
    uint8_t rx = 0;
    std::vector<SpiSegment> segments(1);
    segments[0].tx = &tx;
    segments[0].rx = &rx;
    segments[0].length = 1;
    segments[0].delayUs = pauseUs;
    const int moved = port_->Transfer(segments);
    EXPECT_EQ(0xA5, rx);
    return moved;
  }
  std::shared_ptr<EchoDevice> device_ = std::make_shared<EchoDevice>();
  std::shared_ptr<SimSpiBus> bus_ = std::make_shared<SimSpiBus>(device_, 0, kSpeedHz);
  std::unique_ptr<SpiPort> port_ = bus_->Open();
};

TEST_F(SimSpiBusTiming, BurstLastsItsWireTimeAndSleepsThroughIt) {
  // Short messages (a wake-up can come later than their whole wire time) and long ones.
  struct Case {
    const char* legend;
    uint16_t pauseUs;
    int messages;
  };
  const Case cases[] = {{"register reads of 8 us", 0, 2000}, {"messages of 5008 us", 5000, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case is a burst of its own: what the last one's late wake-ups held over is not
    // made up in this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double wireUs = (8.0 + c.pauseUs) * c.messages;
    const double clockBefore = bus_->BusTimeUs();
    const auto cpuBefore = ThreadCpuTime();
    const auto start = Clock::now();
    for (int i = 0; i < c.messages; ++i) ASSERT_EQ(1, Send(c.pauseUs));
    const double wallUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    const double cpuUs =
        std::chrono::duration<double, std::micro>(ThreadCpuTime() - cpuBefore).count();
    EXPECT_DOUBLE_EQ(wireUs, bus_->BusTimeUs() - clockBefore);
    EXPECT_GE(wallUs, wireUs);
    if (c.pauseUs > 0) {
      // Waiting by spinning would cost the processor most of the wall time.
      EXPECT_LT(cpuUs, wallUs / 4) << "wall " << wallUs << " us";
    }
  }
}

TEST_F(SimSpiBusTiming, ALoneShortMessageReturnsAtOnceAndLeavesItsWireTimeToTheBurst) {
  // A register read now and then (a keypad scan) of 38 us does not sleep: the wake-up would
  // come later than that and cost a context switch. A message right after it waits for both.
  long sleeps = 0;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // each message begins a burst
    const long before = OwnVoluntarySwitches();
    ASSERT_EQ(1, Send(30));
    sleeps += OwnVoluntarySwitches() - before;
  }
  EXPECT_EQ(0, sleeps);

  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto start = Clock::now();
  ASSERT_EQ(1, Send(30));
  ASSERT_EQ(1, Send(30));
  EXPECT_GE(Clock::now() - start, std::chrono::microseconds(2 * 38));
}

TEST_F(SimSpiBusTiming, AMessageAfterAPauseWaitsItsWholeWireTime) {
  // The device's work holds the first message far beyond its wire time; what it held over is
  // made up only inside the burst, not by a message after a pause.
  device_->work_ = std::chrono::milliseconds(20);
  ASSERT_EQ(1, Send(0));
  device_->work_ = std::chrono::microseconds(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pause between bursts
  const auto start = Clock::now();
  ASSERT_EQ(1, Send(3000));
  EXPECT_GE(Clock::now() - start, std::chrono::microseconds(3008));
}

}  // namespace
