// How the platform seam reports failures: operations answer a count or zero on success and a
// negative errno on failure; opening a device fills a DeviceError with the errno and a line
// that names the path, so a missing device is reported, never a crash.
#pragma once

#include <string>

struct DeviceError {
  int errorNumber = 0;  // errno of the failed call, 0 when none
  std::string message;  // one line naming the device and the cause

  bool IsSet() const { return errorNumber != 0 || !message.empty(); }
};

// Fills error with errno and "<what> <path>: <strerror>" and returns nullptr-friendly false.
bool SetDeviceError(DeviceError* error, int errorNumber, const std::string& what,
                    const std::string& path);
