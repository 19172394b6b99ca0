// General-purpose lines by name, as the board's system files offer them when the FPGA
// configuration device is not open ("<root>/<name>/value" holding "0" or "1").
#pragma once

#include <string>

// The directory of the board's named lines.
constexpr const char* kGpioSysfsRoot = "/sys/devices/platform/quorvane-gpio";

class GpioLines {
 public:
  virtual ~GpioLines() = default;
  // Answers 0 on success, -1 when the line cannot be written.
  virtual int Set(const std::string& name, bool on) = 0;
  // Answers 1 or 0 for the line's level, -1 when it cannot be read.
  virtual int Get(const std::string& name) = 0;
};
