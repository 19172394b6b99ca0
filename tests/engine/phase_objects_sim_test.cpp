// The hardware holder's register effects on the simulated FPGA: what an Init at step 0, an IP
// phase and any other phase at step 1 write, as the register file logs it; and its GPIO handle.
#include <gtest/gtest.h>

#include <vector>

#include "engine/phase_objects.h"
#include "frontend/fpga_reg.h"
#include "frontend/sim_board_fixture.h"
#include "sim/sim_device_provider.h"

namespace {

using Writes = std::vector<std::pair<int, int>>;

// Opens the register device of the simulated board with no delay after load and initializes it,
// swallowing its stderr. The write log is then cleared, so each test sees only its own writes.
class PhaseObjectsOnTheBoard : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    FPGARegTiming timing;
    timing.afterLoad = std::chrono::milliseconds(0);
    testing::internal::CaptureStderr();
    fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, timing);
    fpga_->Init(true);
    testing::internal::GetCapturedStderr();
    board().ClearWriteLog();
  }
  void TearDown() override {
    fpga_.reset();
    SimBoardTest::TearDown();
  }

  // Returns the register writes logged since the last call as (register, value) pairs, and empties
  // the log.
  Writes TakeWrites() {
    Writes writes;
    for (const SimRegisterWrite& w : board().WriteLog()) writes.push_back({w.reg, w.value});
    board().ClearWriteLog();
    return writes;
  }

  std::unique_ptr<FPGAReg> fpga_;
};

TEST_F(PhaseObjectsOnTheBoard, RegisterValuesAfterInitAndAtEachPhaseStart) {
  PhaseObjects holder;
  fpga_->SetExtOutBit7(true);  // hardware objects live: kept through every pattern write
  board().ClearWriteLog();

  holder.PhaseChange(nullptr, kPhaseKindInit, 0, 0x1234);
  // An Init at step 0 writes registers 8 and 10 to 13. Register 12 takes the low byte of the mark
  // id (0x1234 gives 0x34), which the board then reports as its mark id.
  EXPECT_EQ((Writes{{8, 0x00}, {10, 0x00}, {11, 0x80}, {12, 0x34}, {13, 0x90}}), TakeWrites());
  EXPECT_EQ(0x34, board().MarkId());

  const uint8_t pattern[PhaseObjects::kOutputCount] = {1, 0, 0, 0, 1, 1};
  holder.SetOutputPattern(pattern);
  holder.PhaseChange(nullptr, kPhaseKindIP, 1, 0x0256);
  // An IP phase at step 1, with an output pattern set, rewrites registers 10 to 13. The new mark
  // id's low byte, 0x56, again goes to register 12.
  EXPECT_EQ((Writes{{10, 0xff}, {11, 0xbf}, {12, 0x56}, {13, 0xb1}}), TakeWrites());
  EXPECT_EQ(0x56, board().MarkId());

  holder.PhaseChange(nullptr, kPhaseKindRES, 1, 0x57);
  // A RES phase at step 1 writes the same registers but leaves register 10 at 0x00, not 0xff.
  EXPECT_EQ((Writes{{10, 0x00}, {11, 0x80}, {12, 0x57}, {13, 0xb1}}), TakeWrites());

  // Steps 0, 2 and 3 of other phases leave the registers alone.
  holder.PhaseChange(nullptr, kPhaseKindIP, 0, 0x58);
  holder.PhaseChange(nullptr, kPhaseKindIP, 2, 0x58);
  EXPECT_EQ(Writes{}, TakeWrites());
  // None of these writes broke a rule of the simulated board.
  EXPECT_TRUE(board().Violations().empty());
}

TEST_F(PhaseObjectsOnTheBoard, GpioHandleSwitchesTheBoardLines) {
  PhaseObjects holder;
  ASSERT_TRUE(holder.GetGpio().IsOpen());
  EXPECT_EQ(0, holder.GetGpio().SetExtIoEn(true));
  EXPECT_EQ(0, holder.GetGpio().SetRs485Sel(true));
  EXPECT_EQ(1, board().LineLevel("ext_io_en"));
  EXPECT_EQ(1, board().LineLevel("rs485_sel"));
}

TEST_F(PhaseObjectsOnTheBoard, WithoutTheConfigurationDeviceTheLinesUseTheirFiles) {
  // With the configuration device detached, the holder's GPIO handle cannot open and logs the
  // error on stdout. Setting a line still returns 0 and raises the board line.
  sim().Registry().Detach(kFpgaConfigDevicePath);
  testing::internal::CaptureStdout();
  PhaseObjects holder;
  EXPECT_EQ("gpio:*** Error: Can not open device /dev/fpga_config.0 ErrNo=2\n",
            testing::internal::GetCapturedStdout());
  EXPECT_FALSE(holder.GetGpio().IsOpen());
  EXPECT_EQ(0, holder.GetGpio().SetExtIoEn(true));
  EXPECT_EQ(1, board().LineLevel("ext_io_en"));
}

}  // namespace
