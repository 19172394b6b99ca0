// The simulated FPGA configuration device and the board's named GPIO lines. It takes the
// loading sequence the FPGA loader drives (configuration pin low then high, status pin up,
// bitstream bytes, done pin up) and the pin commands of the GPIO lines; the same line levels
// are seen through the device and through the named-line files. Unknown commands are refused
// as a driver would (-ENOTTY) and logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fpga_config_device.h"
#include "platform/gpio_lines.h"

class SimDeviceRegistry;

class SimFpgaBoard : public std::enable_shared_from_this<SimFpgaBoard> {
 public:
  // Commands of the configuration device (argument: one byte unless stated).
  static constexpr uint32_t kCmdGetStatusPin = 0x80046b05;
  static constexpr uint32_t kCmdGetDonePin = 0x80046b06;
  static constexpr uint32_t kCmdSetPin7 = 0x40046b07;
  static constexpr uint32_t kCmdSetConfigPin = 0x40046b08;
  static constexpr uint32_t kCmdSetPin9 = 0x40046b09;
  static constexpr uint32_t kCmdSetPin10 = 0x40046b0a;
  static constexpr uint32_t kCmdSelectPin = 0x40046b11;  // pin record: name, zero, level
  static constexpr uint32_t kCmdGetPin = 0x40046b13;     // pin record: name, zero, level
  static constexpr uint32_t kCmdSetRs485Sel = 0x40046b14;
  static constexpr uint32_t kCmdSetExtIoEn = 0x40046b15;
  static constexpr uint32_t kCmdSetWlanReset = 0x40046b17;
  static constexpr uint32_t kCmdSetGprsEn = 0x40046b19;
  static constexpr uint32_t kCmdSetRelayEn = 0x40046b1f;
  static constexpr uint32_t kCmdGetWakeKey = 0x40046b86;

  // Attaches the device at "/dev/fpga_config.0" and the lines at their sysfs root.
  void AttachTo(SimDeviceRegistry& registry);

  std::unique_ptr<FpgaConfigDevice> OpenConfigDevice();
  std::unique_ptr<GpioLines> OpenGpioLines();

  // Device side, also used by the handles.
  int Command(uint32_t command, void* record, size_t recordSize);
  int WriteBitstream(const void* data, size_t size);
  int SetLine(const std::string& name, bool on);
  int GetLine(const std::string& name);

  // Observation and stimulus for tests and other simulated boards.
  bool IsConfigured() const;
  uint64_t LoadedBytes() const;
  int LineLevel(const std::string& name) const;  // -1 for an unknown line
  void SetTransmitterReady(bool ready);
  void SetWakeKeyDown(bool down);

 private:
  mutable std::mutex mutex_;
  bool configPinHigh_ = true;
  bool receiving_ = false;  // the configuration pin went low, then high: bytes are taken
  uint64_t loadedBytes_ = 0;
  bool transmitterReady_ = true;
  bool wakeKeyDown_ = false;
  std::map<uint32_t, uint8_t> pinLevels_;
  std::map<std::string, uint8_t> lines_{
      {"rs485_sel", 0}, {"ext_io_en", 0}, {"wlan_reset", 0}, {"gprs_en", 0}, {"relay_en", 0}};
};
