// The ground the simulated instrument stands on: a homogeneous half-space of one resistivity
// with electrodes at positions along the survey (or remote), their contact resistances and
// self-potentials, an induced polarisation that is the same everywhere, mains hum and noise.
// Potentials follow from point sources in the half-space (with their images above the surface
// for buried electrodes), so an apparent resistivity computed from any array comes out at the
// true resistivity by construction. Time is in seconds on the
// caller's clock. Not locked: its owner (the sample stream) serialises every access.
// A channel's geometry (its electrodes' self-potentials and the DC potential of every source)
// changes only with the scenario, the connections or a current step, so it is worked out once
// per change and channel, not per sample.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "sim/sim_normal_source.h"

// An electrode by its switch address: switch id and address (switch 0: the fixed terminals,
// addresses 1 A, 2 B, 3 M, 4 N).
struct SimElectrodeId {
  int switchId = 0;
  int address = 0;
  bool operator<(const SimElectrodeId& other) const {
    return switchId != other.switchId ? switchId < other.switchId : address < other.address;
  }
  bool operator==(const SimElectrodeId& other) const {
    return switchId == other.switchId && address == other.address;
  }
  bool operator!=(const SimElectrodeId& other) const { return !(*this == other); }
};

struct SimElectrode {
  double x = 0, y = 0, z = 0;  // metres; z is depth below the surface
  bool remote = false;         // at infinity: adds no potential term
  double extraContactOhm = 0;  // interface resistance; infinity: no contact
  double selfPotentialV = 0;
  double selfPotentialDriftVPerS = 0;
};

// A receiver channel's electrode pair; open when not connected.
struct SimChannelPair {
  bool connected = false;
  SimElectrodeId m, n;
};

class SimGroundModel {
 public:
  static constexpr int kMeasuringChannels = 12;
  static constexpr double kNoContact = std::numeric_limits<double>::infinity();

  explicit SimGroundModel(uint32_t seed = 1);

  // Scenario.
  void SetResistivity(double ohmMetres) {
    rho_ = ohmMetres;
    ++generation_;
  }
  double Resistivity() const { return rho_; }
  // The effective radius of every electrode (default 0.01 m).
  void SetElectrodeRadius(double metres) {
    radius_ = metres;
    ++generation_;
  }
  void SetElectrode(SimElectrodeId id, const SimElectrode& electrode);
  // The electrode leaves the ground: no contact, no potential.
  void RemoveElectrode(SimElectrodeId id) {
    electrodes_.erase(id);
    ++generation_;
  }
  // Chargeability (V/V), time constant (s) and exponent; only exponent 1 (Debye) is modelled.
  void SetPolarisation(double chargeability, double tauSeconds);
  // Hum amplitude (V), mains frequency (Hz) and third-harmonic share.
  void SetHum(double amplitudeV, double mainsHz, double thirdHarmonicShare = 0.2);
  void SetTerminalNoise(double sigmaV) { terminalNoiseV_ = sigmaV; }

  // Physics, independent of time.
  double ContactResistance(SimElectrodeId id) const;  // infinity for no contact or unknown
  // Between the two current electrodes, contact resistances included.
  double LoadResistance(SimElectrodeId a, SimElectrodeId b) const;
  // The same between two sets of electrodes tied together (each side's electrodes in
  // parallel, sharing its current by their contact conductance); infinity when a side is
  // empty or has no contact.
  double LoadResistance(const std::vector<SimElectrodeId>& a,
                        const std::vector<SimElectrodeId>& b) const;
  // DC potential of M against N with amperes flowing into the ground at A and out at B.
  double DcPotential(SimElectrodeId m, SimElectrodeId n, SimElectrodeId a, SimElectrodeId b,
                     double amperes) const;
  double SelfPotential(SimElectrodeId id, double t) const;

  // The transmitter's side: from time t on, amperes flow into the ground at A and out at B (0:
  // none). Times must not go backwards.
  void InjectCurrent(double t, SimElectrodeId a, SimElectrodeId b, double amperes);
  double Current() const { return current_; }
  // The output voltage that drives the present current through the load.
  double TransmitterVolts() const;

  // The receiver's side: which electrodes each measuring channel sees.
  void ConnectChannel(int channel, SimElectrodeId m, SimElectrodeId n);
  void DisconnectChannel(int channel);
  const SimChannelPair& ChannelPair(int channel) const { return channels_[channel]; }
  // Potential of M against N at time t: self-potential and the polarised response to every
  // current step so far. No hum, no noise.
  double Potential(double t, SimElectrodeId m, SimElectrodeId n) const;
  // What a channel's terminals see at t: the potential plus hum and terminal noise (draws
  // from the seeded generator). 0 for an open channel.
  double ChannelTerminalVolts(int channel, double t);
  // The contact resistances of a connected channel's M and N electrodes.
  double ChannelContactM(int channel);
  double ChannelContactN(int channel);

 private:
  struct CurrentStep {
    double t;
    SimElectrodeId a, b;
    double amperes;
  };
  const SimElectrode* Find(SimElectrodeId id) const;
  // The half-space's 1/r between two electrodes, the mean of 1/r and 1/r' to the image
  // above the surface (1/r for two electrodes on the surface); 0 when either is remote or
  // they coincide.
  double InverseDistance(SimElectrodeId p, SimElectrodeId q) const;
  void Forget(double t);
  // A channel's geometry: self-potential of M against N, the settled sources' DC potential,
  // the DC potential of each step of steps_ and the contact resistances; generation 0: never
  // worked out.
  struct ChannelGeometry {
    uint64_t generation = 0;
    double selfPotentialV = 0, selfPotentialDriftVPerS = 0;
    double settledV = 0;
    std::vector<double> stepDcV;
    double contactMOhm = 0, contactNOhm = 0;
  };
  // The channel's geometry as of the present generation.
  const ChannelGeometry& Geometry(int channel);
  // Potential of the channel's pair at t, as Potential computes it.
  double ChannelPotential(int channel, double t);

  double rho_ = 100;
  double radius_ = 0.01;
  double chargeability_ = 0;
  double tau_ = 1;
  double humV_ = 0;
  double mainsHz_ = 50;
  double thirdShare_ = 0.2;
  double terminalNoiseV_ = 0;
  std::map<SimElectrodeId, SimElectrode> electrodes_;
  std::array<SimChannelPair, kMeasuringChannels> channels_{};
  std::array<double, kMeasuringChannels> humPhase_{};
  // Present source: current into a_ out of b_.
  SimElectrodeId a_, b_;
  double current_ = 0;
  // Steps whose polarisation has not yet decayed, and the settled sources by dipole.
  std::vector<CurrentStep> steps_;
  std::map<std::pair<SimElectrodeId, SimElectrodeId>, double> settled_;
  std::mt19937 random_;
  SimNormalSource normal_;
  // Moves on with every change of what the channels' geometry depends on.
  uint64_t generation_ = 1;
  std::array<ChannelGeometry, kMeasuringChannels> geometry_{};
  // The steps' polarisation factors at relaxationT_ (every channel asks for the same instant).
  double relaxationT_ = std::numeric_limits<double>::quiet_NaN();
  uint64_t relaxationGeneration_ = 0;
  std::vector<double> relaxation_;
};
