// The process-wide provider slot. Installation happens at start-up before worker threads run;
// the mutex only guards the lazy creation of the real provider when nothing was installed.
#include "platform/device_provider.h"

#include <wx/config.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "core/config.h"
#include "platform/linux/linux_device_provider.h"

namespace {

std::mutex providerMutex;
std::unique_ptr<DeviceProvider> installedProvider;
bool simulatorAnnounced = false;

}  // namespace

void InstallDeviceProvider(std::unique_ptr<DeviceProvider> provider) {
  std::lock_guard<std::mutex> lock(providerMutex);
  installedProvider = std::move(provider);
  if (installedProvider && installedProvider->IsSimulated() && !simulatorAnnounced) {
    simulatorAnnounced = true;
    std::printf("SIM: simulated instrument\n");
    std::fflush(stdout);
  }
}

DeviceProvider& GetDeviceProvider() {
  std::lock_guard<std::mutex> lock(providerMutex);
  if (!installedProvider) {
    installedProvider = MakeLinuxDeviceProvider();
  }
  return *installedProvider;
}

bool SimulatorDefault() {
  std::error_code ec;
  return !std::filesystem::exists(kFpgaConfigDevicePath, ec);
}

void SelectDeviceProvider(bool useSimulator,
                          const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator) {
  if (useSimulator && makeSimulator) {
    InstallDeviceProvider(makeSimulator());
  } else {
    InstallDeviceProvider(MakeLinuxDeviceProvider());
  }
}

bool IsSimulatorEnabled() {
  const bool defaultValue = SimulatorDefault();
  wxMutexLocker lock(ConfigMutex);
  bool enabled = defaultValue;
  wxConfigBase::Get()->Read("/Simulator/Enabled", &enabled, defaultValue);
  return enabled;
}

void InstallConfiguredDeviceProvider(
    const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator) {
  SelectDeviceProvider(IsSimulatorEnabled(), makeSimulator);
}
