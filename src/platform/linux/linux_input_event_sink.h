// The keypad as a uinput device.
#pragma once

#include <memory>
#include <string>

#include "platform/device_error.h"
#include "platform/input_event_sink.h"

std::unique_ptr<InputEventSink> OpenLinuxInputSink(const std::string& path, DeviceError* error);

// The device set-up requests go through this call (the system's ioctl on the board); the
// answer is the ioctl's result, negative with errno set on failure.
using InputDeviceIoctl = int (*)(int fd, unsigned long request, unsigned long argument);
// A sink on an already open descriptor, which it then owns.
std::unique_ptr<InputEventSink> MakeLinuxInputSink(int fd, InputDeviceIoctl ioctlCall);
