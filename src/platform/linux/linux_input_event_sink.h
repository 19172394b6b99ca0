// The keypad as a uinput device.
#pragma once

#include <memory>
#include <string>

#include "platform/device_error.h"
#include "platform/input_event_sink.h"

std::unique_ptr<InputEventSink> OpenLinuxInputSink(const std::string& path, DeviceError* error);
