// The simulator switch lives in the configuration; the choice is the program's, so the
// platform seam itself never reads the configuration.
#include "app/device_provider_choice.h"

#include <wx/config.h>

#include <filesystem>

#include "core/config.h"
#include "platform/linux/linux_device_provider.h"

bool SimulatorDefault() {
  std::error_code ec;
  return !std::filesystem::exists(kFpgaConfigDevicePath, ec);
}

std::unique_ptr<DeviceProvider> SelectDeviceProvider(
    bool useSimulator, const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator) {
  if (useSimulator && makeSimulator) return makeSimulator();
  return MakeLinuxDeviceProvider();
}

bool IsSimulatorEnabled() {
  const bool defaultValue = SimulatorDefault();
  wxMutexLocker lock(ConfigMutex);
  bool enabled = defaultValue;
  wxConfigBase::Get()->Read("/Simulator/Enabled", &enabled, defaultValue);
  return enabled;
}

std::unique_ptr<DeviceProvider> ConfiguredDeviceProvider(
    const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator) {
  return SelectDeviceProvider(IsSimulatorEnabled(), makeSimulator);
}
