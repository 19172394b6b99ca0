// The sensor converter's answer to a conversion request {start, single-ended, D2; D1 D0 in
// bits 7-6; 0}: a don't-care byte, then the null bit and the 12-bit code. The undefined top
// bits of the middle byte come back set, as a floating line would give them.
#include "sim/sim_sensor_adc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/sim_device_registry.h"

namespace {

constexpr uint8_t kBusMode = 0;
constexpr uint32_t kBusSpeedHz = 500000;
constexpr size_t kMessageBytes = 3;
constexpr uint8_t kStartBit = 0x04;
constexpr uint8_t kSingleEnded = 0x02;
constexpr uint8_t kUndefinedHighBits = 0xE0;
// The external inputs reach the converter through 1:11 dividers; the temperature sensor
// gives 0.395 V at 0 °C and 6.2 mV per degree.
constexpr double kDividerRatio = 11;
constexpr double kTemperatureOffsetV = 0.395;
constexpr double kTemperatureSlopeVPerC = 0.0062;

}  // namespace

void SimSensorAdc::AttachTo(SimDeviceRegistry& registry) {
  if (!bus_) {
    bus_ = std::make_shared<SimSpiBus>(std::weak_ptr<SimSpiDevice>(shared_from_this()), kBusMode,
                                       kBusSpeedHz);
  }
  bus_->AttachTo(registry, kSimSensorAdcDevicePath);
}

double SimSensorAdc::ChannelVolts(int channel) const {
  switch (channel) {
    case 0:
      return externalSupplyV_ / kDividerRatio;
    case 1:
      return batteryV_ / kDividerRatio;
    case 2:
      return lightPercent_ * kReferenceV / 100;
    default:
      return kTemperatureOffsetV + kTemperatureSlopeVPerC * temperatureC_;
  }
}

int SimSensorAdc::Code(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const double code = std::round(ChannelVolts(channel) / kReferenceV * kFullScale);
  return static_cast<int>(std::clamp(code, 0.0, static_cast<double>(kFullScale - 1)));
}

std::vector<uint8_t> SimSensorAdc::OnSpiMessage(const SimSpiMessage& message) {
  std::vector<uint8_t> rx(message.tx.size(), 0xFF);
  if (message.tx.size() != kMessageBytes || !(message.tx[0] & kStartBit) ||
      !(message.tx[0] & kSingleEnded)) {
    std::lock_guard<std::mutex> lock(mutex_);
    char text[96];
    std::snprintf(text, sizeof(text), "sensor converter message of %zu bytes, first 0x%02x",
                  message.tx.size(), message.tx.empty() ? 0u : message.tx[0]);
    violations_.push_back(text);
    std::fprintf(stderr, "SIM: %s\n", text);
    return rx;
  }
  const int channel = message.tx[1] >> 6;
  const int code = Code(channel);
  rx[1] = static_cast<uint8_t>(kUndefinedHighBits | ((code >> 8) & 0x0F));
  rx[2] = static_cast<uint8_t>(code & 0xFF);
  return rx;
}

void SimSensorAdc::SetExternalSupplyV(double volts) {
  std::lock_guard<std::mutex> lock(mutex_);
  externalSupplyV_ = volts;
}

void SimSensorAdc::SetBatteryV(double volts) {
  std::lock_guard<std::mutex> lock(mutex_);
  batteryV_ = volts;
}

void SimSensorAdc::SetLightPercent(double percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  lightPercent_ = percent;
}

void SimSensorAdc::SetTemperatureC(double celsius) {
  std::lock_guard<std::mutex> lock(mutex_);
  temperatureC_ = celsius;
}

std::vector<std::string> SimSensorAdc::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}
