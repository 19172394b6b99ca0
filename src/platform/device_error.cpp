// Formatting of the seam's device errors.
#include "platform/device_error.h"

#include <cstring>

// Always answers false; a null error is allowed and only skips recording the cause.
bool SetDeviceError(DeviceError* error, int errorNumber, const std::string& what,
                    const std::string& path) {
  if (error != nullptr) {
    error->errorNumber = errorNumber;
    // For example "Can not open input device /dev/uinput: " followed by the errno's text from
    // strerror.
    error->message = what + " " + path + ": " + std::strerror(errorNumber);
  }
  return false;
}
