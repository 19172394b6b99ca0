// The receiver's input networks as the converter sees them. A range converts back with
// value = code x full scale / 2^23, full scale = 5 V / attenuation / gain, so the pins carry
// the terminal quantity times the attenuation (and the external errors, which a calibration
// removes).
#include "sim/sim_analog_front_end.h"

#include <random>

namespace {

constexpr int kIoRegister = 4;
constexpr int kMuxRegister = 1;

// Measuring channels' input network (ohms); a switch's term counts only when it is on.
constexpr double kS1Ohm = 47000;
constexpr double kS2Ohm = 4.7e6;
constexpr double kS4Ohm = 100;
constexpr double kLeakOhm = 12e12;
constexpr double kS3SeriesOhm = 200000;
constexpr double kSeriesOhm = 19e6;
constexpr int kS1 = 1, kS2 = 2, kS3 = 4, kS4 = 8;

// Board inputs of fixed voltage.
constexpr double kSupplyV = 5.0;
constexpr double kMidSupplyV = 2.5;
constexpr double kReference4096V = 4.096;
constexpr double kReference125V = 1.25;
constexpr double kReference1025V = 1.025;

// Current sense: volts per ampere of the direct and the x100 inputs.
constexpr double kSenseVPerA = 0.1;
constexpr double kSenseX100VPerA = 10.0;

// External errors: relative gain of the networks and offsets at the terminals.
constexpr double kMaxGainError = 0.005;
constexpr double kMaxMeasuringOffsetV = 50e-6;
constexpr double kMaxVoltageMonitorOffsetV = 20e-3;
constexpr double kMaxCurrentMonitorOffsetA = 5e-3;

double VoltageMonitorAttenuation(int dio) {
  if (dio & kS4) return 0.001;
  if (dio & kS3) return 0.01;
  return 0.1;
}

}  // namespace

SimAnalogFrontEnd::SimAnalogFrontEnd(uint32_t seed) : seed_(seed) {}

void SimAnalogFrontEnd::SetElectrodes(int channel, double voltsMN, double contactMOhm,
                                      double contactNOhm) {
  if (channel < 0 || channel >= kMeasuringChannels) return;
  electrodes_[channel] = {true, voltsMN, contactMOhm, contactNOhm};
}

void SimAnalogFrontEnd::DisconnectElectrodes(int channel) {
  if (channel >= 0 && channel < kMeasuringChannels) electrodes_[channel] = Electrodes();
}

void SimAnalogFrontEnd::SetTransmitterOutput(double volts, double amperes) {
  transmitterVolts_ = volts;
  transmitterAmperes_ = amperes;
}

double SimAnalogFrontEnd::MeasuringAttenuation(int dio) {
  const double g1 = ((dio & kS1) ? 1 / kS1Ohm : 0) + ((dio & kS2) ? 1 / kS2Ohm : 0) + 1 / kLeakOhm;
  const double g2 =
      ((dio & kS1) ? 1 / kS1Ohm : 0) + ((dio & kS4) ? 1 / kS4Ohm : 0) + 1 / kS2Ohm + 1 / kLeakOhm;
  const double r12 = 1 / g1 + 1 / g2;
  return r12 / (((dio & kS3) ? kS3SeriesOhm : kSeriesOhm) + r12);
}

double SimAnalogFrontEnd::MeasuringImpedance(int dio) {
  const double g1 = ((dio & kS1) ? 1 / kS1Ohm : 0) + ((dio & kS2) ? 1 / kS2Ohm : 0) + 1 / kLeakOhm;
  const double g2 =
      ((dio & kS1) ? 1 / kS1Ohm : 0) + ((dio & kS4) ? 1 / kS4Ohm : 0) + 1 / kS2Ohm + 1 / kLeakOhm;
  return ((dio & kS3) ? kS3SeriesOhm : kSeriesOhm) + 1 / g1 + 1 / g2;
}

SimAnalogFrontEnd::Error SimAnalogFrontEnd::ErrorOf(int channel, int dio, int mux) {
  if (!externalErrors_) return Error();
  // The current monitor's networks differ by their inputs, the others by their switches.
  const auto key = channel == kCurrentMonitor ? std::make_tuple(channel, 0, mux)
                                              : std::make_tuple(channel, dio, 0);
  const auto found = errors_.find(key);
  if (found != errors_.end()) return found->second;
  std::seed_seq sequence{seed_, static_cast<uint32_t>(channel), static_cast<uint32_t>(dio),
                         static_cast<uint32_t>(mux)};
  std::mt19937 generator(sequence);
  const double maxOffset = channel == kVoltageMonitor   ? kMaxVoltageMonitorOffsetV
                           : channel == kCurrentMonitor ? kMaxCurrentMonitorOffsetA
                                                        : kMaxMeasuringOffsetV;
  std::uniform_real_distribution<double> gain(-kMaxGainError, kMaxGainError);
  std::uniform_real_distribution<double> offset(-maxOffset, maxOffset);
  Error error;
  error.gain = gain(generator);
  error.offset = offset(generator);
  errors_[key] = error;
  return error;
}

void SimAnalogFrontEnd::Drive(int channel, SimAds1256& converter,
                              SimAds1256::Clock::time_point now) {
  // Outputs set as inputs read low: their switches are open.
  const int dio = converter.ReadRegister(kIoRegister, now) & 0x0F;
  const int mux = converter.ReadRegister(kMuxRegister, now);
  const Error error = ErrorOf(channel, dio, mux);
  for (int input = 0; input < SimAds1256::kInputCount; ++input) {
    converter.SetInputVoltage(input, 0.0);
  }
  converter.SetInputVoltage(6, kSupplyV);

  if (channel < kMeasuringChannels) {
    const Electrodes& electrodes = electrodes_[channel];
    double terminal = 0;  // floating inputs: noise only, and this simulator has none
    if (electrodes.connected) {
      const double impedance = MeasuringImpedance(dio);
      terminal = electrodes.voltsMN * impedance /
                 (impedance + electrodes.contactMOhm + electrodes.contactNOhm);
    }
    converter.SetInputVoltage(
        0, (terminal * (1 + error.gain) + error.offset) * MeasuringAttenuation(dio));
    converter.SetInputVoltage(8, kMidSupplyV);
    return;
  }

  if (channel == kVoltageMonitor) {
    // On version-1 boards D0 and D1 connect the references in place of the output voltage.
    double source = transmitterVolts_;
    if (boardVersion_ == 1 && (dio & 1)) source = kReference4096V;
    if (boardVersion_ == 1 && (dio & 2)) source = kReference125V;
    converter.SetInputVoltage(
        0, (source * (1 + error.gain) + error.offset) * VoltageMonitorAttenuation(dio));
    converter.SetInputVoltage(2, kReference4096V);
    converter.SetInputVoltage(3, kReference125V);
    return;
  }

  // Current monitor: D3 replaces the sensed current by the reference current.
  const double sensed = (dio & kS4) ? referenceCurrentA_ : transmitterAmperes_;
  const double amperes = sensed * (1 + error.gain) + error.offset;
  if (boardVersion_ == 1) {
    // Both sense lines against the common reference node.
    converter.SetInputVoltage(1, kMidSupplyV);
    converter.SetInputVoltage(3, kMidSupplyV);
    converter.SetInputVoltage(2, kMidSupplyV);
    converter.SetInputVoltage(0, kMidSupplyV + kSenseVPerA * amperes);
    return;
  }
  converter.SetInputVoltage(0, kSenseVPerA * amperes);
  converter.SetInputVoltage(2, kSenseX100VPerA * amperes);
  converter.SetInputVoltage(4, kReference4096V);
  converter.SetInputVoltage(5, kReference1025V);
}
