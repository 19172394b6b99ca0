// Serial port on a tty descriptor, configured through termios. Used for the board's UARTs and
// for the simulator's pseudo-terminals alike.
#pragma once

#include <memory>
#include <string>

#include "platform/device_error.h"
#include "platform/serial_port.h"

std::unique_ptr<SerialPort> OpenTermiosSerialPort(const std::string& path, DeviceError* error);
