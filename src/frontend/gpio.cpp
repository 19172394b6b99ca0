// GPIO lines through the FPGA configuration device or, without it, the named files. The
// transmitter's ready line is active low on the device pin and active high in its file; the
// wake-up key reads 1 on the device and "0" in its file while it is down.
#include "frontend/gpio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/instrument_identity.h"
#include "platform/device_provider.h"

namespace {

constexpr const char* kReadyPinName = "PA15";
constexpr size_t kPinRecordBytes = 6;
constexpr size_t kPinLevelOffset = 5;
// The board revision whose external-I/O enable line is active low.
constexpr int kInvertedExtIoRevision = 2;

struct PinRecord {
  uint8_t bytes[kPinRecordBytes];
  void Fill() {
    std::memset(bytes, 0, sizeof(bytes));
    std::memcpy(bytes, kReadyPinName, std::strlen(kReadyPinName) + 1);
  }
};

std::unique_ptr<GpioLines> OpenLines() {
  if (!HasDeviceProvider()) return nullptr;
  return GetDeviceProvider().OpenGpioLines(kGpioSysfsRoot);
}

// The value file of a line, when its path stays below the limit.
bool LinePathFits(const char* name) {
  return name != nullptr &&
         std::strlen(kGpioSysfsRoot) + 1 + std::strlen(name) + std::strlen("/value") <
             kGpioPathLimit;
}

}  // namespace

int GpioSetByName(const char* name, bool on) {
  if (!LinePathFits(name)) return -1;
  std::unique_ptr<GpioLines> lines = OpenLines();
  if (!lines) return -1;
  const int result = lines->Set(name, on);
  if (result < 0) std::printf("sysfs: Can not open %s/%s/value\n", kGpioSysfsRoot, name);
  return result < 0 ? -1 : 0;
}

int GpioGetByName(const char* name) {
  if (!LinePathFits(name)) return -1;
  std::unique_ptr<GpioLines> lines = OpenLines();
  if (!lines) return -1;
  const int result = lines->Get(name);
  if (result < 0) std::printf("sysfs: Can not open %s/%s/value\n", kGpioSysfsRoot, name);
  return result < 0 ? -1 : result;
}

bool Gpio::Open(const char* path, bool quiet) {
  Close();
  DeviceError error;
  if (HasDeviceProvider()) {
    device_ = GetDeviceProvider().OpenFpgaConfig(path, &error);
  } else {
    error.errorNumber = ENODEV;
  }
  if (!device_ && !quiet) {
    std::printf("gpio:*** Error: Can not open device %s ErrNo=%d\n", path, error.errorNumber);
    std::fflush(stdout);
  }
  return device_ != nullptr;
}

void Gpio::Close() { device_.reset(); }

int Gpio::SetLine(uint32_t command, const char* name, bool on) {
  if (!device_) return GpioSetByName(name, on);
  uint8_t level = on ? 1 : 0;
  return device_->Command(command, &level, sizeof(level));
}

int Gpio::SetRs485Sel(bool on) { return SetLine(kCmdSetRs485Sel, "rs485_sel", on); }

int Gpio::SetExtIoEn(bool on) {
  if (!device_) return GpioSetByName("ext_io_en", on);
  const bool level = (GetBoardValue() == kInvertedExtIoRevision) ? !on : on;
  return SetLine(kCmdSetExtIoEn, "ext_io_en", level);
}

int Gpio::SetWlanReset(bool on) { return SetLine(kCmdSetWlanReset, "wlan_reset", on); }
int Gpio::SetGprsEn(bool on) { return SetLine(kCmdSetGprsEn, "gprs_en", on); }
int Gpio::SetRelayEn(bool on) { return SetLine(kCmdSetRelayEn, "relay_en", on); }

bool Gpio::GetSpi0Int() {
  if (!device_) return GpioGetByName("spi0_int") != 0;
  PinRecord record;
  record.Fill();
  device_->Command(kCmdSelectPin, record.bytes, sizeof(record.bytes));
  record.Fill();
  const int result = device_->Command(kCmdGetPin, record.bytes, sizeof(record.bytes));
  if (result != 0) std::printf("ioctl GET_PIN %d\n", result);
  return record.bytes[kPinLevelOffset] == 0;
}

bool Gpio::IsWakeKeyDown() {
  if (!device_) return GpioGetByName("cpu_wkup_3v3") == 0;
  uint8_t level = 0;
  const int result = device_->Command(kCmdGetWakeKey, &level, sizeof(level));
  return result >= 0 && level != 0;
}
