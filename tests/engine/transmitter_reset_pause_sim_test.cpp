// Test label: threads
// The run's wait for the transmitter link's reset pause, in the Init phase that the hardware
// holder runs under the PO lock: nothing goes to the controller meanwhile, so other threads (a
// page's read of the boards' state) get the boards during the pause, and the run has them back,
// held as often as before, for the initialisation that follows it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/locks.h"
#include "engine/sequencer.h"
#include "frontend/phase_kinds.h"
#include "layout/channel_assignment.h"
#include "sim/sim_device_provider.h"
#include "sim_transmitter_fixture.h"

namespace {

using Ms = std::chrono::milliseconds;

class TransmitterResetPause : public SimTransmitterTest {
 protected:
  void SetUp() override {
    SimTransmitterTest::SetUp();
    LoadBoards();
    // Long enough that the other thread tries the boards many times within it.
    InstallTransmitter(std::chrono::seconds(1));
    assignment_.SetAcqSettings(AcqSettings());
  }

  // The initialisation commands the controller executed.
  int ExecutedInits() {
    int inits = 0;
    for (const auto& request : sim().TxController().Requests())
      inits += request.executed && request.type == M_INIT ? 1 : 0;
    return inits;
  }

  ChannelAssignment assignment_;
};

TEST_F(TransmitterResetPause, TheRunsWaitLeavesTheBoardsToOthersAndTakesThemBackAsHeld) {
  // The run's wait is the sequencer's.
  Sequencer sequencer;
  // The transmitter's construction ended with a reset.
  ASSERT_TRUE(tx_->Link().InResetPause());
  sim().TxController().ClearRequests();
  std::atomic<bool> holding{false};
  std::atomic<bool> phaseDone{false};
  std::atomic<bool> checked{false};
  std::thread run([&] {
    POLocker hold(__FILE__, __LINE__);
    // Held a second time, as a caller inside a hold does.
    POTryLocker again(Ms(0));
    holding = true;
    GetPhaseObjects()->PhaseChange(&assignment_, kPhaseKindInit, 0, 1);
    phaseDone = true;
    while (!checked) std::this_thread::sleep_for(Ms(1));
  });
  while (!holding) std::this_thread::sleep_for(Ms(1));

  bool heldInThePause = false;
  while (!phaseDone && !heldInThePause) {
    POTryLocker lock(Ms(50));
    heldInThePause = lock.Held() && tx_->Link().InResetPause();
  }
  EXPECT_TRUE(heldInThePause) << "the run kept the boards through the pause";
  while (!phaseDone) std::this_thread::sleep_for(Ms(1));
  {
    POTryLocker lock(Ms(50));
    EXPECT_FALSE(lock.Held()) << "the run has the boards back after the pause";
  }
  checked = true;
  run.join();
  {
    // Both holds of the run's thread have ended.
    POTryLocker lock(Ms(50));
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(tx_->Link().InResetPause());
  }
  EXPECT_EQ(1, ExecutedInits()) << "the initialisation after the pause";
}

// The readiness check asks the emergency stop on the GUI thread: in the pause the controller
// is not asked (the exchange would wait the pause out) and the last answer stands, released
// before the controller told anything; once the pause is over it is asked again.
TEST_F(TransmitterResetPause, TheEmergencyStopIsAnsweredInThePauseWithoutAnExchange) {
  POLocker lock(__FILE__, __LINE__);
  ASSERT_TRUE(tx_->Link().InResetPause());
  sim().TxController().SetEmergency(true);
  sim().TxController().ClearRequests();
  EXPECT_TRUE(tx_->EmergencyStopReleased()) << "nothing told yet";
  EXPECT_TRUE(tx_->Link().InResetPause()) << "answered within the pause";
  EXPECT_TRUE(sim().TxController().Requests().empty());

  while (tx_->Link().InResetPause()) std::this_thread::sleep_for(Ms(10));
  EXPECT_FALSE(tx_->EmergencyStopReleased()) << "asked once the pause is over";
  EXPECT_FALSE(sim().TxController().Requests().empty());

  tx_->Restart();
  ASSERT_TRUE(tx_->Link().InResetPause());
  sim().TxController().ClearRequests();
  EXPECT_FALSE(tx_->EmergencyStopReleased()) << "the last answer stands in the next pause";
  EXPECT_TRUE(tx_->Link().InResetPause());
  EXPECT_TRUE(sim().TxController().Requests().empty());
}

}  // namespace
