// The simulated housekeeping sensor converter (a four-channel 12-bit A/D converter with a
// 3.3 V reference) on "/dev/spidev0.8": external supply and battery through 1:11 dividers,
// a light sensor and a temperature sensor. Each conversion is one three-byte message; a
// message without the start bit, in differential mode or of another length is recorded as a
// violation and answered with ones.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_spi_bus.h"

class SimDeviceRegistry;

constexpr const char* kSimSensorAdcDevicePath = "/dev/spidev0.8";

class SimSensorAdc : public SimSpiDevice, public std::enable_shared_from_this<SimSensorAdc> {
 public:
  static constexpr double kReferenceV = 3.3;
  static constexpr int kFullScale = 4096;

  void AttachTo(SimDeviceRegistry& registry);
  SimSpiBus& Bus() { return *bus_; }

  std::vector<uint8_t> OnSpiMessage(const SimSpiMessage& message) override;

  void SetExternalSupplyV(double volts);
  void SetBatteryV(double volts);
  void SetLightPercent(double percent);
  void SetTemperatureC(double celsius);
  // The code a channel converts to now.
  int Code(int channel) const;
  std::vector<std::string> Violations() const;

 private:
  double ChannelVolts(int channel) const;  // with mutex_ held

  mutable std::mutex mutex_;
  std::shared_ptr<SimSpiBus> bus_;
  double externalSupplyV_ = 0;
  double batteryV_ = 12.6;
  double lightPercent_ = 50;
  double temperatureC_ = 25;
  std::vector<std::string> violations_;
};
