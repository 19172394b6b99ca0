// What reaches the converter pins of each receiver channel. The measuring channels see the
// M-N voltage of their electrodes through the input network the converter's digital outputs
// switch (S1 to S4 on D0 to D3), loaded by the electrodes' contact resistances; the monitors
// see the transmitter's output voltage and current through their dividers and sense inputs.
// Each (channel, network setting) carries its own seeded gain and offset error, which the
// range calibration is there to find. Not locked: the A/D bus serialises every access.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <tuple>

#include "sim/sim_ads1256.h"

class SimAnalogFrontEnd {
 public:
  static constexpr int kChannelCount = 14;
  static constexpr int kMeasuringChannels = 12;
  static constexpr int kVoltageMonitor = 12;
  static constexpr int kCurrentMonitor = 13;
  static constexpr double kDefaultReferenceCurrentA = 0.100;

  explicit SimAnalogFrontEnd(uint32_t seed);

  // Electrodes connected to a measuring channel: the M-N voltage and both contact resistances.
  void SetElectrodes(int channel, double voltsMN, double contactMOhm, double contactNOhm);
  // The channel's inputs float: only noise reaches it.
  void DisconnectElectrodes(int channel);
  // The transmitter's output, signed by its polarity.
  void SetTransmitterOutput(double volts, double amperes);
  void SetReferenceCurrent(double amperes) { referenceCurrentA_ = amperes; }
  // The connection board's version (1 or 2): the monitors' wiring.
  void SetConnectionBoardVersion(int version) { boardVersion_ = version; }
  void SetExternalErrors(bool on) { externalErrors_ = on; }

  // Sets the converter's pin voltages for its present output pins and multiplexer.
  void Drive(int channel, SimAds1256& converter, SimAds1256::Clock::time_point now);

  // The error of the network a channel uses with these outputs and this multiplexer:
  // relative gain and offset (volts or amperes at the terminals).
  struct Error {
    double gain = 0;
    double offset = 0;
  };
  Error ErrorOf(int channel, int dio, int mux);
  // Attenuation of a measuring channel's network and its input impedance for the outputs.
  static double MeasuringAttenuation(int dio);
  static double MeasuringImpedance(int dio);

 private:
  struct Electrodes {
    bool connected = false;
    double voltsMN = 0;
    double contactMOhm = 0;
    double contactNOhm = 0;
  };

  uint32_t seed_;
  std::array<Electrodes, kMeasuringChannels> electrodes_{};
  double transmitterVolts_ = 0;
  double transmitterAmperes_ = 0;
  double referenceCurrentA_ = kDefaultReferenceCurrentA;
  int boardVersion_ = 2;
  bool externalErrors_ = true;
  std::map<std::tuple<int, int, int>, Error> errors_;
};
