// The real provider: every device path is the board's own device node.
#pragma once

#include <memory>

#include "platform/device_provider.h"

std::unique_ptr<DeviceProvider> MakeLinuxDeviceProvider();
