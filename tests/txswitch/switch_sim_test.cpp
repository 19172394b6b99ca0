// Test label: threads
// The internal switch on four simulated relay boards: relay lists of measures and the
// contacts they close, the electrodes the ground model then sees on the receiver channels and
// the transmitter outputs, the 8-channel wiring with some channels disabled, repeated lists,
// the electrode test and probe modes, a stuck relay, a missing board and a refused thread.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "core/exception.h"
#include "core/locks.h"
#include "layout/electrode.h"
#include "layout/protocol.h"
#include "layout/spread.h"
#include "sim/sim_device_provider.h"
#include "txswitch/relay_sim_fixture.h"
#include "txswitch/switch.h"

namespace {

// Take-out t gets internal address t and ground position t times kSpacingM, so an address
// difference times the spacing is a distance.
constexpr int kTakeOuts = 64;
constexpr double kSpacingM = 5.0;
// The uniform resistivity of the simulated ground; a correct connection must measure it back
// within 1 %.
constexpr double kRho = 100.0;
// The injected current for the potential, and the divisor in k times V over I.
constexpr double kAmperes = 0.1;

// The protocol's view of the spread: references resolve by electrode id.
class SpreadTask : public ProtocolTask {
 public:
  explicit SpreadTask(Spread& spread) : spread_(spread) {}
  Electrode* FindSpreadItem(const SpreadElectrodeRef& ref) override {
    return spread_.FindElectrode(ref);
  }
  bool CanBeUsedAs(Electrode* electrode, int role) override { return electrode->CanBeUsedAs(role); }
  void AddUsage(Electrode*, bool, int) override {}
  void ClearUsage() override {}
  wxString FormatItemPosition(const SpreadElectrodeRef&) override { return wxString(); }
  bool GetStationPosition(GridPoint*) override { return false; }
  GridPoint GetElectrodeGridPosition(Electrode*) override { return GridPoint(); }
  Protocol* GetProtocol() override { return nullptr; }
  void CreateDatapoints(Protocol*) override {}
  bool MarkDatapointsMeasured(const std::vector<DatapointItem*>&, int, int, wxString&) override {
    return true;
  }
  int GetArrayCode() override { return 0; }
  void DumpSpread() override {}

 private:
  Spread& spread_;
};

// Stands in for the external switch: it is always ready and keeps each Connect call and each
// selection list for the tests to inspect.
class RecordingExternal : public ExternalSwitch {
 public:
  bool CheckReady() override { return true; }
  void Connect(int mode, const ExternalUnitConfig& electrode) override {
    connected.push_back({mode, electrode});
  }
  void PrepareElectrodeTest() override {}
  void Release() override {}
  void ApplySelection(std::vector<ExternalUnitConfig> records) override {
    selections.push_back(records);
  }
  bool SetSondMode(int) override { return true; }

  std::vector<std::pair<int, ExternalUnitConfig>> connected;
  std::vector<std::vector<ExternalUnitConfig>> selections;
};

// An expected relay entry in ExternalUnitConfig's field order: switch, address, bus row, type,
// value and on.
ExternalUnitConfig Relay(int sw, int address, int bus, int type = 0, int value = 0,
                         bool on = true) {
  return {sw, address, bus, type, value, on};
}

// Closed contact positions of each simulated board, board 0 first, for comparing with the tables.
std::vector<std::vector<int>> Contacts(RelaySimTest& t) {
  std::vector<std::vector<int>> closed;
  for (int b = 0; b < 4; ++b) closed.push_back(t.simBoard(b).ClosedPositions());
  return closed;
}

// Builds 64 take-outs in both the spread and the ground model. Switch() makes the switch lazily,
// so a test can set channels, remove a board or pass options first.
class SwitchTest : public RelaySimTest {
 protected:
  void SetUp() override {
    RelaySimTest::SetUp();
    // Bus row -1 here; the relay lists show the rows the switch assigns.
    for (int t = 1; t <= kTakeOuts; ++t) AddElectrode(t, {SWITCH_ID_INTERNAL, t, -1, 0, 0, true});
    sim_->SampleStream().ChangeGround([](SimGroundModel& ground) {
      ground.SetResistivity(kRho);
      for (int t = 1; t <= kTakeOuts; ++t) {
        SimElectrode e;
        e.x = t * kSpacingM;
        // The ground model names electrodes by the same switch id and address as the relays, here
        // {1, t}.
        ground.SetElectrode({1, t}, e);
      }
    });
  }
  void TearDown() override {
    // The switch goes before the simulated boards, so none of its board jobs runs on after them.
    switch_.reset();
    RelaySimTest::TearDown();
  }

  // electrodes_ owns the Electrode; the spread only holds its pointer.
  void AddElectrode(int id, const ExternalUnitConfig& address) {
    GridPoint position;
    position.x = id * kSpacingM;
    electrodes_.push_back(std::make_unique<Electrode>(id, position));
    electrodes_.back()->SetSwitchAddress(address);
    spread_.AddElectrode(electrodes_.back().get());
  }

  // Built once: options passed after the first call are ignored, and fast relay timing always
  // replaces theirs. Board observations are cleared after construction, so the construction's coil
  // tests never count in a test's pulses.
  S2Switch& Switch(SwitchOptions options = SwitchOptions()) {
    if (!switch_) {
      options.timing = FastRelayTiming();
      SwitchPeers peers;
      // The peers read enabledChannels_ when called, so a test sets it before the switch routes a
      // measure.
      peers.enabledChannels = [this] { return enabledChannels_; };
      // Channels 0 to 11 exist, and only the first enabledChannels_ are enabled.
      peers.channelExists = [](int c) { return c < 12; };
      peers.channelEnabled = [this](int c) { return c < enabledChannels_; };
      peers.setReceiverConnection = [this](int c, const ChannelConnection& connection) {
        receiver_[c] = connection;
      };
      peers.setTransmitterConnection = [this](const ChannelConnection& connection) {
        transmitter_ = connection;
      };
      peers.spread = [this] { return &spread_; };
      peers.externalSwitch = [this]() -> ExternalSwitch* { return &external_; };
      // The construction's error output is kept for the refused-thread test.
      testing::internal::CaptureStderr();
      switch_ = std::make_unique<S2Switch>(peers, options);
      constructionStderr_ = testing::internal::GetCapturedStderr();
      for (int b = 0; b < 4; ++b) simBoard(b).ClearObservations();
    }
    return *switch_;
  }

  // A measure of one current pair and the receiver pairs given (take-out numbers).
  void Measure(int a, int b, const std::vector<std::pair<int, int>>& receivers) {
    measure_ = std::make_unique<ProtocolMeasure>();
    if (a > 0)
      measure_->pairs.emplace_back(SpreadElectrodeRef{a, ROLE_A}, SpreadElectrodeRef{b, ROLE_B});
    for (const auto& mn : receivers) {
      measure_->pairs.emplace_back(SpreadElectrodeRef{mn.first, ROLE_M},
                                   SpreadElectrodeRef{mn.second, ROLE_N});
    }
    assignment_.SetMode(0);
    assignment_.SetMeasure(measure_.get());
    assignment_.SetTask(&task_);
    assignment_.SetMeasureId(7);
  }

  void SetUpAndApply() {
    // Both locks are held across the set-up and the apply, as around every switch call in these
    // tests.
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker po(__FILE__, __LINE__);
    Switch().SetupSwitching(&assignment_);
    Switch().ApplyRelayList(&assignment_, false);
  }

  // The electrodes the ground model connects to a receiver channel.
  SimChannelPair GroundPair(int channel) {
    SimChannelPair pair;
    // GroundValue expects a number back; the 0 is thrown away and only the pair is kept.
    sim_->SampleStream().GroundValue([&](const SimGroundModel& ground) {
      pair = ground.ChannelPair(channel);
      return 0.0;
    });
    return pair;
  }

  // Apparent resistivity of channel c from what the ground model connects: the current
  // between the transmitter outputs' electrodes and the potential between the channel's.
  double ApparentResistivity(int channel) {
    const std::vector<SimElectrodeId> a = network().OutputElectrodes(0);
    const std::vector<SimElectrodeId> b = network().OutputElectrodes(1);
    EXPECT_EQ(1u, a.size());
    EXPECT_EQ(1u, b.size());
    const SimChannelPair pair = GroundPair(channel);
    EXPECT_TRUE(pair.connected);
    // If the outputs don't reach exactly one electrode each, or the pair isn't connected, the
    // result is 0, which fails the 1 % check.
    if (a.size() != 1 || b.size() != 1 || !pair.connected) return 0;
    const double volts = sim_->SampleStream().GroundValue([&](const SimGroundModel& ground) {
      return ground.DcPotential(pair.m, pair.n, a[0], b[0], kAmperes);
    });
    auto r = [](SimElectrodeId p, SimElectrodeId q) {
      return std::fabs(p.address - q.address) * kSpacingM;
    };
    const double k =
        2 * M_PI /
        (1 / r(a[0], pair.m) - 1 / r(b[0], pair.m) - 1 / r(a[0], pair.n) + 1 / r(b[0], pair.n));
    return k * volts / kAmperes;
  }

  std::vector<std::unique_ptr<Electrode>> electrodes_;
  Spread spread_;
  SpreadTask task_{spread_};
  std::unique_ptr<ProtocolMeasure> measure_;
  ChannelAssignment assignment_;
  // Four channels unless a test raises the count before calling Switch().
  int enabledChannels_ = 4;
  std::map<int, ChannelConnection> receiver_;
  ChannelConnection transmitter_;
  RecordingExternal external_;
  std::unique_ptr<S2Switch> switch_;
  std::string constructionStderr_;
};

// Compares the entries as formatted text, one by one in order; the trace names the actual entry.
void ExpectRelays(const std::vector<ExternalUnitConfig>& expected,
                  const std::vector<ExternalUnitConfig>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(RelayAddressText(actual[k]).utf8_string());
    EXPECT_EQ(RelayAddressText(expected[k]), RelayAddressText(actual[k]));
  }
}

// On construction each board b must be present with serial 1000 + b, and every bus is joined
// before any measure.
TEST_F(SwitchTest, ConstructionTestsEveryBoardAndJoinsAllBusesFirst) {
  Switch();
  for (int b = 0; b < 4; ++b) {
    EXPECT_TRUE(Switch().Board(b).IsPresent());
    EXPECT_EQ(1000 + b, Switch().Board(b).Serial());
  }
  EXPECT_TRUE(Switch().JoinsAllBuses());
  EXPECT_TRUE(network().Violations().empty());
}

TEST_F(SwitchTest, ArraysCloseTheirRelaysAndTheGroundSeesTheirElectrodes) {
  struct Case {
    const char* legend;
    int a, b, m, n;
    std::vector<ExternalUnitConfig> relays;
    std::vector<std::vector<int>> contacts;  // per board
  };
  // Positions 1 and 2 close on every board in these cases, and they are the only ones that close
  // on a board the measure has no electrode on.
  const std::vector<int> joints01 = {1, 2};
  // Receiver electrodes 40 and 41 each add two type-8 entries, addresses 0 and 1, on their own
  // row.
  const Case cases[] = {
      {"worked example: all on slot 0 but B",
       1,
       20,
       3,
       4,
       {Relay(1, 1, 0), Relay(1, 20, 1), Relay(1, 3, 2), Relay(1, 4, 3)},
       {{1, 2, 11, 33, 44}, {1, 2, 42}, joints01, joints01}},
      {"worked example with M on the third board",
       1,
       20,
       40,
       4,
       {Relay(1, 1, 0), Relay(1, 20, 1), Relay(1, 40, 2), Relay(1, 0, 2, 8), Relay(1, 1, 2, 8),
        Relay(1, 4, 3)},
       {{1, 2, 3, 11, 44}, {1, 2, 3, 42}, {1, 2, 83}, joints01}},
      {"Wenner a = 3 spacings",
       10,
       19,
       13,
       16,
       {Relay(1, 10, 0), Relay(1, 19, 1), Relay(1, 13, 2), Relay(1, 16, 3)},
       {{1, 2, 101, 133, 164}, {1, 2, 32}, joints01, joints01}},
      {"dipole-dipole on the second and third boards",
       20,
       21,
       40,
       41,
       {Relay(1, 20, 0), Relay(1, 21, 1), Relay(1, 40, 2), Relay(1, 0, 2, 8), Relay(1, 1, 2, 8),
        Relay(1, 41, 3), Relay(1, 0, 3, 8), Relay(1, 1, 3, 8)},
       {{1, 2, 3, 4}, {1, 2, 3, 4, 41, 52}, {1, 2, 83, 94}, joints01}},
      {"pole-dipole with the far current electrode on the last board",
       10,
       64,
       11,
       12,
       {Relay(1, 10, 0), Relay(1, 64, 1), Relay(1, 11, 2), Relay(1, 12, 3)},
       {{1, 2, 101, 113, 124}, joints01, joints01, {1, 2, 162}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Measure(c.a, c.b, {{c.m, c.n}});
    SetUpAndApply();
    ExpectRelays(c.relays, assignment_.RelayList());
    EXPECT_EQ(c.contacts, Contacts(*this));
    // A routed measure no longer joins all buses.
    EXPECT_FALSE(Switch().JoinsAllBuses());

    // The current pair is pair 0 on transmitter channel 0. The receiver pair lands on channel 0
    // with flag 0, and channel 1 stays empty.
    EXPECT_EQ(0, transmitter_.channel);
    EXPECT_EQ(&measure_->pairs[0], transmitter_.pair);
    EXPECT_EQ(&measure_->pairs[1], receiver_[0].pair);
    EXPECT_EQ(0, receiver_[0].flag);
    EXPECT_EQ(nullptr, receiver_[1].pair);

    EXPECT_EQ((std::vector<SimElectrodeId>{{1, c.a}}), network().OutputElectrodes(0));
    EXPECT_EQ((std::vector<SimElectrodeId>{{1, c.b}}), network().OutputElectrodes(1));
    const SimChannelPair seen = GroundPair(0);
    EXPECT_TRUE(seen.connected);
    EXPECT_EQ((SimElectrodeId{1, c.m}), seen.m);
    EXPECT_EQ((SimElectrodeId{1, c.n}), seen.n);
    // With exactly these electrodes connected, the uniform ground gives back kRho.
    EXPECT_NEAR(kRho, ApparentResistivity(0), 0.01 * kRho);
    EXPECT_TRUE(network().Violations().empty());
  }
}

TEST_F(SwitchTest, SixChannelsUseTheEightChannelWiringOfEnabledChannelsOnly) {
  enabledChannels_ = 6;
  // The switch's peers and the simulated network are both told six channels.
  network().SetEnabledChannelSource([] { return 6; });
  // Channels 4 to 7 have their inputs on slot 3: pairs on the last board reach them without
  // crossing the first board's segments that channels 0 to 3 use.
  Measure(1, 64, {{2, 3}, {4, 5}, {6, 7}, {50, 51}, {52, 53}, {54, 55}});
  SetUpAndApply();
  std::map<ElectrodePair*, int> measuredOn;
  for (const auto& [channel, connection] : receiver_) {
    if (!connection.pair) continue;
    EXPECT_LT(channel, 6) << "a pair on a disabled channel";
    measuredOn[connection.pair] = channel;
    // The ground model sees the pair's electrodes, exchanged where the router says so.
    const SimChannelPair seen = GroundPair(channel);
    ASSERT_TRUE(seen.connected) << channel;
    // The pair's M and N electrodes as the task resolves them; their addresses equal their
    // take-out numbers.
    Electrode* m = connection.pair->GetElectrode(&task_, true);
    Electrode* n = connection.pair->GetElectrode(&task_, false);
    const int expectedM = (connection.flag ? n : m)->GetSwitchAddress().address;
    const int expectedN = (connection.flag ? m : n)->GetSwitchAddress().address;
    EXPECT_EQ((SimElectrodeId{1, expectedM}), seen.m) << channel;
    EXPECT_EQ((SimElectrodeId{1, expectedN}), seen.n) << channel;
  }
  // All six pairs land on distinct channels.
  EXPECT_EQ(6u, measuredOn.size());
  // Channels 6 to 11 exist but are disabled, so the ground sees nothing on them.
  for (int c = 6; c < 12; ++c) EXPECT_FALSE(GroundPair(c).connected) << c;
  EXPECT_TRUE(network().Violations().empty());
}

TEST_F(SwitchTest, TheSameListAgainPulsesNoRelay) {
  Measure(1, 20, {{40, 4}});
  SetUpAndApply();
  // The first apply's pulses are cleared, so only the second apply's pulses count.
  for (int b = 0; b < 4; ++b) simBoard(b).ClearObservations();
  SetUpAndApply();
  for (int b = 0; b < 4; ++b) EXPECT_EQ(0, simBoard(b).Pulses()) << b;
}

TEST_F(SwitchTest, AMeasureWithoutReceiverPairGetsOnlyItsCurrentElectrodes) {
  Measure(1, 20, {});
  auto extra = std::make_unique<ExtraSetup>();
  // An extra set-up entry for take-out 5 on bus row 4.
  extra->switchEntries.push_back(Relay(1, 5, 4));
  measure_->SetExtraSetup(std::move(extra));
  SetUpAndApply();
  // Without a receiver pair, only A and B enter the list, and the extra entry is left out.
  ExpectRelays({Relay(1, 1, 0), Relay(1, 20, 1)}, assignment_.RelayList());
  // Before any routed set-up every bus stays joined on every board.
  EXPECT_TRUE(Switch().JoinsAllBuses());
  for (int b = 0; b < 4; ++b) {
    // Rows 1 to 10 stay closed on each board while all buses are joined.
    for (int row = 1; row <= 10; ++row) EXPECT_TRUE(simBoard(b).Contact(row)) << b << row;
  }

  // With a receiver pair the extra set-up follows the routed relays.
  measure_->pairs.emplace_back(SpreadElectrodeRef{2, ROLE_M}, SpreadElectrodeRef{3, ROLE_N});
  SetUpAndApply();
  // Now the extra entry comes last, after the routed A, B, M and N.
  ExpectRelays({Relay(1, 1, 0), Relay(1, 20, 1), Relay(1, 2, 2), Relay(1, 3, 3), Relay(1, 5, 4)},
               assignment_.RelayList());
}

TEST_F(SwitchTest, ACurrentElectrodeOutsideTheSpreadIsASwitchError) {
  // Take-out 99 isn't in the spread; the error names measure 7, the id that Measure sets.
  Measure(1, 99, {{2, 3}});
  InstrumentLocker instrument(__FILE__, __LINE__);
  POLocker po(__FILE__, __LINE__);
  try {
    Switch().SetupSwitching(&assignment_);
    FAIL() << "no SwitchError";
  } catch (const SwitchError& e) {
    EXPECT_NE(wxNOT_FOUND, e.GetText().Find("Measure 7"));
  }
}

TEST_F(SwitchTest, ElectrodeTestPutsTheTestedElectrodeOnAAndTheOthersOnB) {
  Measure(0, 0, {});
  {
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker po(__FILE__, __LINE__);
    Switch().BeginElectrodeTest();
    Switch().ElectrodeTestSwitching(&assignment_, electrodes_[4].get());  // take-out 5
    Switch().ApplyRelayList(&assignment_, true);
  }
  // The tested electrode is alone on output 0, and the other 63 are together on output 1.
  EXPECT_EQ((std::vector<SimElectrodeId>{{1, 5}}), network().OutputElectrodes(0));
  EXPECT_EQ(static_cast<size_t>(kTakeOuts - 1), network().OutputElectrodes(1).size());
  ASSERT_EQ(1u, external_.connected.size());
  EXPECT_EQ(0, external_.connected[0].first);
  EXPECT_EQ(5, external_.connected[0].second.address);
  EXPECT_TRUE(external_.selections.empty());  // skipped for the test measurement
  EXPECT_TRUE(network().Violations().empty());

  // With both own terminals A and B in the spread, the tested electrode's bus is opened on
  // its own board.
  AddElectrode(65, {SWITCH_ID_TERMINALS, 1, -1, 0, 0, true});
  AddElectrode(66, {SWITCH_ID_TERMINALS, 2, -1, 0, 0, true});
  {
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker po(__FILE__, __LINE__);
    Switch().ElectrodeTestSwitching(&assignment_, electrodes_[20].get());  // take-out 21
  }
  const std::vector<ExternalUnitConfig>& list = assignment_.RelayList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(RelayAddressText(Relay(1, 0, 0, 9, 1, false)), RelayAddressText(list.back()));
}

// Probe mode 12 leaves a single entry: switch 3, type 9, value 12, off. The boards fall back to
// their joints alone, and the external switch gets the same list.
TEST_F(SwitchTest, ProbeModeSwitchesOnlyTheJointsAndGoesToTheProbe) {
  Measure(1, 20, {{3, 4}});
  SetUpAndApply();
  {
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker po(__FILE__, __LINE__);
    Switch().SetProbeMode(&assignment_, 12);
    Switch().ApplyRelayList(&assignment_, false);
  }
  ExpectRelays({Relay(3, 0, 0, 9, 12, false)}, assignment_.RelayList());
  const std::vector<int> joints01 = {1, 2};
  EXPECT_EQ((std::vector<std::vector<int>>{joints01, joints01, joints01, joints01}),
            Contacts(*this));
  ASSERT_FALSE(external_.selections.empty());
  ExpectRelays({Relay(3, 0, 0, 9, 12, false)}, external_.selections.back());
}

TEST_F(SwitchTest, AStuckRelayIsLoggedAndKeptForDisplay) {
  Switch();
  simBoard(0).SetStuck(33, SimRelayBoard::Stuck::kOff);  // take-out 3 on R2
  Measure(1, 20, {{3, 4}});
  SetUpAndApply();
  // Position 33 was wanted on and read back off, so the board marks a mismatch and logs it.
  const uint8_t state = Switch().Board(0).State(33);
  EXPECT_TRUE(state & RelayBoard::kWantedOn);
  EXPECT_TRUE(state & RelayBoard::kReadOff);
  EXPECT_TRUE(state & RelayBoard::kMismatch);
  EXPECT_GE(Switch().Board(0).LogCount(33), 1);
  EXPECT_FALSE(GroundPair(0).connected);  // channel 0's M input reaches no electrode
  // The stuck relay stays listed in the status text.
  EXPECT_NE(wxNOT_FOUND, Switch().StatusText().Find(" 3 - 0001.0000.0000.0000.00\n"));
}

TEST_F(SwitchTest, AMissingBoardGetsNoJobsAndOthersStillSwitch) {
  // Board 2 is removed before the switch is built, so the construction can't open its device.
  network().RemoveBoard(2);
  testing::internal::CaptureStdout();
  Switch();
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStdout().find("Can not open device /dev/spidev0.6"));
  EXPECT_FALSE(Switch().Board(2).IsPresent());
  // The status text names board index 2 as Relayboard3.
  EXPECT_NE(wxNOT_FOUND, Switch().StatusText().Find("Relayboard3  not present\n"));
  Measure(1, 20, {{40, 4}});
  SetUpAndApply();
  // Take-out 40 sits on the missing board: wanted, never switched, so channel 0 stays open.
  EXPECT_TRUE(Switch().Board(2).State(83) & RelayBoard::kWantedOn);
  EXPECT_TRUE(simBoard(2).ClosedPositions().empty());
  // Board 0 still closes its share of the measure.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 11, 44}), simBoard(0).ClosedPositions());
  EXPECT_FALSE(GroundPair(0).connected);
  // The missing board's joints stay open: the outputs on the instrument side reach nothing.
  EXPECT_TRUE(network().OutputElectrodes(0).empty());
}

TEST_F(SwitchTest, ABoardWhoseThreadIsRefusedIsSkippedWithoutWaiting) {
  SwitchOptions options;
  // Board 1 is refused its thread at construction and again at apply.
  options.threadAllowed = [](int board) { return board != 1; };
  Switch(options);
  EXPECT_NE(std::string::npos, constructionStderr_.find("Error: Can't create thread!"));
  Measure(1, 2, {{3, 4}});
  testing::internal::CaptureStderr();
  SetUpAndApply();
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Error: *** Can't create thread!"));
  EXPECT_EQ(0, simBoard(1).Pulses());
  EXPECT_TRUE(simBoard(1).ClosedPositions().empty());  // no coil test and no apply either
  // Take-outs 1 to 4 all sit on board 0, which switches them as usual.
  EXPECT_EQ((std::vector<int>{1, 2, 11, 22, 33, 44}), simBoard(0).ClosedPositions());
}

// A board job that outlives its operation's wait works on until it ends; the switch joins it
// before it goes, so no job touches a board that is gone.
TEST_F(SwitchTest, JobsThatOutliveTheirWaitAreJoinedBeforeTheSwitchGoes) {
  SwitchOptions options;
  options.timing = FastRelayTiming();
  const auto pulses = [this] {
    int total = 0;
    for (int b = 0; b < 4; ++b) total += simBoard(b).Pulses();
    return total;
  };
  testing::internal::CaptureStdout();
  std::make_unique<S2Switch>(SwitchPeers(), options).reset();  // the coil tests within the wait
  const int coilTests = pulses();
  ASSERT_GT(coilTests, 0);
  options.jobTimeoutMs = 1;  // the construction's wait ends long before its coil tests
  std::make_unique<S2Switch>(SwitchPeers(), options).reset();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(2 * coilTests, pulses()) << "every coil test ended before its switch went";
}

// Terminal addresses 1 and 2 belong to switch 0; ground electrode {0, 1} sits at x = -100, and {0,
// 2} is remote.
TEST_F(SwitchTest, OwnTerminalsAddAddressesButSwitchNoRelay) {
  AddElectrode(65, {SWITCH_ID_TERMINALS, 1, -1, 0, 0, true});
  AddElectrode(66, {SWITCH_ID_TERMINALS, 2, -1, 0, 0, true});
  sim_->SampleStream().ChangeGround([](SimGroundModel& ground) {
    SimElectrode a;
    a.x = -100;
    ground.SetElectrode({0, 1}, a);
    SimElectrode b;
    b.remote = true;
    ground.SetElectrode({0, 2}, b);
  });
  Measure(65, 66, {{2, 3}});
  SetUpAndApply();
  // A and B appear as terminal entries on rows 0 and 1, but board 0 closes only the contacts of M
  // and N besides its joints.
  ExpectRelays({Relay(0, 1, 0), Relay(0, 2, 1), Relay(1, 2, 2), Relay(1, 3, 3)},
               assignment_.RelayList());
  const std::vector<int> joints01 = {1, 2};
  EXPECT_EQ((std::vector<std::vector<int>>{{1, 2, 23, 34}, joints01, joints01, joints01}),
            Contacts(*this));
  // The outputs still reach the terminal electrodes.
  EXPECT_EQ((std::vector<SimElectrodeId>{{0, 1}}), network().OutputElectrodes(0));
  EXPECT_EQ((std::vector<SimElectrodeId>{{0, 2}}), network().OutputElectrodes(1));
  EXPECT_TRUE(GroundPair(0).connected);
  EXPECT_TRUE(network().Violations().empty());
}

}  // namespace
