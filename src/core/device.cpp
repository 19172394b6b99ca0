// The device registry: an ordered map from name to device behind a recursive mutex, so a
// description that looks up other devices may run while the dump holds it.
#include "core/device.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

std::recursive_mutex& RegistryMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::map<wxString, Device*>& Registry() {
  static std::map<wxString, Device*> registry;
  return registry;
}

}  // namespace

Device::Device(const wxString& name, Device* parent) : name_(name), parent_(parent) {
  std::lock_guard<std::recursive_mutex> hold(RegistryMutex());
  Registry()[name_] = this;
}

Device::~Device() {
  std::lock_guard<std::recursive_mutex> hold(RegistryMutex());
  Registry().erase(name_);
}

void Device::ClearStatus() { status_ = DEVICE_NOT_TESTED; }

wxString Device::GetDescription() const { return wxString::Format("%s:%s", "Device", name_); }

Device* FindDevice(const wxString& name) {
  std::lock_guard<std::recursive_mutex> hold(RegistryMutex());
  auto found = Registry().find(name);
  return found == Registry().end() ? nullptr : found->second;
}

void DumpDevices() {
  std::printf("DEVICES:\n");
  {
    std::lock_guard<std::recursive_mutex> hold(RegistryMutex());
    for (const auto& entry : Registry())
      std::printf("Device: %s\n",
                  static_cast<const char*>(entry.second->GetDescription().utf8_str()));
  }
  std::printf("DEVICES END");
  std::fflush(stdout);
}
