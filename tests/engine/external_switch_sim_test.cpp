// Detection and release of the external units around a run, for a task whose spread has
// electrodes on the selectors: the units the spread needs are detected through the bus the
// hardware holder keeps, missing units raise a SwitchError with no lock left held.
// Test label: threads
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/locks.h"
#include "engine/external_switch.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "platform/linux/linux_device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_ssp_units.h"
#include "store/task_fixture.h"
#include "txswitch/ssp_bus.h"

namespace {

// This is the serial path the simulated units attach to and the bus opens. Both must name the same
// device.
constexpr const char* kDevice = "/dev/ttyS2";
// Enumerate, probe, info and command waits use this bound, so a missing unit fails in about 1.5 s.
// Settle and wake-up waits are 1 ms to keep successful runs short.
constexpr int kFailWaitMs = 1500;

class ExternalSwitchTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    SimOptions options;
    options.storageRoot = dir_ / "hda1";
    auto sim = std::make_unique<SimDeviceProvider>(options);
    std::string why;
    std::shared_ptr<SimSerialPeer> peer = sim->Registry().AttachSerialPeer(kDevice, &why);
    ASSERT_TRUE(peer) << why;
    InstallDeviceProvider(std::move(sim));
    SimSspOptions unitOptions;
    // Two simulated units are created; the detection test expects UnitCount() == 2.
    unitOptions.units = 2;
    unitOptions.hopLatencyMs = 1;
    units_ = std::make_unique<SimSspUnits>(peer, unitOptions);

    SspBusWaits waits;
    waits.pollMs = 50;
    KM2032Waits& w = waits.units;
    w.enumerateMs = w.probeInfoMs = w.unitInfoMs = w.commandMs = w.connectAllToC2Ms = kFailWaitMs;
    w.probeSettleMs = w.selectorSettleMs = w.wakeUp.beforeMs = w.wakeUp.afterMs = 1;
    // The phase objects must exist before the bus is set on them. The bus is made and set under
    // POLocker.
    CreatePhaseObjects();
    {
      POLocker lock(__FILE__, __LINE__);
      bus_ = std::make_shared<SspBus>(kDevice, waits);
      GetPhaseObjects()->SetSspBus(bus_);
    }
    CreateInstrument();
    CreateLineTask("selector_spread.xml");
    InstrumentLocker lock(__FILE__, __LINE__);
    // The instrument takes ownership of the project, so project_ is empty after this line.
    GetInstrument()->SetProject(project_.release());
  }

  // The instrument goes first, then the bus and the phase objects. Only then are the units'
  // protocol violations checked, before the default provider is restored.
  void TearDown() override {
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      DestroyInstrument();
    }
    bus_.reset();
    DestroyPhaseObjects();
    EXPECT_EQ(std::vector<std::string>(), units_->Violations());
    units_.reset();
    InstallDeviceProvider(MakeLinuxDeviceProvider());
    TaskTest::TearDown();
  }

  std::unique_ptr<SimSspUnits> units_;
  std::shared_ptr<SspBus> bus_;
};

TEST_F(ExternalSwitchTest, UnitsOfTheSpreadAreDetectedAndReleased) {
  bool ready = false;
  bool used = false;
  PrepareExternalSwitch(&ready, &used);
  EXPECT_TRUE(IsExternalSwitchReady(ready));
  EXPECT_TRUE(used);
  EXPECT_TRUE(bus_->IsReady());
  // The bus takes address 70 from the selector spread's configuration.
  EXPECT_EQ(70, bus_->Config().address);
  EXPECT_EQ(2, bus_->Control().UnitCount());
  ReleaseExternalSwitch();
  EXPECT_FALSE(bus_->IsReady());
  // After release, the last two requests the units saw both carry code 5222.
  const std::vector<SimSspRequest> requests = units_->Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(5222, requests[requests.size() - 1].code);
  EXPECT_EQ(5222, requests[requests.size() - 2].code);
}

// Without a loaded task no spread names a unit: none is in use and the bus is not asked.
TEST_F(ExternalSwitchTest, NoUnitsNamedMeansNoneInUse) {
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    // With no task loaded, preparation sees no named unit and leaves both flags false.
    GetInstrument()->LoadTask(nullptr);
  }
  bool ready = true;
  bool used = true;
  PrepareExternalSwitch(&ready, &used);
  EXPECT_FALSE(ready);
  EXPECT_FALSE(used);
  EXPECT_TRUE(units_->Requests().empty());
}

TEST_F(ExternalSwitchTest, MissingUnitEndsThePreparation) {
  // With unit 2 absent, preparation throws SwitchError, leaves ready false and the bus not ready,
  // and sends the enumeration request, code 1124, only once.
  units_->MissingUnit(2);
  bool ready = true;
  EXPECT_THROW(PrepareExternalSwitch(&ready), SwitchError);
  EXPECT_FALSE(ready);
  EXPECT_FALSE(bus_->IsReady());
  int enumerations = 0;
  for (const SimSspRequest& r : units_->Requests()) enumerations += r.code == 1124;
  EXPECT_EQ(1, enumerations) << "the first missing-unit error ends the tries";
}

}  // namespace
