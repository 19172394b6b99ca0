// The choice of provider by the configuration's simulator switch.
#include <gtest/gtest.h>
#include <wx/config.h>

#include "core/config.h"
#include "app/device_provider_choice.h"
#include "support/temp_dir.h"

namespace {

// Checks that the simulator switch follows the "/Simulator/Enabled" key and that the provider
// choice skips the simulator factory when the key is off. Each test opens its configuration in a
// fresh temporary directory and closes it afterwards, and every direct configuration access holds
// ConfigMutex.
class SimulatorSwitch : public testing::Test {
 protected:
  void SetUp() override {
    OpenConfig((dir_ / "quorvane.conf").string(), (dir_ / "no_global.conf").string());
  }
  void TearDown() override { CloseConfig(); }
  TempDir dir_;
};

TEST_F(SimulatorSwitch, FollowsTheKeyAndDefaultsToTheBoardsAbsence) {
  EXPECT_EQ(SimulatorDefault(), IsSimulatorEnabled());
  {
    wxMutexLocker lock(ConfigMutex);
    // Seeded with the opposite of the default, so that only a value actually read can make the
    // next check pass.
    bool recorded = !SimulatorDefault();
    // wxConfig's Read returns true only when the key exists, so the query above must have recorded
    // the default.
    EXPECT_TRUE(wxConfigBase::Get()->Read("/Simulator/Enabled", &recorded));
    EXPECT_EQ(SimulatorDefault(), recorded);
  }
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    {
      wxMutexLocker lock(ConfigMutex);
      wxConfigBase::Get()->Write("/Simulator/Enabled", enabled);
    }
    EXPECT_EQ(enabled, IsSimulatorEnabled());
  }
}

TEST_F(SimulatorSwitch, SwitchedOffInstallsTheRealProvider) {
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Simulator/Enabled", false);
  }
  bool simulatorMade = false;
  const std::unique_ptr<DeviceProvider> provider =
      ConfiguredDeviceProvider([&]() -> std::unique_ptr<DeviceProvider> {
        simulatorMade = true;
        return nullptr;
      });
  EXPECT_FALSE(simulatorMade);
  ASSERT_NE(nullptr, provider);
  EXPECT_FALSE(provider->IsSimulated());
}

}  // namespace
