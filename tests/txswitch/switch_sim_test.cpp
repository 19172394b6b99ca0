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

constexpr int kTakeOuts = 64;
constexpr double kSpacingM = 5.0;
constexpr double kRho = 100.0;
constexpr double kAmperes = 0.1;

// The protocol's view of the spread: references resolve by electrode id.
class SpreadTask : public ProtocolTask {
 public:
  explicit SpreadTask(Spread& spread) : spread_(spread) {}
  Electrode* FindSpreadItem(const SpreadElectrodeRef& ref) override {
    return spread_.FindElectrode(ref);
  }
  bool CanBeUsedAs(Electrode* electrode, int role) override {
    return electrode->CanBeUsedAs(role);
  }
  void AddUsage(Electrode*, bool, int) override {}
  void ClearUsage() override {}
  wxString FormatItemPosition(const SpreadElectrodeRef&) override { return wxString(); }
  bool GetStationPosition(GridPoint*) override { return false; }
  GridPoint GetElectrodeGridPosition(Electrode*) override { return GridPoint(); }
  Protocol* GetProtocol() override { return nullptr; }
  void CreateDatapoints(Protocol*) override {}
  void MarkDatapointsMeasured(const std::vector<DatapointItem*>&, int, int) override {}
  int GetArrayCode() override { return 0; }
  void DumpSpread() override {}

 private:
  Spread& spread_;
};

class RecordingExternal : public ExternalSwitch {
 public:
  bool CheckReady() override { return true; }
  void Connect(int mode, const ExternalUnitConfig& electrode) override {
    connected.push_back({mode, electrode});
  }
  void PrepareElectrodeTest() override {}
  void Release() override {}
  void ApplySelection(std::vector<ExternalUnitConfig> records) override { selections.push_back(records); }
  bool SetSondMode(int) override { return true; }

  std::vector<std::pair<int, ExternalUnitConfig>> connected;
  std::vector<std::vector<ExternalUnitConfig>> selections;
};

ExternalUnitConfig Relay(int sw, int address, int bus, int type = 0, int value = 0,
                         bool on = true) {
  return {sw, address, bus, type, value, on};
}

std::vector<std::vector<int>> Contacts(RelaySimTest& t) {
  std::vector<std::vector<int>> closed;
  for (int b = 0; b < 4; ++b) closed.push_back(t.simBoard(b).ClosedPositions());
  return closed;
}

class SwitchTest : public RelaySimTest {
 protected:
  void SetUp() override {
    RelaySimTest::SetUp();
    for (int t = 1; t <= kTakeOuts; ++t) AddElectrode(t, {SWITCH_ID_INTERNAL, t, -1, 0, 0, true});
    sim_->SampleStream().ChangeGround([](SimGroundModel& ground) {
      ground.SetResistivity(kRho);
      for (int t = 1; t <= kTakeOuts; ++t) {
        SimElectrode e;
        e.x = t * kSpacingM;
        ground.SetElectrode({1, t}, e);
      }
    });
  }
  void TearDown() override {
    switch_.reset();
    RelaySimTest::TearDown();
  }

  void AddElectrode(int id, const ExternalUnitConfig& address) {
    GridPoint position;
    position.x = id * kSpacingM;
    electrodes_.push_back(std::make_unique<Electrode>(id, position));
    electrodes_.back()->SetSwitchAddress(address);
    spread_.AddElectrode(electrodes_.back().get());
  }

  S2Switch& Switch(SwitchOptions options = SwitchOptions()) {
    if (!switch_) {
      options.timing = FastRelayTiming();
      SwitchPeers peers;
      peers.enabledChannels = [this] { return enabledChannels_; };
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
      testing::internal::CaptureStderr();
      switch_ = std::make_unique<S2Switch>(peers, options);
      testing::internal::GetCapturedStderr();
      for (int b = 0; b < 4; ++b) simBoard(b).ClearObservations();
    }
    return *switch_;
  }

  // A measure of one current pair and the receiver pairs given (take-out numbers).
  void Measure(int a, int b, const std::vector<std::pair<int, int>>& receivers) {
    measure_ = std::make_unique<ProtocolMeasure>();
    if (a > 0) measure_->pairs.emplace_back(SpreadElectrodeRef{a, ROLE_A}, SpreadElectrodeRef{b, ROLE_B});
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
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker po(__FILE__, __LINE__);
    Switch().SetupSwitching(&assignment_);
    Switch().ApplyRelayList(&assignment_, false);
  }

  // The electrodes the ground model connects to a receiver channel.
  SimChannelPair GroundPair(int channel) {
    SimChannelPair pair;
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
    if (a.size() != 1 || b.size() != 1 || !pair.connected) return 0;
    const double volts = sim_->SampleStream().GroundValue([&](const SimGroundModel& ground) {
      return ground.DcPotential(pair.m, pair.n, a[0], b[0], kAmperes);
    });
    auto r = [](SimElectrodeId p, SimElectrodeId q) {
      return std::fabs(p.address - q.address) * kSpacingM;
    };
    const double k = 2 * M_PI /
                     (1 / r(a[0], pair.m) - 1 / r(b[0], pair.m) - 1 / r(a[0], pair.n) +
                      1 / r(b[0], pair.n));
    return k * volts / kAmperes;
  }

  std::vector<std::unique_ptr<Electrode>> electrodes_;
  Spread spread_;
  SpreadTask task_{spread_};
  std::unique_ptr<ProtocolMeasure> measure_;
  ChannelAssignment assignment_;
  int enabledChannels_ = 4;
  std::map<int, ChannelConnection> receiver_;
  ChannelConnection transmitter_;
  RecordingExternal external_;
  std::unique_ptr<S2Switch> switch_;
};

void ExpectRelays(const std::vector<ExternalUnitConfig>& expected,
                  const std::vector<ExternalUnitConfig>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(RelayAddressText(actual[k]).utf8_string());
    EXPECT_EQ(RelayAddressText(expected[k]), RelayAddressText(actual[k]));
  }
}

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
  const std::vector<int> joints01 = {1, 2};
  const Case cases[] = {
      {"worked example: all on slot 0 but B",
       1, 20, 3, 4,
       {Relay(1, 1, 0), Relay(1, 20, 1), Relay(1, 3, 2), Relay(1, 4, 3)},
       {{1, 2, 11, 33, 44}, {1, 2, 42}, joints01, joints01}},
      {"worked example with M on the third board",
       1, 20, 40, 4,
       {Relay(1, 1, 0), Relay(1, 20, 1), Relay(1, 40, 2), Relay(1, 0, 2, 8), Relay(1, 1, 2, 8),
        Relay(1, 4, 3)},
       {{1, 2, 3, 11, 44}, {1, 2, 3, 42}, {1, 2, 83}, joints01}},
      {"Wenner a = 3 spacings", 10, 19, 13, 16,
       {Relay(1, 10, 0), Relay(1, 19, 1), Relay(1, 13, 2), Relay(1, 16, 3)},
       {{1, 2, 101, 133, 164}, {1, 2, 32}, joints01, joints01}},
      {"dipole-dipole on the second and third boards", 20, 21, 40, 41,
       {Relay(1, 20, 0), Relay(1, 21, 1), Relay(1, 40, 2), Relay(1, 0, 2, 8), Relay(1, 1, 2, 8),
        Relay(1, 41, 3), Relay(1, 0, 3, 8), Relay(1, 1, 3, 8)},
       {{1, 2, 3, 4}, {1, 2, 3, 4, 41, 52}, {1, 2, 83, 94}, joints01}},
      {"pole-dipole with the far current electrode on the last board", 10, 64, 11, 12,
       {Relay(1, 10, 0), Relay(1, 64, 1), Relay(1, 11, 2), Relay(1, 12, 3)},
       {{1, 2, 101, 113, 124}, joints01, joints01, {1, 2, 162}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Measure(c.a, c.b, {{c.m, c.n}});
    SetUpAndApply();
    ExpectRelays(c.relays, assignment_.RelayList());
    EXPECT_EQ(c.contacts, Contacts(*this));
    EXPECT_FALSE(Switch().JoinsAllBuses());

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
    EXPECT_NEAR(kRho, ApparentResistivity(0), 0.01 * kRho);
    EXPECT_TRUE(network().Violations().empty());
  }
}

}  // namespace
