// The registry's maps, one per device kind, guarded together by one mutex: boards attach at
// start-up and in tests, while drivers on worker threads open devices.
#include "sim/sim_device_registry.h"

namespace {

// Looks up the path and calls its factory for a fresh handle; an unknown path or an empty factory
// gives null. The return type is whatever the factory returns, so one template serves every map.
template <typename Map>
auto Make(const Map& map, const std::string& path) -> decltype(map.begin()->second()) {
  const auto found = map.find(path);
  if (found == map.end() || !found->second) {
    return nullptr;
  }
  return found->second();
}

}  // namespace

void SimDeviceRegistry::AttachSpi(const std::string& path, SpiFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The maps are separate, so one path can carry devices of several kinds at once.
  spi_[path] = std::move(factory);
}

void SimDeviceRegistry::AttachSampleStream(const std::string& path, SampleStreamFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  sampleStreams_[path] = std::move(factory);
}

void SimDeviceRegistry::AttachFpgaConfig(const std::string& path, FpgaConfigFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  fpgaConfigs_[path] = std::move(factory);
}

void SimDeviceRegistry::AttachGpioLines(const std::string& root, GpioLinesFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  gpioLines_[root] = std::move(factory);
}

std::shared_ptr<SimSerialPeer> SimDeviceRegistry::AttachSerialPeer(const std::string& path,
                                                                   std::string* error) {
  // The pseudo-terminal is created before the lock is taken. Only a created peer is recorded, so a
  // failure leaves any earlier peer at the path in place.
  std::shared_ptr<SimSerialPeer> peer = SimSerialPeer::Create(error);
  if (peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    serialPeers_[path] = peer;
  }
  return peer;
}

void SimDeviceRegistry::Detach(const std::string& path) {
  // Clears the path from every map, whatever kind was attached; a kind that was not attached is
  // left as it is.
  std::lock_guard<std::mutex> lock(mutex_);
  spi_.erase(path);
  sampleStreams_.erase(path);
  fpgaConfigs_.erase(path);
  gpioLines_.erase(path);
  serialPeers_.erase(path);
}

bool SimDeviceRegistry::Has(const std::string& path) const {
  // True for any kind attached at the path, even one whose factory is empty, for which the Make
  // calls still give null.
  std::lock_guard<std::mutex> lock(mutex_);
  return spi_.count(path) != 0 || sampleStreams_.count(path) != 0 ||
         fpgaConfigs_.count(path) != 0 || gpioLines_.count(path) != 0 ||
         serialPeers_.count(path) != 0;
}

std::unique_ptr<SpiPort> SimDeviceRegistry::MakeSpi(const std::string& path) const {
  // The mutex stays held while the factory runs, so a factory must not call back into the
  // registry: std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(mutex_);
  return Make(spi_, path);
}

std::unique_ptr<SampleStreamDevice> SimDeviceRegistry::MakeSampleStream(
    const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Make(sampleStreams_, path);
}

std::unique_ptr<FpgaConfigDevice> SimDeviceRegistry::MakeFpgaConfig(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Make(fpgaConfigs_, path);
}

std::unique_ptr<GpioLines> SimDeviceRegistry::MakeGpioLines(const std::string& root) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Make(gpioLines_, root);
}

std::shared_ptr<SimSerialPeer> SimDeviceRegistry::SerialPeer(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = serialPeers_.find(path);
  // The caller's copy keeps the peer alive even if Detach later drops it from the map.
  return found == serialPeers_.end() ? nullptr : found->second;
}
