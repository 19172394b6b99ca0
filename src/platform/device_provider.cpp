// The process-wide provider slot. Installation happens at start-up before worker threads run;
// the mutex guards the slot against a late replacement in tests.
#include "platform/device_provider.h"

#include <cstdio>
#include <stdexcept>
#include <mutex>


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

bool HasDeviceProvider() {
  std::lock_guard<std::mutex> lock(providerMutex);
  return installedProvider != nullptr;
}

DeviceProvider& GetDeviceProvider() {
  std::lock_guard<std::mutex> lock(providerMutex);
  if (!installedProvider) {
    // Start-up installs a provider before any device opens; reaching this is a fault of the
    // program, and no device must be touched by guesswork.
    std::fprintf(stderr, "**** No device provider installed\n");
    throw std::logic_error("no device provider installed");
  }
  return *installedProvider;
}
