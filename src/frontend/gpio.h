// The board's general-purpose lines: RS-485 select, external-I/O enable, the transmitter's
// ready line, the wake-up key and three lines the system never switches. A Gpio works through
// its own handle on the FPGA configuration device; when that cannot be opened every line is
// reached through its named file below the GPIO root instead, without further notice.
#pragma once

#include <memory>
#include <string>

#include "platform/fpga_config_device.h"
#include "platform/gpio_lines.h"

// The named-file routines of the fall-back. A path ("<root>/<name>/value") of this many
// characters or more is refused without touching any file.
constexpr size_t kGpioPathLimit = 128;
// Sets a line to '1' or '0'; 0 on success, -1 on failure.
int GpioSetByName(const char* name, bool on);
// The line's level 1 or 0; -1 when it cannot be read.
int GpioGetByName(const char* name);

class Gpio {
 public:
  // Device commands (one byte argument unless stated).
  static constexpr uint32_t kCmdSelectPin = 0x40046b11;  // pin record: "PA15", zero, level
  static constexpr uint32_t kCmdGetPin = 0x40046b13;     // pin record: "PA15", zero, level
  static constexpr uint32_t kCmdSetRs485Sel = 0x40046b14;
  static constexpr uint32_t kCmdSetExtIoEn = 0x40046b15;
  static constexpr uint32_t kCmdSetWlanReset = 0x40046b17;
  static constexpr uint32_t kCmdSetGprsEn = 0x40046b19;
  static constexpr uint32_t kCmdSetRelayEn = 0x40046b1f;
  static constexpr uint32_t kCmdGetWakeKey = 0x40046b86;

  Gpio() = default;
  ~Gpio() { Close(); }
  Gpio(const Gpio&) = delete;
  Gpio& operator=(const Gpio&) = delete;

  // Opens the device; on failure prints "gpio:*** Error: Can not open device %s ErrNo=%d"
  // (unless quiet) and stays without device. Answers whether it is open.
  bool Open(const char* path, bool quiet = false);
  void Close();
  bool IsOpen() const { return device_ != nullptr; }

  // Each answers the device command's result, or without the device that of the named file.
  int SetRs485Sel(bool on);
  // The byte is inverted on revision 2 boards (through the device only).
  int SetExtIoEn(bool on);
  int SetWlanReset(bool on);
  int SetGprsEn(bool on);
  int SetRelayEn(bool on);
  // True when the transmitter is ready: the pin reads 0 (also when the read failed), or
  // without the device unless the file reads "0".
  bool GetSpi0Int();
  // Whether the wake-up key is down.
  bool IsWakeKeyDown();

 private:
  int SetLine(uint32_t command, const char* name, bool on);

  std::unique_ptr<FpgaConfigDevice> device_;
};
