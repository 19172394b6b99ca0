// The FPGA configuration device node, commands by ioctl and the bitstream by write.
#pragma once

#include <memory>
#include <string>

#include "platform/device_error.h"
#include "platform/fpga_config_device.h"

std::unique_ptr<FpgaConfigDevice> OpenLinuxFpgaConfig(const std::string& path, DeviceError* error);
