// Which devices the program drives: the board's own through the Linux provider, or the
// simulated instrument. Chosen once at start-up, before any device opens.
#pragma once

#include <functional>
#include <memory>

#include "platform/device_provider.h"

// The default of the simulator switch: true when the board's FPGA configuration device is
// absent from this machine.
bool SimulatorDefault();

// The simulator switch: the configuration value "/Simulator/Enabled", by default
// SimulatorDefault() (recorded in the configuration when missing).
bool IsSimulatorEnabled();

// The simulator (built by makeSimulator) when useSimulator is set, else the real provider.
std::unique_ptr<DeviceProvider> SelectDeviceProvider(
    bool useSimulator, const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator);

// The same, with the switch read from the configuration (IsSimulatorEnabled); start-up
// installs it (hooks.h).
std::unique_ptr<DeviceProvider> ConfiguredDeviceProvider(
    const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator);
