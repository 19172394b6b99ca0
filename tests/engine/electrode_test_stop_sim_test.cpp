// Test label: threads
// A stop while the run's electrode test sets the transmitter up and its link is in the pause
// after a reset: the test ends at once, before the pause is over, with nothing sent to the
// controller meanwhile, rather than waiting the pause out inside an exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/locks.h"
#include "engine/sequencer.h"
#include "frontend/fpga_reg.h"
#include "layout/acquisition_settings.h"
#include "sim/sim_device_provider.h"
#include "sim_transmitter_fixture.h"

namespace {

using Ms = std::chrono::milliseconds;
constexpr int kAttempts = 20000;  // 1 ms apart; only exhausted when the code is broken
// The EXT_OUT bit that the electrode test's set-up raises first.
constexpr uint8_t kElectrodeTestOutput = 0x10;

class ElectrodeTestStop : public SimTransmitterTest {};

TEST_F(ElectrodeTestStop, AStopInTheLinksResetPauseEndsTheTestBeforeThePauseIsOver) {
  LoadBoards();
  // Far longer than the test needs once stopped: ending within the pause is unmistakable.
  InstallTransmitter(std::chrono::seconds(20));
  // The run's sequencer: the hardware holder's objects, the run's wait for the link.
  Sequencer sequencer;
  AcqSettings settings;
  settings.ElectrodeTest = 1;
  sequencer.SetAcqSettings(settings);
  sequencer.SetRunning(true);
  {
    POLocker lock(__FILE__, __LINE__);
    // The transmitter's construction ended with a reset.
    ASSERT_TRUE(tx_->Link().InResetPause());
  }
  ASSERT_EQ(0, board().Register(FPGA_REG_EXT_OUT) & kElectrodeTestOutput);
  sim().TxController().ClearRequests();

  std::atomic<bool> ended{false};
  std::thread run([&] {
    sequencer.ElectrodeTest();
    ended = true;
  });
  for (int i = 0;
       i < kAttempts && !ended && (board().Register(FPGA_REG_EXT_OUT) & kElectrodeTestOutput) == 0;
       ++i)
    std::this_thread::sleep_for(Ms(1));
  EXPECT_FALSE(ended) << "the set-up had begun when the stop came";
  // The stop, as StopMeasuring makes it from another thread.
  sequencer.SetRunning(false);
  run.join();

  POLocker lock(__FILE__, __LINE__);
  EXPECT_TRUE(tx_->Link().InResetPause()) << "the test ended before the link's pause was over";
  EXPECT_TRUE(sim().TxController().Requests().empty()) << "nothing went to the controller";
}

}  // namespace
