// The external-unit bus against simulated selectors and a simulated probe on a
// pseudo-terminal, through the real termios port: framing faults on the line, detection,
// the requests of a selection and of the electrode test in their order, probe modes, a unit
// that stops answering or refuses, idle units asleep, and the bus thread's end when the bus
// goes.
// Test label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_ssp_units.h"
#include "support/temp_dir.h"
#include "support/thread_wakeups.h"
#include "txswitch/ssp_bus.h"

namespace {

// The port the simulated units listen on; SetUp attaches the peer here, and every bus and raw port
// in these tests opens the same path, which the status text then shows.
constexpr const char* kDevice = "/dev/ttyS2";
// Waits that only a failing case runs out; long enough for a loaded machine to answer.
constexpr int kFailWaitMs = 1500;
// Each simulated hop answers after this latency, which is small against every answer wait, so a
// healthy unit never runs out a wait.
constexpr int kHopMs = 1;

// Waits for a fast run: every answer wait is kFailWaitMs, so only a failing case waits one out.
// Settle and wake-up pauses drop to 1 ms, and the bus polls every 50 ms.
SspBusWaits ShortWaits() {
  SspBusWaits waits;
  waits.pollMs = 50;
  waits.sondModeSettleMs = 1;
  KM2032Waits& units = waits.units;
  units.enumerateMs = units.probeInfoMs = units.unitInfoMs = units.commandMs = kFailWaitMs;
  units.connectAllToC2Ms = units.sondModeMs = units.getScalingMs = units.setScalingMs = kFailWaitMs;
  units.probeSettleMs = units.selectorSettleMs = 1;
  units.wakeUp.beforeMs = units.wakeUp.afterMs = 1;
  return waits;
}

// A detection record: the external switch id, with the highest address in the address field and
// row, type and value left at 0. The 65 of Selectors(65) reappears as the spread maximum in the
// status text.
ExternalUnitConfig Selectors(int highestAddress) {
  return ExternalUnitConfig{SWITCH_ID_EXTERNAL, highestAddress, 0, 0, 0, true};
}

// One switched-on address on one bus row; type and value default to 0, and the probe tests set
// them.
ExternalUnitConfig Record(int switchId, int address, int row, int type = 0, int value = 0) {
  return ExternalUnitConfig{switchId, address, row, type, value, true};
}

// "code@unit" of each request, for comparing orders.
std::vector<std::string> Order(const std::vector<SimSspRequest>& requests) {
  std::vector<std::string> order;
  for (const SimSspRequest& r : requests) {
    order.push_back(std::to_string(r.code) + "@" + std::to_string(r.unit));
  }
  return order;
}

// Packs each channel as two bytes, high byte first, as the selection payloads carry them:
// Channels({1, 300}) gives 0, 1, 1, 44.
std::vector<uint8_t> Channels(std::initializer_list<int> channels) {
  std::vector<uint8_t> payload;
  for (int c : channels) {
    payload.push_back(static_cast<uint8_t>(c >> 8));
    payload.push_back(static_cast<uint8_t>(c));
  }
  return payload;
}

// Each test gets a fresh temp dir and device provider, a peer on kDevice and two simulated units
// behind it. The bus is made later by MakeBus, so a test can arm faults before detection.
class SspBusTest : public testing::Test {
 protected:
  void SetUp() override {
    SimOptions options;
    options.storageRoot = dir_.path();
    auto provider = std::make_unique<SimDeviceProvider>(options);
    SimDeviceProvider* sim = provider.get();
    InstallDeviceProvider(std::move(provider));
    std::string why;
    std::shared_ptr<SimSerialPeer> peer = sim->Registry().AttachSerialPeer(kDevice, &why);
    // AttachSerialPeer returns null and puts its reason in why when the peer can't be attached.
    ASSERT_TRUE(peer) << why;
    SimSspOptions unitOptions;
    unitOptions.units = 2;
    unitOptions.hopLatencyMs = kHopMs;
    units_ = std::make_unique<SimSspUnits>(peer, unitOptions);
  }

  // The bus goes before the units are asked for violations, so it sends nothing more while the
  // list is read. Every test must leave the units with no protocol violation.
  void TearDown() override {
    bus_.reset();
    // Null when SetUp stopped at its assertion before the units existed.
    if (units_) {
      EXPECT_EQ(std::vector<std::string>(), units_->Violations());
    }
    units_.reset();
  }

  void MakeBus() { bus_ = std::make_unique<SspBus>(kDevice, ShortWaits()); }

  // Detects two selector units and forgets the requests of the detection.
  void DetectTwo() {
    MakeBus();
    ASSERT_TRUE(bus_->DetectUnits(Selectors(100)));
    // Detection sends many requests; clearing them lets a test compare only the requests of its
    // own operation.
    units_->ClearRecords();
  }

  TempDir dir_;
  std::unique_ptr<SimSspUnits> units_;
  std::unique_ptr<SspBus> bus_;
};

// Drives SspProtocol directly on a raw port, below the bus. Each case arms one fault in the units'
// next answer, and the wait for one request must then give 0, kSspTimeout or kSspUnitRefused. The
// first five faults are ones the receiver rides out.
TEST_F(SspBusTest, FramingOnTheLine) {
  struct Case {
    const char* legend;
    // A lambda without captures, so it converts to this plain function pointer.
    void (*inject)(SimSspUnits&);
    int result;
  };
  const Case cases[] = {
      {"clean", [](SimSspUnits&) {}, 0},
      {"garbage before STX", [](SimSspUnits& u) { u.Noise("\r\nxx"); }, 0},
      {"ESC inside and a NACK first",
       [](SimSspUnits& u) {
         u.EscInside(1);
         u.Nack(1);
       },
       0},
      {"a second STX restarts the frame", [](SimSspUnits& u) { u.RestartFrame(1); }, 0},
      {"an overlong frame before the answer", [](SimSspUnits& u) { u.OverlongFrame(257); }, 0},
      {"a bad checksum", [](SimSspUnits& u) { u.CorruptChecksum(1); }, kSspTimeout},
      {"a short frame", [](SimSspUnits& u) { u.ShortFrame(1); }, kSspTimeout},
      {"lower-case digits", [](SimSspUnits& u) { u.LowerCaseHex(1); }, kSspTimeout},
      {"a byte lost on the line", [](SimSspUnits& u) { u.DropByte(1); }, kSspTimeout},
      {"an error status", [](SimSspUnits& u) { u.StatusError(5222, 1, 1); }, kSspUnitRefused},
      // Last: the late answer comes when no row waits for it any more.
      {"an answer later than the wait", [](SimSspUnits& u) { u.Delay(5222, kFailWaitMs + 500); },
       kSspTimeout},
  };
  wxSerialPort port(kDevice);
  KM2032Waits waits = ShortWaits().units;
  SspProtocol ssp(port, nullptr, waits.wakeUp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    c.inject(*units_);
    // WaitResponse matches the answer against the sequence number returned here.
    const int sequence = ssp.SendFrame(1, PD_OP_ES_DisconnectAll, FT_Request, nullptr, 0);
    EXPECT_EQ(c.result, ssp.WaitResponse(kFailWaitMs, sequence));
    // This call follows every case and passes 0 where the refusing case passes 1.
    units_->StatusError(5222, 1, 0);
  }
}

TEST_F(SspBusTest, DetectionOfTwoSelectors) {
  MakeBus();
  // A record of the internal switch does not ask for external units, so detection reports false.
  EXPECT_FALSE(bus_->DetectUnits(Record(SWITCH_ID_INTERNAL, 5, 0))) << "no external units";
  EXPECT_TRUE(bus_->DetectUnits(Selectors(65)));
  EXPECT_TRUE(bus_->IsReady());
  EXPECT_EQ(2, bus_->Control().UnitCount());
  // One request goes to unit 0. After it, each code goes to unit 1 and then to unit 2 before the
  // next code starts.
  const std::vector<std::string> expected = {
      "1124@0", "5227@0", "5222@1", "5222@2",                      // enumerate, unlink, off
      "1125@1", "1125@2", "1126@1", "1126@2", "1127@1", "1127@2",  // information
      "1128@1", "1128@2", "1129@1", "1129@2"};
  EXPECT_EQ(expected, Order(units_->Requests()));
  EXPECT_NE(std::string::npos, bus_->Control().InfoText().find("Info: 2 SerialNumber= 50002\n"));
  // Two units give the 128 addresses; the 65 of the detection record is quoted separately as the
  // spread's maximum.
  EXPECT_EQ(wxString("KM20-32:\n/dev/ttyS2 2 unit(s), 128 addresses. (Spread max address 65)\n"),
            bus_->StatusText());
}

// Units with nothing to read sleep until bytes come, and then answer at once.
TEST_F(SspBusTest, IdleUnitsSleepUntilBytesCome) {
  // The thread names itself when it starts.
  std::vector<pid_t> units;
  // The units' thread may not have named itself yet, so the test polls for it until kFailWaitMs
  // have passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFailWaitMs);
  while ((units = ThreadsNamed("SimSspUnits")).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(1u, units.size());
  // Counts the voluntary context switches of that one thread, not of the test.
  const long before = VoluntarySwitches(units.front());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A poll of the line every 20 ms would be 15.
  EXPECT_LE(VoluntarySwitches(units.front()) - before, 2);
  // The thread that slept through the quiet window must still wake for the detection's bytes and
  // answer them.
  MakeBus();
  EXPECT_TRUE(bus_->DetectUnits(Selectors(65)));
}

TEST_F(SspBusTest, MissingAndSilentUnits) {
  MakeBus();
  // With unit 2 missing, detection finds only one of the two units the record needs, and it throws
  // instead of returning false.
  units_->MissingUnit(2);
  try {
    bus_->DetectUnits(Selectors(100));
    FAIL() << "no SwitchError";
  } catch (const SwitchError& e) {
    EXPECT_TRUE(e.GetText().StartsWith("KM20-32 missing. 1 of 2 unit(s) found\nInfo: 1 "));
    EXPECT_EQ(SWITCH_ID_EXTERNAL, e.GetSwitchId());
    EXPECT_EQ(1, e.GetUnitsFound());
    EXPECT_EQ(2, e.GetUnitsNeeded());
  }
  EXPECT_FALSE(bus_->IsReady()) << "a failed detection leaves the bus not ready";

  units_->ClearRecords();
  // With every unit mute, even the first request goes unanswered.
  units_->Mute(true);
  EXPECT_THROW(bus_->DetectUnits(Selectors(10)), SwitchError);
  EXPECT_EQ(std::vector<std::string>({"1124@0"}), Order(units_->Requests()))
      << "no unit answered, so nothing is disconnected";
}

// Seven records on rows 0 to 5, with row 4 given twice. Addresses above 64 reach unit 2 less 64,
// so 70 becomes 6 and 75 becomes 11 in unit 2's payload, while 3 and 12 stay on unit 1.
TEST_F(SspBusTest, WorkedSelectionIsSentInOrder) {
  DetectTwo();
  bus_->ApplySelection({Record(2, 70, 0), Record(2, 3, 1), Record(2, 70, 2), Record(2, 3, 3),
                        Record(2, 12, 4), Record(2, 75, 5), Record(2, 12, 4)});
  const std::vector<SimSspRequest> requests = units_->Requests();
  EXPECT_EQ(std::vector<std::string>({"5222@1", "5222@2", "5227@2", "5221@1", "5221@2"}),
            Order(requests));
  ASSERT_EQ(5u, requests.size());
  EXPECT_EQ(Channels({1}), requests[2].payload);
  // One slot per row, ten in all: row 1 holds 3 and row 4 holds 12. Row 3 repeats address 3 and
  // stays 0.
  EXPECT_EQ(Channels({0, 3, 0, 0, 12, 0, 0, 0, 0, 0}), requests[3].payload);
  // Row 0 holds 70 as 6 and row 5 holds 75 as 11; row 2 repeats 70 and stays 0.
  EXPECT_EQ(Channels({6, 0, 0, 0, 0, 11, 0, 0, 0, 0}), requests[4].payload);
  EXPECT_TRUE(units_->Linked());
  EXPECT_EQ((std::map<int, int>{{3, 4}, {12, 5}}), units_->Connections(1));
  EXPECT_EQ((std::map<int, int>{{6, 1}, {11, 6}}), units_->Connections(2));
  EXPECT_TRUE(bus_->CheckReady());

  // Not complete (role 2 on another electrode): all four go out and the link is removed.
  units_->ClearRecords();
  // All four addresses are below 65, so only unit 1 gets a selection, and the request to unit 2
  // about the link goes out first.
  bus_->ApplySelection({Record(2, 1, 0), Record(2, 2, 1), Record(2, 5, 2), Record(2, 2, 3)});
  EXPECT_EQ(std::vector<std::string>({"5227@2", "5222@1", "5222@2", "5221@1"}),
            Order(units_->Requests()));
  EXPECT_FALSE(units_->Linked());
  EXPECT_EQ((std::map<int, int>{{1, 1}, {2, 3}, {5, 2}}), units_->Connections(1));

  bus_->DisconnectAll();
  EXPECT_FALSE(bus_->IsReady());
  EXPECT_TRUE(units_->Connections(1).empty());
}

// PrepareElectrodeTest sends one request to each unit and leaves unit 2 with 64 connections. Each
// Connect then sends the unit's address as two bytes, high byte first, followed by a third byte.
TEST_F(SspBusTest, ElectrodeTestConnections) {
  DetectTwo();
  bus_->PrepareElectrodeTest();
  EXPECT_EQ(64u, units_->Connections(2).size());
  bus_->Connect(0, Record(2, 5, 0));
  bus_->Connect(0, Record(2, 70, 0));
  const std::vector<SimSspRequest> requests = units_->Requests();
  EXPECT_EQ(std::vector<std::string>({"5229@1", "5229@2", "5223@1", "5223@1", "5223@2"}),
            Order(requests));
  ASSERT_EQ(5u, requests.size());
  EXPECT_EQ(std::vector<uint8_t>({0, 5, 1}), requests[2].payload);
  EXPECT_EQ(std::vector<uint8_t>({0, 5, 4}), requests[3].payload) << "the earlier one to C2";
  // Address 70 is sent to unit 2 as its address 6.
  EXPECT_EQ(std::vector<uint8_t>({0, 6, 1}), requests[4].payload);

  // On another bus: everything off, then one command per address; the tested electrode
  // stays on C1 while all others are sent off.
  units_->ClearRecords();
  bus_->Connect(1, Record(2, 70, 0));
  // Two requests switch everything off, then one request goes out for each of the two units' 128
  // addresses.
  EXPECT_EQ(2u + 128u, units_->Requests().size());
  EXPECT_TRUE(units_->Connections(1).empty());
  EXPECT_EQ((std::map<int, int>{{6, 1}}), units_->Connections(2));
  bus_->Release();
  EXPECT_TRUE(units_->Connections(2).empty());
  EXPECT_TRUE(bus_->CheckReady());
}

// Muted units leave the selection with a time-out error. The first CheckReady throws and clears
// the error, so the second one passes.
TEST_F(SspBusTest, UnitThatStopsAnsweringOrRefuses) {
  DetectTwo();
  units_->Mute(true);
  bus_->ApplySelection({Record(2, 1, 0), Record(2, 2, 1)});
  EXPECT_TRUE(bus_->HasError());
  EXPECT_EQ(kSspTimeout, bus_->LastError());
  try {
    bus_->CheckReady();
    FAIL() << "no SwitchError";
  } catch (const SwitchError& e) {
    EXPECT_EQ(wxString("KM20-32 not ready"), e.GetText());
  }
  EXPECT_TRUE(bus_->CheckReady()) << "the errors were cleared with the throw";

  units_->Mute(false);
  // Once the units speak again, unit 2 answers that request with an error status.
  units_->StatusError(5222, 2, 1);
  bus_->Release();
  EXPECT_EQ(kSspUnitRefused, bus_->LastError()) << "a refusing unit is a failure";
  EXPECT_THROW(bus_->CheckReady(), SwitchError);
}

TEST_F(SspBusTest, TheFirstUnitsFailureIsTheOneReported) {
  DetectTwo();
  // Unit 1 refuses and unit 2 then stays silent: the refusal is reported, not the time-out
  // that came last, and unit 2 was still asked.
  units_->StatusError(5222, 1, 1);
  // Unit 2 drops its answer to the same request.
  units_->DropResponse(5222, 2);
  bus_->Release();
  EXPECT_EQ(kSspUnitRefused, bus_->LastError());
  const std::vector<std::string> requests = Order(units_->Requests());
  EXPECT_NE(requests.end(), std::find(requests.begin(), requests.end(), "5222@2"));
}

TEST_F(SspBusTest, ProbeModes) {
  // The simulated units act as a probe, and detection with a probe record asks only unit 1.
  units_->SetProbe(true);
  MakeBus();
  EXPECT_TRUE(bus_->DetectUnits(Record(SWITCH_ID_PROBE, 1, 0)));
  EXPECT_EQ(std::vector<std::string>(
                {"1126@1", "4197@1", "1125@1", "1126@1", "1127@1", "1128@1", "1129@1", "4198@1"}),
            Order(units_->Requests()));
  EXPECT_EQ(wxString("ROZIVO:\n/dev/ttyS2"), bus_->StatusText());
  bus_->ApplySelection({Record(SWITCH_ID_PROBE, 1, 0, 9, 12)});
  bus_->ApplySelection({Record(SWITCH_ID_PROBE, 1, 0)});
  bus_->PrepareElectrodeTest();
  bus_->Connect(0, Record(SWITCH_ID_PROBE, 1, 0));
  bus_->Release();
  EXPECT_TRUE(bus_->CheckReady());
  // SetSondMode returns true even when the probe refuses; the refusal shows only in LastError.
  EXPECT_TRUE(bus_->SetSondMode(16));
  EXPECT_EQ(kSspUnitRefused, bus_->LastError()) << "the probe knows modes 0-15 only";
  EXPECT_TRUE(bus_->SetSondMode(3));
  EXPECT_EQ(std::vector<int>({0, 12, 0, 0, 2, 0, 3}), units_->ProbeModes());
  EXPECT_NEAR(58.606022475, bus_->Control().ConvertTemperature(0.5), 1e-9);

  // The first argument ends up as the unit's offset and the second as its scale.
  EXPECT_EQ(0, bus_->Control().SetTemperatureScaling(1.5, 2.25));
  EXPECT_DOUBLE_EQ(2.25, units_->TemperatureScale());
  EXPECT_DOUBLE_EQ(1.5, units_->TemperatureOffset());
}

TEST_F(SspBusTest, ProbeInformationStopsAtTheFirstSilence) {
  units_->SetProbe(true);
  // The probe drops its answer to request 1125.
  units_->DropResponse(1125, 1);
  MakeBus();
  EXPECT_TRUE(bus_->DetectUnits(Record(SWITCH_ID_PROBE, 1, 0)));
  // Nothing after the silent request is asked, but the closing request still goes out.
  EXPECT_EQ(std::vector<std::string>({"1126@1", "4197@1", "1125@1", "4198@1"}),
            Order(units_->Requests()));
}

TEST_F(SspBusTest, NoProbe) {
  units_->SetProbe(true);
  // A probe that answers nothing: detection throws with the probe's switch id.
  units_->Mute(true);
  MakeBus();
  try {
    bus_->DetectUnits(Record(SWITCH_ID_PROBE, 1, 0));
    FAIL() << "no SwitchError";
  } catch (const SwitchError& e) {
    EXPECT_EQ(wxString("ROZIVO missing. No device found"), e.GetText());
    EXPECT_EQ(SWITCH_ID_PROBE, e.GetSwitchId());
  }
  EXPECT_FALSE(bus_->IsReady());
}

TEST_F(SspBusTest, PowerOnNotificationIsTakenAtTheNextWait) {
  DetectTwo();
  // The bus's own protocol counts a power-on notification from unit 2 that arrives during Release.
  units_->PowerOn(2);
  bus_->Release();
  EXPECT_EQ(1, bus_->Control().Protocol().PowerOnCount());

  SspProtocol& ssp = bus_->Control().Protocol();
  units_->PowerOn(1);
  units_->PowerOn(2);
  // Two notifications arrived and WaitPowerOn returns 0. The count then reads 2, not 3, so the
  // earlier notification no longer counts here.
  EXPECT_EQ(0, ssp.WaitPowerOn(2, kFailWaitMs));
  EXPECT_EQ(2, ssp.PowerOnCount());
  EXPECT_EQ(kSspNoPowerOn, ssp.WaitPowerOn(0, 0)) << "none came this time";
}

}  // namespace
