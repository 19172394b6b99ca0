// The relay-board driver against a simulated board: self test and identity, boards that are
// not present, the coil test with relay faults, batched pulses that skip relays already in
// their state, the read-back and the single-relay check, and the driver's diagnostics.
#include <gtest/gtest.h>

#include "sim/sim_device_provider.h"
#include "txswitch/relay_sim_fixture.h"

namespace {

class RelayBoardTest : public RelaySimTest {
 protected:
  RelayBoard& board() {
    if (!board_) {
      board_ = std::make_unique<RelayBoard>("Relayboard1", nullptr, "/dev/spidev0.4", 0,
                                            FastRelayTiming());
    }
    return *board_;
  }
  // Reset, self test and, for a present board, the coil test.
  void Start() {
    board().Reset();
    board().SelfTest();
    if (board().IsPresent()) board().CoilTest();
  }
  void TearDown() override {
    board_.reset();
    RelaySimTest::TearDown();
  }

  std::unique_ptr<RelayBoard> board_;
};

TEST_F(RelayBoardTest, SelfTestIdentityAndTimingWord) {
  board().Reset();
  EXPECT_EQ(0xFFFFu, board().TimingHigh());
  EXPECT_EQ(1023u, board().TimingLow());
  board().SelfTest();
  EXPECT_TRUE(board().IsPresent());
  EXPECT_EQ(RelayBoard::kSelfTestPassed, board().GetStatus());
  board().ReadIdentity();
  EXPECT_EQ(2, board().Kind());
  EXPECT_EQ(3, board().Revision());
  EXPECT_EQ(1000, board().Serial());
  testing::internal::CaptureStderr();
  board().PrintIdentity();
  board().PrintVersion();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("Relay Board #1:  74052202 Rev: 3 Snr:1000\n"));
  EXPECT_NE(std::string::npos, printed.find("HW version   : 1 (1 expected)\n"));
  EXPECT_NE(std::string::npos, printed.find("CPLD-version : 5\n"));

  board().SetTimingLow(5);
  board().SetTimingHigh(0x1234);
  board().Reset();
  board().ReadTiming();
  EXPECT_EQ(5u, board().TimingLow());
  EXPECT_EQ(0x1234u, board().TimingHigh());
  EXPECT_TRUE(network().Violations().empty());
}

TEST_F(RelayBoardTest, BoardsThatAreNotPresent) {
  struct Case {
    const char* legend;
    void (*fault)(RelayBoardTest&);
    const char* printed;  // on standard output
  };
  const Case cases[] = {
      {"one wrong scratch byte in 256", [](RelayBoardTest& t) { t.simBoard(0).FailScratch(7); },
       ""},
      {"the board does not answer", [](RelayBoardTest& t) { t.simBoard(0).SetSilent(true); }, ""},
      {"no device node", [](RelayBoardTest& t) { t.network().RemoveBoard(0); },
       "relay_board:*** Error: Can not open device /dev/spidev0.4 ErrNo=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TearDown();
    SetUp();
    c.fault(*this);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Start();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, out.find(c.printed));
    EXPECT_FALSE(board().IsPresent());
    EXPECT_EQ(RelayBoard::kSelfTestFailed, board().GetStatus());
    EXPECT_EQ("Relayboard1  not present\n", board().StatusText());
    EXPECT_EQ(0, simBoard(0).Pulses());
  }
}

TEST_F(RelayBoardTest, CoilTestMarksMissingCoilsAndLogsAStuckRelay) {
  constexpr int kUnmounted = 17;  // row 7 of group 1
  constexpr int kStuckOn = 25;    // row 5 of group 2
  simBoard(0).SetUnmounted(kUnmounted);
  simBoard(0).SetStuck(kStuckOn, SimRelayBoard::Stuck::kOn);
  testing::internal::CaptureStderr();
  Start();
  testing::internal::GetCapturedStderr();

  EXPECT_FALSE(board().State(kUnmounted) & RelayBoard::kMounted);
  EXPECT_EQ(1, board().LogCount(kUnmounted));
  const uint8_t stuck = board().State(kStuckOn);
  EXPECT_TRUE(stuck & RelayBoard::kReadOn);
  EXPECT_TRUE(stuck & RelayBoard::kMismatch);
  EXPECT_EQ(1, board().LogCount(kStuckOn));
  for (int n = 1; n <= RelayBoard::kPositions; ++n) {
    if (n == kUnmounted || n == kStuckOn) continue;
    SCOPED_TRACE(n);
    EXPECT_EQ(RelayBoard::kMounted | RelayBoard::kCoilCurrentSeen | RelayBoard::kReadOff,
              board().State(n));
  }
  // Every relay ON and OFF, one coil at a time.
  EXPECT_EQ(2 * RelayBoard::kPositions, simBoard(0).Pulses());
  EXPECT_EQ(1, simBoard(0).MaxCoilsAtOnce());
  EXPECT_TRUE(network().Violations().empty());

  // The status text: 'd' for the missing coil at row 7 of group 1.
  const wxString text = board().StatusText();
  EXPECT_TRUE(text.StartsWith("Relayboard1 Set matrix\n"));
  EXPECT_NE(wxNOT_FOUND, text.Find(" 7 - 0d00.0000.0000.0000.0 \n"));
  EXPECT_NE(wxNOT_FOUND, text.Find(" 5 - 0000.0000.0000.0000.00\n"));

  // The missing relay is never pulsed again, whatever is wanted; the stuck one is tried again
  // since it is not read back in its wanted state.
  simBoard(0).ClearObservations();
  board().SetWanted(7, 1, true);
  board().ApplyAll();
  EXPECT_EQ(1, simBoard(0).Pulses());
  EXPECT_EQ(2, board().LogCount(kStuckOn));
  // Wanted ON, the missing relay reads back OFF: a fault of its own.
  EXPECT_EQ(2, board().LogCount(kUnmounted));
  EXPECT_TRUE(board().State(kUnmounted) & RelayBoard::kMismatch);
}

TEST_F(RelayBoardTest, PulsesBatchFourCoilsOfADriveRowAndSkipSettledRelays) {
  Start();
  simBoard(0).ClearObservations();
  // Positions 1, 9, ... 41 share drive row 0 (columns 0 to 5); position 2 is drive row 1.
  const int wanted[] = {1, 9, 17, 25, 33, 41, 2};
  for (int n : wanted) board().SetWanted((n - 1) % 10 + 1, (n - 1) / 10, true);
  board().ApplyAll();
  EXPECT_EQ((std::vector<int>{1, 2, 9, 17, 25, 33, 41}), simBoard(0).ClosedPositions());
  EXPECT_EQ(3, simBoard(0).Pulses());
  EXPECT_EQ(4, simBoard(0).MaxCoilsAtOnce());
  for (int n : wanted) EXPECT_EQ(RelayBoard::kReadOn, board().State(n) & 0x0E);

  simBoard(0).ClearObservations();
  board().ApplyAll();
  EXPECT_EQ(0, simBoard(0).Pulses());

  board().SetAllWanted(false);
  board().ApplyAll();
  EXPECT_TRUE(simBoard(0).ClosedPositions().empty());
  EXPECT_EQ(3, simBoard(0).Pulses());
  EXPECT_TRUE(network().Violations().empty());
}

TEST_F(RelayBoardTest, ReadBackFaultsAndTheSingleRelayCheck) {
  Start();
  simBoard(0).SetSlowReadback(3, 5);
  simBoard(0).SetUnknownReadback(4);
  EXPECT_EQ(1, board().ReadBackAll());  // the slow one settles within the retries
  EXPECT_EQ(0, board().State(4) & (RelayBoard::kReadOn | RelayBoard::kReadOff));
  EXPECT_TRUE(board().State(3) & RelayBoard::kReadOff);
  // Every fault is counted; only the first four reach the event log.
  for (int k = 0; k < 5; ++k) board().ReadBackAll();
  EXPECT_EQ(6, board().LogCount(4));

  // Position 1 is checked like any other; (6, 17) would be position 176.
  simBoard(0).SetContact(1, true);
  uint8_t state = 0xFF;
  EXPECT_TRUE(board().CheckRelay(1, 0, &state));
  EXPECT_TRUE(state & RelayBoard::kReadOn);
  EXPECT_TRUE(state & RelayBoard::kMismatch);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(board().CheckRelay(6, 17, &state));
  EXPECT_EQ("Position (6, 17) outside matrix!\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(0, state);
  EXPECT_TRUE(network().Violations().empty());
}

TEST_F(RelayBoardTest, DriverDiagnostics) {
  struct Case {
    const char* legend;
    void (*fault)(SimRelayBoard&);
    bool towardsOn;
    const char* printed;
  };
  const Case cases[] = {
      {"column driver low towards OFF", [](SimRelayBoard& b) { b.SetColumnDriverLow(true); }, false,
       "**Driver error. Column driver voltage low. row_en=0x00, col_en=0x00001, drive to OFF"},
      {"no coil current towards ON", [](SimRelayBoard& b) { b.SetUnmounted(1); }, true,
       "Switch relay: No current. row_en=0x00, col_en=0x00001, drive to ON"},
      {"overvoltage without current",
       [](SimRelayBoard& b) {
         b.SetUnmounted(1);
         b.SetColumnOvervoltage(true);
       },
       true, "Switch relay: Column driver voltage higher than expected."},
      {"register 0 reads back wrong", [](SimRelayBoard& b) { b.SetReg0Mismatch(true); }, true,
       "RelayBoard::SetRelayDrivers failed! wr_data != rd_data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TearDown();
    SetUp();
    c.fault(simBoard(0));
    uint8_t seen = 0;
    testing::internal::CaptureStderr();
    board().SwitchRelay(0, 1, c.towardsOn, &seen);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.find(c.printed)) << printed;
  }
}

TEST_F(RelayBoardTest, IdentityFlashFailures) {
  struct Case {
    const char* legend;
    void (*fault)(SimRelayBoard&);
    const char* printed;
  };
  const Case cases[] = {
      {"busy", [](SimRelayBoard& b) { b.SetFlashBusy(true); },
       "ERROR: Can't read from flash, busy!\n"},
      {"never valid", [](SimRelayBoard& b) { b.SetFlashNeverValid(true); },
       "ERROR: Can't read from flash!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TearDown();
    SetUp();
    c.fault(simBoard(0));
    testing::internal::CaptureStdout();
    board().ReadIdentity();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(c.printed));
    EXPECT_EQ(0, board().Kind());
    EXPECT_EQ(0, board().Serial());
  }
}

TEST_F(RelayBoardTest, WrittenIdentityIsReadBack) {
  board().ReadIdentity();
  EXPECT_EQ(1000, board().Serial());
  // The flash is busy for two reads after each write; the next write gives up.
  testing::internal::CaptureStdout();
  board().WriteIdentity();
  EXPECT_EQ("ERROR: Can't write to flash, busy!\n", testing::internal::GetCapturedStdout());
}

}  // namespace
