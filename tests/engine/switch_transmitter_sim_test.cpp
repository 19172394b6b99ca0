// Test label: threads
// The relay switch and the 250 W transmitter together on the simulated instrument: the
// switch's relays alone decide which ground electrodes the transmitter drives and which the
// receiver's first channel sees, so a homogeneous half-space comes out at its resistivity.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/locks.h"
#include "frontend/phase_kinds.h"
#include "layout/channel_assignment.h"
#include "layout/electrode.h"
#include "layout/protocol.h"
#include "layout/spread.h"
#include "sim/sim_device_provider.h"
#include "sim_transmitter_fixture.h"
#include "txswitch/switch.h"

namespace {

using Ms = std::chrono::milliseconds;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = 100.0;  // the simulated ground's default
constexpr double kSpacingM = 2.0;
// Sixteen take-outs 2 m apart, from 0 to 30 m; take-out t is ground electrode {1, t} and spread
// electrode t, so the same number names the same place in the simulation and in the spread.
constexpr int kTakeOuts = 16;

// References resolve by electrode id in the spread.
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

class SwitchAndTransmitter : public SimTransmitterTest {
 protected:
  // Order matters: the ground electrodes and the spread exist before the switch is built, and the
  // switch's transmitter callback reads tx_ only when called, after InstallTransmitter has set it
  // up.
  void SetUp() override {
    SimTransmitterTest::SetUp();
    LoadBoards();
    sim().TxController().SetSetupTime(Ms(20));
    sim().SampleStream().ChangeGround([](SimGroundModel& ground) {
      for (int t = 1; t <= kTakeOuts; ++t) {
        SimElectrode e;
        e.x = (t - 1) * kSpacingM;
        ground.SetElectrode({1, t}, e);
      }
    });
    for (int t = 1; t <= kTakeOuts; ++t) {
      GridPoint position;
      position.x = (t - 1) * kSpacingM;
      electrodes_.push_back(std::make_unique<Electrode>(t, position));
      electrodes_.back()->SetSwitchAddress({SWITCH_ID_INTERNAL, t, -1, 0, 0, true});
      spread_.AddElectrode(electrodes_.back().get());
    }

    InstallTransmitter(std::chrono::microseconds(60000));

    SwitchPeers peers;
    // The switch sees four enabled receiver channels, indices 0 to 3.
    peers.enabledChannels = [] { return 4; };
    peers.channelEnabled = [](int channel) { return channel < 4; };
    // Each connection the switch makes for the transmitter is passed on as that transmitter's
    // electrodes, so the relays alone choose its pair.
    peers.setTransmitterConnection = [this](const ChannelConnection& connection) {
      ChannelElectrodes electrodes;
      electrodes.channelIndex = connection.channel;
      electrodes.pair = connection.pair;
      tx_->SetElectrodes(electrodes);
    };
    peers.spread = [this] { return &spread_; };
    // The switch's construction output is captured and dropped to keep the test log quiet.
    testing::internal::CaptureStderr();
    relaySwitch_ = std::make_unique<S2Switch>(peers);
    testing::internal::GetCapturedStderr();
    assignment_.SetAcqSettings(AcqSettings());
  }

  void TearDown() override {
    // The switch goes before the boards are released, and every relay rule the simulated network
    // saw broken fails the test.
    relaySwitch_.reset();
    ReleaseBoards();
    for (const std::string& v : sim().RelayNetwork().Violations()) ADD_FAILURE() << "relays: " << v;
    SimBoardTest::TearDown();
  }

  // Steps 0 to 3 of one phase under the PO lock, each step with a new mark id.
  void RunPhase(int kind) {
    POLocker lock(__FILE__, __LINE__);
    for (int step = 0; step <= 3; ++step) {
      GetPhaseObjects()->PhaseChange(&assignment_, kind, step, ++markId_);
    }
  }

  double Ground(const std::function<double(const SimGroundModel&)>& query) {
    return sim().SampleStream().GroundValue(query);
  }

  std::vector<std::unique_ptr<Electrode>> electrodes_;
  Spread spread_;
  SpreadTask task_{spread_};
  ProtocolMeasure measure_;
  ChannelAssignment assignment_;
  std::unique_ptr<S2Switch> relaySwitch_;
  int markId_ = 0;
};

TEST_F(SwitchAndTransmitter, WennerThroughTheRelaysGivesTheGroundsResistivity) {
  // A, M, N and B lie at 0, 6, 12 and 18 m, so a = 6 m.
  constexpr int kA = 1, kM = 4, kN = 7, kB = 10;  // a = 3 spacings
  measure_.pairs.push_back(ElectrodePair({kA, ROLE_A}, {kB, ROLE_B}));
  measure_.pairs.push_back(ElectrodePair({kM, ROLE_M}, {kN, ROLE_N}));
  assignment_.SetMeasure(&measure_);
  assignment_.SetTask(&task_);
  {
    // Both locks are held while the switch plans and applies the relays.
    InstrumentLocker instrument(__FILE__, __LINE__);
    POLocker po(__FILE__, __LINE__);
    relaySwitch_->SetupSwitching(&assignment_);
    relaySwitch_->ApplyRelayList(&assignment_, true);
  }
  // The transmitter must now drive the measure's first pair, the current pair A–B.
  EXPECT_EQ(&measure_.pairs[0], tx_->GetElectrodes().pair);

  RunPhase(kPhaseKindInit);
  {
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
  }
  RunPhase(kPhaseKindTxSetup);
  RunPhase(kPhaseKindTxOn);
  RunPhase(kPhaseKindRES);

  const double amperes = Ground([](const SimGroundModel& g) { return g.Current(); });
  ASSERT_GT(std::fabs(amperes), 0.0) << "no current reached the ground";
  // The transmitter's reported current matches the current in the ground to 1 µA.
  EXPECT_NEAR(std::fabs(tx_->GetCurrent()), std::fabs(amperes), 1e-6);
  SimChannelPair pair;
  // The query is used only to copy channel 0's pair out; its return value is ignored.
  Ground([&pair](const SimGroundModel& g) {
    pair = g.ChannelPair(0);
    return 0.0;
  });
  ASSERT_TRUE(pair.connected);
  EXPECT_EQ((SimElectrodeId{1, kM}), pair.m);
  EXPECT_EQ((SimElectrodeId{1, kN}), pair.n);
  const double volts = sim().SampleStream().PotentialNow(pair.m, pair.n);
  // Wenner gives rho = 2π·a·V/I; with a = 6 m and 100 Ωm the pair must see V/I ≈ 100 / 37.70 ≈
  // 2.65 Ω, checked to 1 %.
  const double a = (kM - kA) * kSpacingM;
  EXPECT_NEAR(kRho, 2 * kPi * a * volts / amperes, 0.01 * kRho);
  // Done ends the measure before TearDown checks the relays.
  RunPhase(kPhaseKindDone);
}

}  // namespace
