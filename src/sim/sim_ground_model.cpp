// Half-space physics: a point source I at A raises the potential at P by rho I / (4 pi) times
// (1 / r + 1 / r'), r' the distance from P to A's image above the surface; for electrodes on
// the surface that is rho I / (2 pi r), deep in the ground it tends to the full space's
// rho I / (4 pi r).
// Every change of the current is a step that charges the ground's polarisation: just after a
// step of dI the voltage has moved by (1 - m) of its DC change and relaxes to the full change
// as 1 - m exp(-t/tau). Steps whose relaxation is over fold into settled DC sources, so the
// history stays short.
#include "sim/sim_ground_model.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// After this many time constants exp(-x) is below 1e-13: a step's relaxation is over.
constexpr double kSettledTimeConstants = 30;

}  // namespace

SimGroundModel::SimGroundModel(uint32_t seed) : random_(seed), normal_(0) {
  std::uniform_real_distribution<double> phase(0, 2 * kPi);
  for (double& value : humPhase_) value = phase(random_);
  normal_ = SimNormalSource(random_());
}

void SimGroundModel::SetElectrode(SimElectrodeId id, const SimElectrode& electrode) {
  electrodes_[id] = electrode;
  ++generation_;
}

void SimGroundModel::SetPolarisation(double chargeability, double tauSeconds) {
  chargeability_ = chargeability;
  tau_ = tauSeconds > 0 ? tauSeconds : 1;
  ++generation_;
}

void SimGroundModel::SetHum(double amplitudeV, double mainsHz, double thirdHarmonicShare) {
  humV_ = amplitudeV;
  mainsHz_ = mainsHz;
  thirdShare_ = thirdHarmonicShare;
}

const SimElectrode* SimGroundModel::Find(SimElectrodeId id) const {
  const auto found = electrodes_.find(id);
  return found == electrodes_.end() ? nullptr : &found->second;
}

double SimGroundModel::ContactResistance(SimElectrodeId id) const {
  const SimElectrode* electrode = Find(id);
  if (electrode == nullptr) return kNoContact;
  // The spreading resistance of a hemisphere of the effective radius, plus the interface.
  return rho_ / (2 * kPi * radius_) + electrode->extraContactOhm;
}

double SimGroundModel::InverseDistance(SimElectrodeId p, SimElectrodeId q) const {
  const SimElectrode* first = Find(p);
  const SimElectrode* second = Find(q);
  if (first == nullptr || second == nullptr || first->remote || second->remote) return 0;
  const double dx = first->x - second->x;
  const double dy = first->y - second->y;
  const double r = std::sqrt(dx * dx + dy * dy + (first->z - second->z) * (first->z - second->z));
  if (!(r > 0)) return 0;
  // The surface is an insulator: the source's mirror image above it adds its own term.
  const double image =
      std::sqrt(dx * dx + dy * dy + (first->z + second->z) * (first->z + second->z));
  return (1 / r + 1 / image) / 2;
}

double SimGroundModel::LoadResistance(SimElectrodeId a, SimElectrodeId b) const {
  // Each electrode's own spreading is in its contact resistance; the other electrode's field
  // lowers the drop by rho / (2 pi AB) at each end.
  return ContactResistance(a) + ContactResistance(b) - rho_ * InverseDistance(a, b) / kPi;
}

double SimGroundModel::LoadResistance(const std::vector<SimElectrodeId>& a,
                                      const std::vector<SimElectrodeId>& b) const {
  // The parallel resistance of one side and each electrode's share of the side's current.
  const auto side = [this](const std::vector<SimElectrodeId>& set, std::vector<double>& share) {
    double conductance = 0;
    for (SimElectrodeId id : set) {
      const double r = ContactResistance(id);
      share.push_back(std::isfinite(r) && r > 0 ? 1 / r : 0);
      conductance += share.back();
    }
    for (double& s : share) s = conductance > 0 ? s / conductance : 0;
    return conductance > 0 ? 1 / conductance : kNoContact;
  };
  std::vector<double> shareA, shareB;
  const double ra = side(a, shareA);
  const double rb = side(b, shareB);
  if (!std::isfinite(ra) || !std::isfinite(rb)) return kNoContact;
  // As for two electrodes, the far side's field lowers the drop at each end.
  double mutual = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j)
      mutual += shareA[i] * shareB[j] * InverseDistance(a[i], b[j]);
  }
  return ra + rb - rho_ * mutual / kPi;
}

double SimGroundModel::DcPotential(SimElectrodeId m, SimElectrodeId n, SimElectrodeId a,
                                   SimElectrodeId b, double amperes) const {
  if (amperes == 0) return 0;
  const double geometry =
      InverseDistance(a, m) - InverseDistance(b, m) - InverseDistance(a, n) + InverseDistance(b, n);
  return rho_ * amperes / (2 * kPi) * geometry;
}

double SimGroundModel::SelfPotential(SimElectrodeId id, double t) const {
  const SimElectrode* electrode = Find(id);
  if (electrode == nullptr) return 0;
  return electrode->selfPotentialV + electrode->selfPotentialDriftVPerS * t;
}

void SimGroundModel::InjectCurrent(double t, SimElectrodeId a, SimElectrodeId b, double amperes) {
  if (a == a_ && b == b_ && amperes == current_) return;
  Forget(t);
  // Switching the old source off and the new one on: two steps at the same instant.
  if (current_ != 0) steps_.push_back({t, a_, b_, -current_});
  if (amperes != 0) steps_.push_back({t, a, b, amperes});
  a_ = a;
  b_ = b;
  current_ = amperes;
  ++generation_;
}

double SimGroundModel::TransmitterVolts() const {
  if (current_ == 0) return 0;
  const double load = LoadResistance(a_, b_);
  return std::isfinite(load) ? current_ * load : 0;
}

void SimGroundModel::Forget(double t) {
  std::vector<CurrentStep> live;
  for (const CurrentStep& step : steps_) {
    if (t - step.t > kSettledTimeConstants * tau_) {
      settled_[{step.a, step.b}] += step.amperes;
    } else {
      live.push_back(step);
    }
  }
  steps_.swap(live);
}

void SimGroundModel::ConnectChannel(int channel, SimElectrodeId m, SimElectrodeId n) {
  if (channel < 0 || channel >= kMeasuringChannels) return;
  channels_[channel] = {true, m, n};
  ++generation_;
}

void SimGroundModel::DisconnectChannel(int channel) {
  if (channel >= 0 && channel < kMeasuringChannels) channels_[channel] = SimChannelPair();
  ++generation_;
}

double SimGroundModel::Potential(double t, SimElectrodeId m, SimElectrodeId n) const {
  double volts = SelfPotential(m, t) - SelfPotential(n, t);
  for (const auto& [dipole, amperes] : settled_) {
    volts += DcPotential(m, n, dipole.first, dipole.second, amperes);
  }
  for (const CurrentStep& step : steps_) {
    if (t < step.t) continue;
    const double relaxation = chargeability_ * std::exp(-(t - step.t) / tau_);
    volts += DcPotential(m, n, step.a, step.b, step.amperes) * (1 - relaxation);
  }
  return volts;
}

const SimGroundModel::ChannelGeometry& SimGroundModel::Geometry(int channel) {
  ChannelGeometry& geometry = geometry_[channel];
  if (geometry.generation == generation_) return geometry;
  const SimChannelPair& pair = channels_[channel];
  const SimElectrode* m = Find(pair.m);
  const SimElectrode* n = Find(pair.n);
  geometry.selfPotentialV = (m ? m->selfPotentialV : 0) - (n ? n->selfPotentialV : 0);
  geometry.selfPotentialDriftVPerS =
      (m ? m->selfPotentialDriftVPerS : 0) - (n ? n->selfPotentialDriftVPerS : 0);
  geometry.settledV = 0;
  for (const auto& [dipole, amperes] : settled_) {
    geometry.settledV += DcPotential(pair.m, pair.n, dipole.first, dipole.second, amperes);
  }
  geometry.stepDcV.clear();
  for (const CurrentStep& step : steps_) {
    geometry.stepDcV.push_back(DcPotential(pair.m, pair.n, step.a, step.b, step.amperes));
  }
  geometry.contactMOhm = ContactResistance(pair.m);
  geometry.contactNOhm = ContactResistance(pair.n);
  geometry.generation = generation_;
  return geometry;
}

double SimGroundModel::ChannelPotential(int channel, double t) {
  const ChannelGeometry& geometry = Geometry(channel);
  if (t != relaxationT_ || relaxationGeneration_ != generation_) {
    relaxation_.clear();
    for (const CurrentStep& step : steps_) {
      relaxation_.push_back(t < step.t ? 0 : 1 - chargeability_ * std::exp(-(t - step.t) / tau_));
    }
    relaxationT_ = t;
    relaxationGeneration_ = generation_;
  }
  double volts = geometry.selfPotentialV + geometry.selfPotentialDriftVPerS * t + geometry.settledV;
  for (size_t i = 0; i < relaxation_.size(); ++i) volts += geometry.stepDcV[i] * relaxation_[i];
  return volts;
}

double SimGroundModel::ChannelContactM(int channel) { return Geometry(channel).contactMOhm; }

double SimGroundModel::ChannelContactN(int channel) { return Geometry(channel).contactNOhm; }

double SimGroundModel::ChannelTerminalVolts(int channel, double t) {
  if (channel < 0 || channel >= kMeasuringChannels || !channels_[channel].connected) return 0;
  double volts = ChannelPotential(channel, t);
  if (humV_ != 0) {
    const double angle = 2 * kPi * mainsHz_ * t + humPhase_[channel];
    volts += humV_ * (std::sin(angle) + thirdShare_ * std::sin(3 * angle));
  }
  if (terminalNoiseV_ != 0) volts += terminalNoiseV_ * normal_();
  return volts;
}
