// The configured field applied to the ground model. The internal switch addresses take-outs
// by switch id 1 and the take-out number, so the ground's electrodes carry those ids.
#include "sim/sim_ground_scenario.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace {

constexpr int kInternalSwitchId = 1;
constexpr double kVoltsPerMillivolt = 1e-3;
constexpr SimElectrodeId kTerminalA{0, 1};
constexpr SimElectrodeId kTerminalB{0, 2};
constexpr SimElectrodeId kTerminalM{0, 3};
constexpr SimElectrodeId kTerminalN{0, 4};

// Entry t - 1 of a list by take-out, its last entry for the take-outs beyond it; 0 for an
// empty list.
double ByTakeOut(const std::vector<double>& values, int takeOut) {
  if (values.empty() || takeOut < 1) return 0;
  const size_t index = static_cast<size_t>(takeOut - 1);
  return index < values.size() ? values[index] : values.back();
}

}  // namespace

bool IsProbeContactCheck(int probeMode) {
  // ElectrodeCheckResistivity, ElectrodeCheckCurrent, LevelCheckCurrent, LevelCheckResistivity.
  return probeMode == 1 || probeMode == 2 || probeMode == 12 || probeMode == 13;
}

double SimGroundScenario::ContactOhmOf(int takeOut) const { return ByTakeOut(contactOhm, takeOut); }

double SimGroundScenario::SelfPotentialMvOf(int takeOut) const {
  return ByTakeOut(selfPotentialMv, takeOut);
}

void SimGroundScenario::ApplyTo(SimGroundModel& ground) const {
  ground.SetResistivity(resistivityOhmM);
  ground.SetPolarisation(chargeability, tauSeconds);
  for (int takeOut = 1; takeOut <= takeOuts; ++takeOut) {
    SimElectrode electrode;
    electrode.x = (takeOut - 1) * spacingM;
    electrode.extraContactOhm =
        noContact.count(takeOut) ? SimGroundModel::kNoContact : ContactOhmOf(takeOut);
    electrode.selfPotentialV = SelfPotentialMvOf(takeOut) * kVoltsPerMillivolt;
    electrode.selfPotentialDriftVPerS = selfPotentialDriftMvPerS * kVoltsPerMillivolt;
    ground.SetElectrode({kInternalSwitchId, takeOut}, electrode);
  }
}

void SimGroundScenario::PlaceProbe(SimGroundModel& ground, int probeMode) const {
  for (SimElectrodeId id : {kTerminalA, kTerminalB, kTerminalM, kTerminalN})
    ground.RemoveElectrode(id);
  if (!borehole || probeMode == 0) return;
  SimElectrode c;
  c.x = borehole->x;
  c.y = borehole->y;
  c.z = borehole->probeDepthM;
  SimElectrode p = c;
  p.z = borehole->probeDepthM - borehole->probeSpacingM;
  ground.SetElectrode(kTerminalA, c);
  if (IsProbeContactCheck(probeMode)) {
    // The electrode checks and the fluid-level check drive current from C to P.
    ground.SetElectrode(kTerminalB, p);
    return;
  }
  SimElectrode remote;
  remote.remote = true;
  ground.SetElectrode(kTerminalM, p);
  ground.SetElectrode(kTerminalB, remote);
  ground.SetElectrode(kTerminalN, remote);
}

std::optional<std::vector<double>> ParseSimNumbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const size_t last = item.find_last_not_of(" \t");
    const std::string trimmed = item.substr(first, last - first + 1);
    // Numbers in the configuration are written with a point, whatever the locale.
    std::istringstream number(trimmed);
    number.imbue(std::locale::classic());
    double value = 0;
    if (!(number >> value) || !number.eof() || !std::isfinite(value)) return std::nullopt;
    numbers.push_back(value);
  }
  return numbers;
}

std::optional<int> SimTakeOutNumber(double value, bool zeroAllowed) {
  // Checked before the conversion: a value outside int's range has no int.
  if (!(value >= (zeroAllowed ? 0 : 1) && value <= kSimMaxTakeOuts) || std::floor(value) != value)
    return std::nullopt;
  return static_cast<int>(value);
}
