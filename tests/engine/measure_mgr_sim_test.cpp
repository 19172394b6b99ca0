// Test label: threads
// The measurement manager on the simulated instrument: on its own thread it builds the
// switch, the transmitter and the receiver into the hardware holder, raises EXT_OUT bit 7 and
// the external I/O lines, says it is ready (message 38) and, when stopped, drops bit 7 again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/locks.h"
#include "core/message.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/zul_thread.h"
#include "engine/measure_mgr.h"
#include "engine/phase_objects.h"
#include "engine/sequencer.h"
#include "engine/switch_peers.h"
#include "frontend/fpga_reg.h"
#include "frontend/receiver.h"
#include "frontend/sim_board_fixture.h"
#include "sim/sim_device_provider.h"
#include "support/queue_only_thread.h"

namespace {

using Ms = std::chrono::milliseconds;
constexpr int kAttempts = 20000;  // 1 ms apart; only exhausted when the code is broken
constexpr uint8_t kExtOutBit7 = 0x80;

class MeasureMgrSim : public SimBoardTest {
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
    CreatePhaseObjects();
  }
  void TearDown() override {
    DestroyPhaseObjects();
    fpga_.reset();
    SimBoardTest::TearDown();
  }
  std::unique_ptr<FPGAReg> fpga_;
};

TEST_F(MeasureMgrSim, BuildsTheHardwareRaisesItsLinesAndSaysItIsReady) {
  QueueOnlyThread listener;
  EXPECT_EQ(0, board().LineLevel("ext_io_en"));
  StartMeasureMgr(81);
  ASSERT_TRUE(WaitMeasureMgrReady(40000));
  int tid = 0;
  for (int i = 0; i < kAttempts && tid == 0; ++i) {
    tid = GetMeasureMgrTaskId();
    if (tid == 0) std::this_thread::sleep_for(Ms(1));
  }
  PhaseObjects* objects = GetPhaseObjects();
  EXPECT_NE(nullptr, objects->GetSwitch());
  EXPECT_NE(nullptr, objects->GetTransmitter());
  EXPECT_NE(nullptr, objects->GetReceiver());
  EXPECT_EQ(kExtOutBit7, board().Register(FPGA_REG_EXT_OUT) & kExtOutBit7);
  EXPECT_EQ(1, board().LineLevel("ext_io_en"));
  EXPECT_EQ(1, board().LineLevel("rs485_sel"));
  {
    // The switch may put receiver pairs on every channel that answered its probe, before
    // any measure has made a channel active.
    POLocker lock(__FILE__, __LINE__);
    const SwitchPeers peers = MakeSwitchPeers();
    EXPECT_EQ(objects->GetReceiver()->WorkingChannelCount(false), peers.enabledChannels());
    EXPECT_GT(peers.enabledChannels(), 0);
    EXPECT_TRUE(peers.channelEnabled(0));
  }
  bool ready = false;
  for (int i = 0; i < kAttempts && !ready; ++i) {
    const std::vector<int> types = listener.Types();
    ready = std::find(types.begin(), types.end(), MSG_MEASUREMGR_READY) != types.end();
    if (!ready) std::this_thread::sleep_for(Ms(1));
  }
  EXPECT_TRUE(ready);
  for (int i = 0; i < kAttempts && GetSequencer() == nullptr; ++i)
    std::this_thread::sleep_for(Ms(1));
  EXPECT_NE(nullptr, GetSequencer());

  StopMeasureMgr();
  for (int i = 0; i < kAttempts && (board().Register(FPGA_REG_EXT_OUT) & kExtOutBit7); ++i)
    std::this_thread::sleep_for(Ms(1));
  EXPECT_EQ(0, board().Register(FPGA_REG_EXT_OUT) & kExtOutBit7);
  for (int i = 0; i < kAttempts && board().LineLevel("ext_io_en") != 0; ++i)
    std::this_thread::sleep_for(Ms(1));
  EXPECT_EQ(0, board().LineLevel("ext_io_en"));
  // The holder must outlive the thread.
  JoinStoppedThreads();
}

}  // namespace
