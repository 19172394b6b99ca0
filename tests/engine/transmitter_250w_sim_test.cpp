// The 250 W transmitter on the simulated controller, loaded by the simulated ground through
// electrodes connected to its output: the phase plan's commands and the output they leave,
// the contact test, a voltage-limited working point, no contact, the emergency stop over a
// broken link and a lost output-off frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/locks.h"
#include "engine/standby_transmitter.h"
#include "layout/channel_assignment.h"
#include "layout/electrode.h"
#include "sim/sim_device_provider.h"
#include "sim_transmitter_fixture.h"

namespace {

using Ms = std::chrono::milliseconds;

constexpr double kPi = 3.14159265358979323846;
constexpr int kExtOutRegister = 13;
constexpr uint8_t kExtOutCurrentFlows = 0x20;
// The extra contact resistance of an electrode without contact.
constexpr double kOpen = std::numeric_limits<double>::infinity();

// Wenner with 1 m spacing along the line: A M N B at 0, 1, 2 and 3 m.
const SimElectrodeId kA{1, 1}, kM{1, 2}, kN{1, 3}, kB{1, 4};

class TransmitterOnTheGround : public SimTransmitterTest {
 protected:
  void SetUp() override {
    SimTransmitterTest::SetUp();
    LoadBoards();
    controller().SetSetupTime(Ms(20));
    PlaceWenner({0, 0, 0, 0});
    InstallTransmitter(resetPause_);
    assignment_.SetAcqSettings(AcqSettings());
    measure_.pairs.push_back(ElectrodePair({0, ROLE_A}, {1, ROLE_B}));
    assignment_.SetMeasure(&measure_);
  }

  SimTxController& controller() { return sim().TxController(); }

  // The four electrodes in the default ground (100 Ωm), each with an extra contact resistance.
  void PlaceWenner(const std::vector<double>& extraContactOhm) {
    const SimElectrodeId ids[] = {kA, kM, kN, kB};
    sim().SampleStream().ChangeGround([&](SimGroundModel& ground) {
      for (int i = 0; i < 4; ++i) {
        SimElectrode e;
        e.x = i;
        e.extraContactOhm = extraContactOhm[i];
        ground.SetElectrode(ids[i], e);
      }
    });
  }

  double Ground(const std::function<double(const SimGroundModel&)>& query) {
    return sim().SampleStream().GroundValue(query);
  }

  // Steps 0 to 3 of one phase through the hardware holder, as the sequencer drives them.
  void RunPhase(int kind) {
    POLocker lock(__FILE__, __LINE__);
    for (int step = 0; step <= 3; ++step) {
      GetPhaseObjects()->PhaseChange(&assignment_, kind, step, ++markId_);
    }
  }

  // The state-changing commands the controller executed since the last call.
  std::vector<std::string> TakeCommands() {
    std::vector<std::string> commands;
    for (const auto& r : controller().Requests()) {
      if (!r.executed) continue;
      uint32_t first = 0;
      if (r.payload.size() >= 4) std::memcpy(&first, r.payload.data(), sizeof first);
      switch (r.type) {
        case M_INIT:
          commands.push_back("init");
          break;
        case M_SET_LIMIT:
          commands.push_back("limit" + std::to_string(first));
          break;
        case M_AUTO_SETUP:
          commands.push_back("setup");
          break;
        case M_ON:
          commands.push_back(first ? "on" : "off");
          break;
        case M_SETPOLARITY:
          commands.push_back(first ? "pol-" : "pol+");
          break;
        case M_STANDBY:
          commands.push_back("standby");
          break;
        default:
          break;
      }
    }
    controller().ClearRequests();
    return commands;
  }

  bool CurrentGateOpen() { return (board().Register(kExtOutRegister) & kExtOutCurrentFlows) != 0; }

  // The link's pause after a reset; the simulated controller takes 40 ms.
  std::chrono::microseconds resetPause_{60000};
  ChannelAssignment assignment_;
  ProtocolMeasure measure_;
  int markId_ = 0;
};

using Commands = std::vector<std::string>;

TEST_F(TransmitterOnTheGround, PhasePlanDrivesTheControllerAndTheGround) {
  sim().ConnectTransmitterOutput({kA}, {kB});
  controller().ClearRequests();
  struct Row {
    const char* phase;
    int kind;
    Commands commands;
    bool on;        // as the controller reports it
    int polarity;   // the controller's
    bool gateOpen;  // EXT_OUT bit 5
  };
  const Row plan[] = {
      {"Init", kPhaseKindInit, {"init"}, false, 1, false},
      {"TXSetup",
       kPhaseKindTxSetup,
       {"limit0", "limit1", "limit2", "limit4", "limit5", "setup"},
       true,
       1,
       true},
      {"POLARITYSWITCH", kPhaseKindPolaritySwitch, {"pol-"}, true, -1, true},
      {"TXOn", kPhaseKindTxOn, {"on"}, true, -1, true},
      {"RES", kPhaseKindRES, {}, true, -1, true},
      {"TXOff", kPhaseKindTxOff, {"off"}, false, -1, false},
      {"POLARITYSWITCH", kPhaseKindPolaritySwitch, {"pol+"}, false, 1, false},
      {"TXOn", kPhaseKindTxOn, {"on"}, true, 1, true},
      {"IP", kPhaseKindIP, {"off"}, false, 1, false},
      {"TXOn", kPhaseKindTxOn, {"on"}, true, 1, true},
      {"Done", kPhaseKindDone, {"off"}, false, 1, false},
  };
  for (const Row& row : plan) {
    SCOPED_TRACE(row.phase);
    if (row.kind == kPhaseKindTxSetup) {
      POLocker lock(__FILE__, __LINE__);
      ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
      EXPECT_TRUE(tx_->SetupPending());
    }
    RunPhase(row.kind);
    EXPECT_EQ(row.commands, TakeCommands());
    EXPECT_EQ(row.on, controller().IsOn());
    EXPECT_EQ(row.polarity, controller().Polarity());
    EXPECT_EQ(row.gateOpen, CurrentGateOpen());
    // The ground carries the output while the gate lets it through, with its polarity.
    const double expected = row.on && row.gateOpen ? row.polarity * tx_->GetCurrent() : 0.0;
    EXPECT_NEAR(expected, Ground([](const SimGroundModel& g) { return g.Current(); }), 1e-6);
  }
  EXPECT_FALSE(tx_->SetupPending());
  EXPECT_EQ(27, tx_->GetExtra27Raw());
  EXPECT_EQ(28, tx_->GetExtra28Value());
  {
    // A guard left without its done flag puts the output into standby.
    StandbyTransmitter guard;
  }
  EXPECT_EQ(Commands{"standby"}, TakeCommands());
  EXPECT_EQ(SimTxController::Mode::kStandby, controller().GetMode());
  // A second set-up of the same measure without an Init is refused.
  POLocker lock(__FILE__, __LINE__);
  EXPECT_THROW(tx_->CheckCurrentRange(&assignment_), BadParameter);
}

// A measure that ended on negative polarity: the next measure's Init, which sends no
// polarity, finds the controller positive again, as the system takes it to be.
TEST_F(TransmitterOnTheGround, EveryMeasureStartsOnPositivePolarity) {
  sim().ConnectTransmitterOutput({kA}, {kB});
  RunPhase(kPhaseKindInit);
  {
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
  }
  RunPhase(kPhaseKindTxSetup);
  RunPhase(kPhaseKindPolaritySwitch);
  RunPhase(kPhaseKindDone);
  EXPECT_EQ(-1, controller().Polarity());
  RunPhase(kPhaseKindInit);
  EXPECT_EQ(1, controller().Polarity());
  EXPECT_EQ(1, tx_->GetState().polarity);
}

TEST_F(TransmitterOnTheGround, CurrentLimitsAreHeldToTheControllersRange) {
  // The controller reports 0.0005 to 2.5 A.
  const struct {
    const char* legend;
    double low, high;
    float sentLow, sentHigh;
  } cases[] = {
      {"inside", 0.001, 0.2, 0.001f, 0.2f},
      {"above the controller's highest", 0.001, 5.0, 0.001f, 2.5f},
      {"below the controller's lowest", 0.0001, 0.0002, 0.0005f, 0.0005f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    AcqSettings settings;
    settings.CurrentLimitLowAmpere = c.low;
    settings.CurrentLimitHighAmpere = c.high;
    assignment_.SetAcqSettings(settings);
    RunPhase(kPhaseKindInit);
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
    GetPhaseObjects()->PhaseChange(&assignment_, kPhaseKindTxSetup, 0, ++markId_);
    EXPECT_EQ(c.sentLow, controller().GetLimit(0).low);
    EXPECT_EQ(c.sentHigh, controller().GetLimit(0).high);
    EXPECT_EQ(1.0001f, controller().GetLimit(5).low);
    EXPECT_EQ(1.2f, controller().GetLimit(5).high);
  }
  // A measure without current electrodes gets no set-up.
  measure_.pairs.clear();
  RunPhase(kPhaseKindInit);
  POLocker lock(__FILE__, __LINE__);
  EXPECT_FALSE(tx_->CheckCurrentRange(&assignment_));
  EXPECT_FALSE(tx_->SetupPending());
  EXPECT_EQ(0.0, tx_->GetCurrent());
}

TEST_F(TransmitterOnTheGround, SetupOutsideThePhasePlanReportsItsOutcome) {
  const struct {
    const char* legend;
    double contactB;
    bool workingPoint;
    const char* printed;
  } cases[] = {
      {"contact", 0, true, ""},
      {"no contact", kOpen, false,
       "***** NO CONTACT 0x00040000\n***** Not transmitting after autosetup\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    PlaceWenner({0, 0, 0, c.contactB});
    sim().ConnectTransmitterOutput({kA}, {kB});
    POLocker lock(__FILE__, __LINE__);
    testing::internal::CaptureStdout();
    const uint32_t status = tx_->Setup(TXState());
    EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
    EXPECT_EQ(c.workingPoint, (status & kTxWorkingPointValid) != 0);
    EXPECT_EQ(c.workingPoint, controller().IsOn());
    EXPECT_TRUE(CurrentGateOpen());
  }
}

TEST_F(TransmitterOnTheGround, VoltageLimitedWennerDeliversWhatTheLoadAllows) {
  sim().ConnectTransmitterOutput({kA}, {kB});
  // 0.2 A set and 600 V allowed; the Wenner load of about 3.17 kΩ needs 634 V for it.
  const double loadOhm = Ground([](const SimGroundModel& g) { return g.LoadResistance(kA, kB); });
  EXPECT_NEAR(3172.4, loadOhm, 0.5);
  RunPhase(kPhaseKindInit);
  {
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
  }
  RunPhase(kPhaseKindTxSetup);
  EXPECT_NEAR(0.946, tx_->GetCurrent() / 0.2, 0.001);
  ChannelValue resistance, voltage;
  EXPECT_TRUE(tx_->GetRangeInfo(5, 0, &resistance));
  EXPECT_TRUE(tx_->GetRangeInfo(1, 0, &voltage));
  EXPECT_NEAR(loadOhm, resistance.value, 0.5);
  EXPECT_NEAR(600.0 / 1.0001, voltage.value, 0.5);
  // The receiver's pair sees the potential that gives back the ground's resistivity.
  RunPhase(kPhaseKindTxOn);
  const double volts = sim().SampleStream().PotentialNow(kM, kN);
  EXPECT_NEAR(100.0, 2 * kPi * 1.0 * volts / tx_->GetCurrent(), 0.5);
  RunPhase(kPhaseKindDone);
}

TEST_F(TransmitterOnTheGround, SetupWithoutContactThrowsItsFault) {
  const struct {
    const char* legend;
    SimTxController::NoContactBehaviour behaviour;
    const char* text;
  } cases[] = {
      {"load out of range", SimTxController::NoContactBehaviour::kOutOfRange,
       "Load resistance too high or No contact?"},
      {"not regulating, nothing measured", SimTxController::NoContactBehaviour::kNotRegulating,
       "No contact. Can not transmit current."},
  };
  PlaceWenner({0, 0, 0, kOpen});  // B has no contact
  sim().ConnectTransmitterOutput({kA}, {kB});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    controller().SetNoContactBehaviour(c.behaviour);
    RunPhase(kPhaseKindInit);
    {
      POLocker lock(__FILE__, __LINE__);
      ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
    }
    try {
      RunPhase(kPhaseKindTxSetup);
      ADD_FAILURE() << "no exception";
    } catch (const NoContact& e) {
      EXPECT_EQ(c.text, e.GetText());
      EXPECT_EQ(EXC_SOURCE_TRANSMITTER, e.GetSource());
    }
    EXPECT_TRUE(tx_->SetupPending());  // no contact keeps the set-up due
    EXPECT_FALSE(controller().IsOn());
  }
  // Not regulating after a load was measured is a failed set-up, which is not due again:
  // a retry without an Init is refused.
  PlaceWenner({0, 0, 0, 0});
  RunPhase(kPhaseKindInit);
  {
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
  }
  RunPhase(kPhaseKindTxSetup);
  RunPhase(kPhaseKindInit);
  controller().InjectFault(kTxNotRegulating, SimTxController::FaultWhen::kAtNextSetup);
  POLocker lock(__FILE__, __LINE__);
  ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
  try {
    RunPhase(kPhaseKindTxSetup);
    ADD_FAILURE() << "no exception";
  } catch (const NoContact&) {
    ADD_FAILURE() << "no contact";
  } catch (const TxChannelException& e) {
    EXPECT_EQ("Transmitter setup fail.", e.GetText());
  }
  EXPECT_FALSE(tx_->SetupPending());
  EXPECT_THROW(tx_->CheckCurrentRange(&assignment_), BadParameter);
}

TEST_F(TransmitterOnTheGround, ContactTestMeasuresTheElectrodeAgainstTheOthers) {
  const struct {
    const char* legend;
    double extraContactOhm;
    // Limits moved onto the measured load: 'l' low limit at it, 'h' high limit at it, 'b'
    // high limit 0.1 Ω below it (the low one below the load); ' ' the defaults (20 kΩ and
    // 300 kΩ).
    char limits;
    int status;
  } cases[] = {
      {"good contact", 10000, ' ', TEST_OK},
      {"poor contact", 100000, ' ', TEST_BAD},
      {"above the high limit", 500000, ' ', TEST_FAIL},
      {"no contact", kOpen, ' ', TEST_FAIL},
      {"at the low limit", 10000, 'l', TEST_BAD},
      {"at the high limit", 10000, 'h', TEST_BAD},
      {"just above the high limit", 10000, 'b', TEST_FAIL},
  };
  {
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(tx_->PrepareElectrodeTest(&assignment_));
  }
  EXPECT_EQ(0.02f, controller().GetLimit(0).high);
  EXPECT_EQ(25.0f, controller().GetLimit(4).low);  // the whole power loss at once
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    PlaceWenner({c.extraContactOhm, 0, 0, 0});
    // The tested electrode alone on one side, the others together on the other.
    sim().ConnectTransmitterOutput({kA}, {kM, kN, kB});
    const double load = Ground([](const SimGroundModel& g) {
      return g.LoadResistance({kA}, {kM, kN, kB});
    });
    // The controller reports the load as a 32-bit float.
    const double reported = static_cast<float>(load);
    AcqSettings settings;
    if (c.limits == 'l') settings.ElectrodeResistanceBadLimitLowOhm = reported;
    if (c.limits == 'h' || c.limits == 'b') {
      settings.ElectrodeResistanceBadLimitLowOhm = reported / 2;
      settings.ElectrodeResistanceBadLimitHighOhm = c.limits == 'h' ? reported : reported - 0.1;
    }
    assignment_.SetAcqSettings(settings);
    Electrode electrode;
    POLocker lock(__FILE__, __LINE__);
    EXPECT_TRUE(tx_->ElectrodeTest(&assignment_, &electrode, nullptr));
    EXPECT_EQ(c.status, electrode.GetTestStatus());
    EXPECT_EQ(-1, electrode.GetTestPositionId());
    EXPECT_FALSE(controller().IsOn());
    if (std::isfinite(load)) {
      // The extra contact, the electrode's own spreading and the others in parallel.
      EXPECT_NEAR(load, electrode.GetResistance(), load * 1e-6);
      EXPECT_GT(electrode.GetResistance(), c.extraContactOhm);
      EXPECT_LT(electrode.GetResistance(), c.extraContactOhm + 2 * 1592.0);
      EXPECT_GT(electrode.GetCurrent(), 0.0);
      EXPECT_LE(electrode.GetCurrent(), 0.02 + 1e-7);
    } else {
      EXPECT_EQ(0.0, electrode.GetCurrent());
    }
  }
  POLocker lock(__FILE__, __LINE__);
  EXPECT_TRUE(tx_->EndElectrodeTest(&assignment_));
  EXPECT_EQ(SimTxController::Mode::kStandby, controller().GetMode());
}

TEST_F(TransmitterOnTheGround, EmergencyStopIsNotReleasedOverABrokenLink) {
  const struct {
    const char* legend;
    bool pressed;
    std::function<void(SimTxController&)> breakLink;
    bool released;
  } cases[] = {
      {"released", false, nullptr, true},
      {"pressed", true, nullptr, false},
      {"released, request lost", false, [](SimTxController& c) { c.DropTransfers(1); }, false},
      {"released, answer corrupt", false,
       [](SimTxController& c) {
         c.CorruptNextReplies(1, SimTxController::ReplyFault::kChecksum, 1);
       },
       false},
      {"released, link recovered", false, nullptr, true},
  };
  // Stand-ins for the other hardware objects, so that the holder's readiness reaches the
  // transmitter's emergency-stop test as start-up wires it.
  static char token;
  GetPhaseObjects()->SetSwitch(
      std::shared_ptr<S2Switch>(reinterpret_cast<S2Switch*>(&token), [](S2Switch*) {}));
  GetPhaseObjects()->SetReceiver(
      std::shared_ptr<S2Receiver>(reinterpret_cast<S2Receiver*>(&token), [](S2Receiver*) {}));
  // In the pause that ends the transmitter's construction the link is not asked.
  while (tx_->Link().InResetPause()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  POLocker lock(__FILE__, __LINE__);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    controller().SetEmergency(c.pressed);
    for (bool askHolder : {false, true}) {
      if (c.breakLink) c.breakLink(controller());
      if (askHolder) {
        EXPECT_EQ(c.released ? kHardwareReady : kEmergencyStopEngaged,
                  GetPhaseObjects()->CheckReady(true));
      } else {
        EXPECT_EQ(c.released, tx_->EmergencyStopReleased());
      }
    }
  }
}

TEST_F(TransmitterOnTheGround, LostOutputOffFrameIsSentAgainConfirmed) {
  sim().ConnectTransmitterOutput({kA}, {kB});
  RunPhase(kPhaseKindInit);
  {
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(tx_->CheckCurrentRange(&assignment_));
  }
  RunPhase(kPhaseKindTxSetup);
  RunPhase(kPhaseKindTxOn);
  ASSERT_TRUE(controller().IsOn());

  // The plain off frame never arrives; the handler repeats it confirmed before it returns.
  controller().DropTransfers(1);
  testing::internal::CaptureStderr();
  RunPhase(kPhaseKindTxOff);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find("*** Output off not confirmed"));
  EXPECT_FALSE(controller().IsOn());
  EXPECT_EQ(0.0, Ground([](const SimGroundModel& g) { return g.Current(); }));

  // When the repeat cannot get through either, the phase fails instead of going on.
  RunPhase(kPhaseKindTxOn);
  ASSERT_TRUE(controller().IsOn());
  controller().DropTransfers(1000);
  testing::internal::CaptureStderr();
  try {
    RunPhase(kPhaseKindTxOff);
    ADD_FAILURE() << "no exception";
  } catch (const TxChannelException& e) {
    EXPECT_EQ("Transmitter output could not be switched off.", e.GetText());
    EXPECT_EQ(EXC_SOURCE_TRANSMITTER, e.GetSource());
  }
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("*** Output off failed"));
  controller().DropTransfers(0);
  // The link is back: the next off goes through.
  RunPhase(kPhaseKindDone);
  EXPECT_FALSE(controller().IsOn());
}

// A pause after a reset long enough that a loaded machine ends the ending phases within it.
class TransmitterAfterAReset : public TransmitterOnTheGround {
 protected:
  void SetUp() override {
    resetPause_ = std::chrono::seconds(30);
    TransmitterOnTheGround::SetUp();
  }
};

// A reset sends the controller into standby with its output off, and it takes no request until
// the reset's pause is over: the phases that end a measure and the standby then owe it nothing
// and return without an exchange (a stopped run need not wait out the pause).
TEST_F(TransmitterAfterAReset, EndingPhasesAndStandbySendNothingDuringTheResetPause) {
  // The transmitter's construction ended with a reset.
  ASSERT_TRUE(tx_->Link().InResetPause());
  const size_t requests = controller().Requests().size();
  RunPhase(kPhaseKindTxOff);
  RunPhase(kPhaseKindDone);
  tx_->Standby();
  EXPECT_EQ(requests, controller().Requests().size());
  EXPECT_TRUE(tx_->Link().InResetPause());
  EXPECT_FALSE(controller().IsOn());
  EXPECT_EQ(0.0, Ground([](const SimGroundModel& g) { return g.Current(); }));
}

// The idle manager's stop-state poll neither waits out the pause nor asks: it has no answer
// yet. A wait there would hold the manager's thread, and with it a quit, for the pause's rest.
TEST_F(TransmitterAfterAReset, StopStateIsUnknownWithoutAnExchangeDuringTheResetPause) {
  ASSERT_TRUE(tx_->Link().InResetPause());
  const size_t requests = controller().Requests().size();
  EXPECT_EQ(S2Transmitter::kStopStateUnknown, tx_->GetStopState());
  EXPECT_EQ(requests, controller().Requests().size());
  EXPECT_TRUE(tx_->Link().InResetPause());
}

}  // namespace
