// The FPGA loader and register file against the simulated FPGA: the loading sequence with
// each of its failure codes, Init, the bit-field operations as the register file logs them,
// the keypad scan, the busy summary and a missing register device.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/fpga_config.h"
#include "frontend/fpga_reg.h"
#include "sim/sim_device_provider.h"
#include "sim_board_fixture.h"

namespace {

// Cuts the wait after a load to zero and Init's pause to 1 ms so that each Init finishes quickly;
// MakeLoaded and the missing-device test both build their register file with it.
FPGARegTiming FastTiming() {
  FPGARegTiming timing;
  timing.afterLoad = std::chrono::milliseconds(0);
  timing.initPause = std::chrono::milliseconds(1);
  return timing;
}

using Writes = std::vector<std::pair<int, int>>;

// Reduces the board's write log to (register, value) pairs in the order written, so that a case
// can state its expected writes as a plain brace list.
Writes WritesOf(const SimFpgaBoard& board) {
  Writes writes;
  for (const SimRegisterWrite& write : board.WriteLog()) writes.push_back({write.reg, write.value});
  return writes;
}

// Adds nothing to the base fixture; the tests below use its dir_ directory and its rbf_ bitstream
// path.
class FpgaLoad : public SimBoardTest {};

TEST_F(FpgaLoad, LoadsTheBitstreamAndLeavesThePinsAsAfterALoad) {
  FPGA fpga;
  testing::internal::CaptureStderr();
  // With no file given, Configure loads the board's default bitstream, 3000 bytes as the board
  // counts them, and returns 0.
  EXPECT_EQ(0, fpga.Configure(kFpgaConfigDevicePath, nullptr));
  EXPECT_EQ("FPGA configuration success!\n", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(fpga.IsConfigured());
  EXPECT_TRUE(board().IsConfigured());
  EXPECT_EQ(3000u, board().LoadedBytes());
  // After a successful load rs485_sel is high and pins 7, 9 and 10 are driven low.
  EXPECT_EQ(1, board().LineLevel("rs485_sel"));
  EXPECT_EQ(0, board().PinLevel(FPGA::kCmdSetPin7));
  EXPECT_EQ(0, board().PinLevel(FPGA::kCmdSetPin9));
  EXPECT_EQ(0, board().PinLevel(FPGA::kCmdSetPin10));
  EXPECT_TRUE(board().Violations().empty());

  // An explicit file is announced; loading again reconfigures.
  testing::internal::CaptureStderr();
  // Configuring an FPGA that is already loaded runs the whole sequence again and prints the file
  // name before the success line.
  EXPECT_EQ(0, fpga.Configure(kFpgaConfigDevicePath, rbf_.c_str()));
  EXPECT_EQ("FPGA: Use RBF file: " + rbf_.string() + "\nFPGA configuration success!\n",
            testing::internal::GetCapturedStderr());
  EXPECT_TRUE(board().Violations().empty());
}

// Each case injects one fault, expects its own negative code in both the return value and the
// printed line, and checks that the board stays unloaded with rs485_sel still high.
TEST_F(FpgaLoad, EachFailureGivesItsCodeAndLeavesTheFpgaUnloaded) {
  struct Case {
    const char* legend;
    SimFpgaBoard::LoadFault fault;
    uint32_t failingCommand;
    int code;
  };
  const Case cases[] = {
      {"status high at start", SimFpgaBoard::LoadFault::kStatusHighAtStart, 0, -101},
      {"done high at start", SimFpgaBoard::LoadFault::kDoneHighAtStart, 0, -102},
      {"status never rises", SimFpgaBoard::LoadFault::kStatusNeverRises, 0, -103},
      {"done never rises", SimFpgaBoard::LoadFault::kDoneNeverRises, 0, -104},
      {"write takes nothing", SimFpgaBoard::LoadFault::kWriteTakesNothing, 0, -105},
      {"status drops during the data", SimFpgaBoard::LoadFault::kStatusDropsDuringWrite, 0, -106},
      {"a pin command fails", SimFpgaBoard::LoadFault::kNone, FPGA::kCmdGetDonePin, -EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    board().SetLoadFault(c.fault);
    if (c.failingCommand != 0) board().FailCommand(c.failingCommand, -EIO);
    FPGA fpga;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.code, fpga.Configure(kFpgaConfigDevicePath, nullptr));
    EXPECT_EQ("******FPGA config failed. Error code = " + std::to_string(c.code) + "\n",
              testing::internal::GetCapturedStderr());
    EXPECT_FALSE(fpga.IsConfigured());
    EXPECT_FALSE(board().IsConfigured());
    EXPECT_EQ(1, board().LineLevel("rs485_sel"));
    // Both faults are cleared after every case, including cases whose failingCommand is 0, so that
    // the next case starts from a board that loads normally.
    board().SetLoadFault(SimFpgaBoard::LoadFault::kNone);
    board().FailCommand(c.failingCommand, 0);
  }
}

TEST_F(FpgaLoad, MissingDeviceOrFileStopsBeforeAnyPinMoves) {
  FPGA fpga;
  testing::internal::CaptureStderr();
  // A bitstream file that does not exist makes Configure fail before any pin command, so pin 7
  // still reads -1, a level that was never set.
  EXPECT_GT(0, fpga.Configure(kFpgaConfigDevicePath, (dir_ / "none.rbf").c_str()));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("*****FPGA: Can't open RBF file " +
                                                        (dir_ / "none.rbf").string()));
  EXPECT_EQ(-1, board().PinLevel(FPGA::kCmdSetPin7));

  // The same FPGA object is reused; with the configuration device detached, the open fails and is
  // reported on its own line.
  sim().Registry().Detach(kFpgaConfigDevicePath);
  testing::internal::CaptureStderr();
  EXPECT_GT(0, fpga.Configure(kFpgaConfigDevicePath, nullptr));
  EXPECT_EQ("***** FPGA::Configure: Open /dev/fpga_config.0 failed!\n",
            testing::internal::GetCapturedStderr());
}

TEST_F(FpgaLoad, AnEmptyBitstreamNeverCompletes) {
  const std::filesystem::path empty = dir_.WriteFile("empty.rbf", "");
  FPGA fpga;
  testing::internal::CaptureStderr();
  // A file with no data gives the board nothing to load, so Configure ends with the done-not-high
  // code.
  EXPECT_EQ(FPGA_LOAD_DONE_NOT_HIGH, fpga.Configure(kFpgaConfigDevicePath, empty.c_str()));
  testing::internal::GetCapturedStderr();
}

// MakeLoaded builds the register file on the simulated register device and runs Init(true), which
// also loads the FPGA. Init's stderr is kept in initOutput_ so that a test can check it after the
// fact.
class FpgaRegisters : public SimBoardTest {
 protected:
  std::unique_ptr<FPGAReg> MakeLoaded() {
    testing::internal::CaptureStderr();
    auto fpga = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, FastTiming());
    fpga->Init(true);
    initOutput_ = testing::internal::GetCapturedStderr();
    return fpga;
  }
  std::string initOutput_;
};

TEST_F(FpgaRegisters, InitFindsTheTestRegisterAndSwitchesTheConvertersOff) {
  // The version is set as 0x23 and printed in decimal as 35.
  board().SetFirmwareVersion(0x23);
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  EXPECT_EQ(fpga.get(), GetFPGAReg());
  EXPECT_EQ("Initialize FPGA\nFPGA configuration success!\nFPGA firmware version: 35\n",
            initOutput_);
  EXPECT_EQ(35, fpga->GetFirmwareVersion());
  // Init leaves the register bus in mode 1 at 800 kHz.
  EXPECT_EQ(1, board().RegisterBus().Mode());
  EXPECT_EQ(800000u, board().RegisterBus().SpeedHz());
  // The only register Init writes is 18, set to 0, which switches the DC/DC converters off.
  EXPECT_EQ((Writes{{18, 0}}), WritesOf(board()));
  // One read of the test register (no pause), the 32 registers, the DC/DC write.
  EXPECT_EQ(1 + 32 + 1, board().RegisterBus().MessageCount());
  EXPECT_EQ(0xF0, fpga->Shadow(FPGA_REG_ADC_CTRL));  // read back by Init
  EXPECT_TRUE(fpga->IsReady());
  EXPECT_EQ(0, fpga->SelfTest());
  EXPECT_TRUE(board().Violations().empty());
  // Destroying the register file clears the pointer that GetFPGAReg returns, so that pointer is
  // valid only while the object lives.
  fpga.reset();
  EXPECT_EQ(nullptr, GetFPGAReg());
}

TEST_F(FpgaRegisters, DumpPrintsTheNamedRegistersFromTheShadow) {
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  // DumpRegs prints the shadow copy, so this write shows up in the dump as ADC_ENL ff and ADC_ENH
  // 3f.
  fpga->SetAdcEnable(0x3FFF);
  testing::internal::CaptureStderr();
  fpga->DumpRegs();
  EXPECT_EQ(
      "FPGA_REG_FPGA_CTRL   = 01\nFPGA_REG_FPGA_STATUS = 00\nFPGA_REG_INT_MASK    = 00\n"
      "FPGA_REG_INT_SRC     = 00\nFPGA_REG_DCDC_CTRL   = 00\nFPGA_REG_CLK_DIV     = 00\n"
      "FPGA_REG_ADC_CTRL    = f0\nFPGA_REG_ADC_ENL     = ff\nFPGA_REG_ADC_ENH     = 3f\n"
      "FPGA_REG_EXT_IN      = 00\nFPGA_REG_EXT_OUT     = 00\nFPGA_REG_KEYB_IN     = 1f\n"
      "FPGA_REG_KEYB_OUT    = 00\nFPGA_REG_FPGA_VER    = 10\nFPGA_REG_TEST_RD     = 95\n"
      "FPGA_REG_TEST_WR     = 00\n",
      testing::internal::GetCapturedStderr());
}

TEST_F(FpgaRegisters, InitTimesOutOnAnUnloadedFpga) {
  // When the done pin never rises, Init's load fails with -104 and Init then times out, which
  // leaves the firmware version at 0.
  board().SetLoadFault(SimFpgaBoard::LoadFault::kDoneNeverRises);
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  EXPECT_NE(std::string::npos, initOutput_.find("******FPGA config failed. Error code = -104\n"));
  EXPECT_NE(std::string::npos, initOutput_.find("FPGAReg::Init timeout\n"));
  EXPECT_EQ(0, fpga->GetFirmwareVersion());
  // An unloaded FPGA reads 0: the busy bit is clear.
  EXPECT_TRUE(fpga->WaitReady(kFpgaStatusAdcBusy, 1));
}

TEST_F(FpgaRegisters, SelfTestCountsABrokenTestPatternAndAStuckScratchBit) {
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  // SelfTest counts failed checks: a scratch bit stuck at 1 spoils the 128 values out of 256 that
  // have that bit clear.
  board().SetStuckScratchBit(3, true);  // half of all values read back with bit 3 set
  EXPECT_EQ(128, fpga->SelfTest());
  board().SetStuckScratchBit(-1, false);
  board().SetTestPatternBroken(true);
  // A broken test pattern makes all 256 checks count.
  EXPECT_EQ(256, fpga->SelfTest());
}

// The cases run in order on one register file, and its shadow state carries from one case to the
// next. With EXT_OUT at 0x00, register 11 is written as 0x3f. After bits 6 and 7 are set, the same
// call writes 0xff.
TEST_F(FpgaRegisters, BitFieldOperationsWriteWhatTheRegisterFileLogs) {
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  struct Case {
    const char* legend;
    std::function<void(FPGAReg&)> operation;
    Writes writes;
  };
  // The override chain is one example of this carry-over. SetExtOut(...,7) leaves register 13 at
  // 0xd0. The override with 5 keeps the high nibble, giving 0xd5. The next SetExtOut clears the
  // sixth flag (bit 4) but keeps the low nibble 5, giving 0xc5.
  const Case cases[] = {
      {"SetReg8(1)", [](FPGAReg& f) { f.SetReg8(1); }, {{8, 0x80}}},
      {"SetReg8(16)", [](FPGAReg& f) { f.SetReg8(16); }, {{8, 0x8f}}},
      {"SetReg8(0)", [](FPGAReg& f) { f.SetReg8(0); }, {{8, 0x00}}},
      {"outputs 10/11 with EXT_OUT 0x00",
       [](FPGAReg& f) { f.SetOutputs10And11(1, 1, 1, 1, 1, 1, 255); },
       {{10, 0xff}, {11, 0x3f}}},
      {"EXT_OUT bits 6 and 7 set",
       [](FPGAReg& f) {
         f.SetExtOutBit6(true);
         f.SetExtOutBit7(true);
       },
       {{13, 0x40}, {13, 0xc0}}},
      {"outputs 10/11 with EXT_OUT 0xc0",
       [](FPGAReg& f) { f.SetOutputs10And11(1, 1, 1, 1, 1, 1, 255); },
       {{10, 0xff}, {11, 0xff}}},
      {"SetExtOut: fifth and sixth flags",
       [](FPGAReg& f) { f.SetExtOut(0, 0, 0, 0, 1, 1, 0x42); },
       {{12, 0x42}, {13, 0xf0}}},
      {"SetExtOut: the sixth flag is bit 4",
       [](FPGAReg& f) { f.SetExtOut(0, 0, 0, 0, 0, 1, 7); },
       {{12, 7}, {13, 0xd0}}},
      {"override keeps bits 4-7", [](FPGAReg& f) { f.SetExtOutOverride(0x5); }, {{13, 0xd5}}},
      {"SetExtOut under the override",
       [](FPGAReg& f) { f.SetExtOut(1, 0, 0, 0, 0, 0, 9); },
       {{12, 9}, {13, 0xc5}}},
      {"all converter groups off",
       [](FPGAReg& f) {
         f.SetAdcCtrlHigh(false, false, false, false);
         f.SetAdcCtrlLow(0, false, false, false);
       },
       {{20, 0xf0}, {20, 0xf0}}},
      {"groups 0 and 3 on",
       [](FPGAReg& f) {
         f.SetAdcCtrlHigh(true, false, false, true);
         f.SetAdcCtrlLow(1, false, false, true);
       },
       {{20, 0x60}, {20, 0x69}}},
      {"DC/DC 1 and 2", [](FPGAReg& f) { f.SetDcdcCtrl(0, true, true, false); }, {{18, 0x06}}},
      {"mains 60 then 50 Hz",
       [](FPGAReg& f) {
         f.SetMains60Hz();
         f.SetMains50Hz();
       },
       {{19, 0x10}, {19, 0x00}}},
      {"channel enable mask, low byte first",
       [](FPGAReg& f) { f.SetAdcEnable(0x2301); },
       {{22, 0x01}, {23, 0x23}}},
      {"sampling on, strobe, then off: bit 7 clear again",
       [](FPGAReg& f) {
         f.SetSampling(true);
         f.PulseCtrlBit7();
         f.SetSampling(false);
       },
       {{0, 0x04}, {0, 0x84}, {0, 0x01}}},
      {"control field and bit 1",
       [](FPGAReg& f) {
         f.SetCtrlField(true, 0x0D);
         f.SetCtrlBit1(true);
       },
       {{0, 0x69}, {0, 0x6b}}},
      {"register 28 bits",
       [](FPGAReg& f) {
         f.SetReg28Bit0(true);
         f.SetReg28Bit2(true);
         f.SetReg28Bit0(false);
       },
       {{28, 0x01}, {28, 0x05}, {28, 0x04}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The log is cleared for each case, so only that case's writes are compared.
    board().ClearWriteLog();
    c.operation(*fpga);
    EXPECT_EQ(c.writes, WritesOf(board()));
  }
  // These are the board's state after all cases: the last enable mask, the mark 9 from the last
  // SetExtOut, and the single PulseCtrlBit7 strobe.
  EXPECT_EQ(0x2301, board().ChannelMask());  // latched by CTRL bit 1
  EXPECT_EQ(9, board().MarkId());            // latched from register 12 with register 13
  EXPECT_EQ(1, board().StrobeCount());
  EXPECT_TRUE(board().Violations().empty());
}

TEST_F(FpgaRegisters, KeypadScanAndExternalInputs) {
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  // The sentinel values 0xee prove that ReadKeys writes both outputs even when no key is down.
  uint8_t columns = 0xee;
  uint8_t rows = 0xee;
  fpga->ReadKeys(&columns, &rows);
  EXPECT_EQ(0, columns);
  EXPECT_EQ(0, rows);

  // The arguments are row, then column: row 1 becomes rows bit 1 (0x02), and column 2 becomes
  // columns bit 2 (0x04).
  board().PressAt(1, 2);
  fpga->ReadKeys(&columns, &rows);
  EXPECT_EQ(0x04, columns);
  EXPECT_EQ(0x02, rows);
  EXPECT_EQ(0, board().Register(FPGA_REG_KEYB_OUT));  // all rows driven again

  // Two keys on a diagonal make the whole rectangle read as pressed.
  board().ReleaseAt(1, 2);
  board().PressAt(0, 0);
  board().PressAt(2, 3);
  fpga->ReadKeys(&columns, &rows);
  // Keys at (0,0) and (2,3) give columns bits 0 and 3 (0x09) and rows bits 0 and 2 (0x05).
  EXPECT_EQ(0x09, columns);
  EXPECT_EQ(0x05, rows);

  // 0x0A sets bits 1 and 3, so only the second and fourth inputs read true.
  board().SetExternalInputs(0x0A);
  bool in[4] = {};
  fpga->ReadExtIn(&in[0], &in[1], &in[2], &in[3]);
  EXPECT_EQ((std::vector<bool>{false, true, false, true}), std::vector<bool>(in, in + 4));
  EXPECT_TRUE(board().Violations().empty());
}

TEST_F(FpgaRegisters, BusyWhileAPoweredGroupSettlesThenReady) {
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  // Powering group 0 on both ADC control halves and through DC/DC 1 keeps the busy bit 0x10 set
  // while the group settles.
  fpga->SetAdcCtrlHigh(true, false, false, false);
  fpga->SetAdcCtrlLow(1, false, false, false);
  fpga->SetDcdcCtrl(1, false, false, false);
  EXPECT_TRUE(board().IsGroupPowered(0));
  EXPECT_FALSE(board().IsGroupPowered(1));
  testing::internal::CaptureStderr();
  // Three polls are too few, and the timeout line prints the status value and the busy mask it
  // waited on.
  EXPECT_FALSE(fpga->WaitReady(kFpgaStatusAdcBusy, 3));
  EXPECT_EQ("*** FPGAReg::WaitReady TIMEOUT 0x10 0x10\n", testing::internal::GetCapturedStderr());
  // Settling ends by bus time at the latest: 100 ms of two-byte reads at 800 kHz.
  EXPECT_TRUE(fpga->WaitReady(kFpgaStatusAdcBusy, 6000));
  EXPECT_TRUE(fpga->IsReady());
}

TEST_F(FpgaRegisters, TransferFailuresArePrintedAndReturned) {
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  // While transfers fail, each call returns -EIO, ReadReg leaves its output untouched, and the
  // register file stops reporting ready.
  board().RegisterBus().FailTransfers(-EIO);
  testing::internal::CaptureStderr();
  EXPECT_EQ(-EIO, fpga->SetReg8(3));
  uint8_t value = 0x77;
  EXPECT_EQ(-EIO, fpga->ReadReg(FPGA_REG_TEST_RD, &value));
  EXPECT_EQ(0x77, value);
  EXPECT_EQ(-EIO, fpga->ReadAllRegs());
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("FPGAReg::WriteReg failed\n"));
  EXPECT_NE(std::string::npos, printed.find("FPGAReg::ReadReg failed\n"));
  EXPECT_NE(std::string::npos, printed.find("FPGAReg::ReadAllRegs() Failed!\n"));
  EXPECT_FALSE(fpga->IsReady());
}

TEST_F(FpgaRegisters, SpeedIsSetOnlyWhenTheSettingsReadBack) {
  // When the bus settings cannot be read back, the mode is still set to 1, but the speed stays at
  // the bus maximum of 1 MHz instead of 800 kHz.
  board().RegisterBus().FailSettingReads(true);
  board().RegisterBus().SetMaxSpeedHz(1000000);
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  EXPECT_EQ(1, board().RegisterBus().Mode());
  EXPECT_EQ(1000000u, board().RegisterBus().SpeedHz());
}

TEST_F(FpgaRegisters, MissingRegisterDeviceIsReportedOnceAndNeverReady) {
  // Without the register device, the open error goes to stdout and Init times out. Writes and
  // reads then return 0 without changing the output, ready stays false, and ReadKeys reports no
  // keys.
  sim().Registry().Detach(kFpgaRegisterDevicePath);
  FPGARegTiming timing = FastTiming();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  FPGAReg fpga(kFpgaRegisterDevicePath, timing);
  fpga.Init(true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("fpga_reg:*** Error: Can not open device /dev/spidev0.2 ErrNo=2\n",
            testing::internal::GetCapturedStdout());
  EXPECT_NE(std::string::npos, err.find("FPGAReg::Init timeout\n"));
  EXPECT_EQ(0, fpga.WriteReg(FPGA_REG_TEST_WR, 1));  // the last result, 0 at first
  uint8_t value = 0x55;
  EXPECT_EQ(0, fpga.ReadReg(FPGA_REG_TEST_RD, &value));
  EXPECT_EQ(0x55, value);
  EXPECT_FALSE(fpga.IsReady());
  EXPECT_FALSE(fpga.WaitReady(kFpgaStatusAdcBusy, 5));
  uint8_t columns = 1, rows = 1;
  fpga.ReadKeys(&columns, &rows);
  EXPECT_EQ(0, columns | rows);
}

TEST_F(FpgaRegisters, MalformedMessagesAreViolations) {
  std::unique_ptr<FPGAReg> fpga = MakeLoaded();
  // A second port is opened straight on the register device so that raw messages reach the
  // simulated register file without going through FPGAReg.
  std::unique_ptr<SpiPort> port = sim().OpenSpiPort(kFpgaRegisterDevicePath, nullptr);
  uint8_t tx[3] = {0x23, 0, 0};
  uint8_t rx[3] = {};
  SpiSegment segment;
  segment.tx = tx;
  segment.rx = rx;
  segment.length = 2;
  // Transfer still returns the full length for a malformed message, and the byte read back is
  // 0xFF. The simulated register file records each such message as a violation, which makes two by
  // the end.
  EXPECT_EQ(2, port->Transfer({segment}));  // neither a read nor a write command
  EXPECT_EQ(0xFF, rx[1]);
  tx[0] = 0x40 + FPGA_REG_TEST_RD;
  segment.length = 3;
  EXPECT_EQ(3, port->Transfer({segment}));  // a read of the wrong length
  EXPECT_EQ(2u, board().Violations().size());
}

}  // namespace
