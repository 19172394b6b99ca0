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
#include "engine/phase_objects.h"
#include "engine/sequencer.h"
#include "engine/transmitter_250w.h"
#include "engine/tx_ready_line.h"
#include "frontend/fpga_reg.h"
#include "frontend/phase_kinds.h"
#include "frontend/sim_board_fixture.h"
#include "layout/channel_assignment.h"
#include "sim/sim_device_provider.h"
#include "txswitch/tx_protocol.h"

namespace {

using Ms = std::chrono::milliseconds;

class TransmitterResetPause : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    FPGARegTiming fpgaTiming;
    fpgaTiming.afterLoad = Ms(0);
    testing::internal::CaptureStderr();
    fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, fpgaTiming);
    fpga_->Init(true);
    testing::internal::GetCapturedStderr();
    sim().TxController().SetResetTime(Ms(40));
    SetTxReadyLineFactory(&MakeGpioTxReadyLine);
    CreatePhaseObjects();
    TxLinkTiming timing;
    // Long enough that the other thread tries the boards many times within it.
    timing.resetPause = std::chrono::microseconds(1000000);
    timing.readyTimeout = Ms(1000);
    timing.restartPause = Ms(5);
    auto transmitter =
        std::make_shared<S2Transmitter>(kTransmitterDevicePath, GetPhaseObjects(), timing);
    tx_ = transmitter.get();
    GetPhaseObjects()->SetTransmitter(std::move(transmitter),
                                      [this] { return tx_->EmergencyStopReleased(); });
    assignment_.SetAcqSettings(AcqSettings());
  }

  void TearDown() override {
    DestroyPhaseObjects();
    SetTxReadyLineFactory(nullptr);
    TxClearProtocol();
    fpga_.reset();
    for (const std::string& v : sim().TxController().Violations())
      ADD_FAILURE() << "controller: " << v;
    SimBoardTest::TearDown();
  }

  // The initialisation commands the controller executed.
  int ExecutedInits() {
    int inits = 0;
    for (const auto& request : sim().TxController().Requests())
      inits += request.executed && request.type == M_INIT ? 1 : 0;
    return inits;
  }

  std::unique_ptr<FPGAReg> fpga_;
  S2Transmitter* tx_ = nullptr;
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

}  // namespace
