// SPI master port on a spidev node: the kernel's SPI_IOC_* requests on an open descriptor.
#pragma once

#include <memory>
#include <string>

#include "platform/device_error.h"
#include "platform/spi_port.h"

std::unique_ptr<SpiPort> OpenLinuxSpiPort(const std::string& path, DeviceError* error);
