// The simulated field as the configuration describes it: a homogeneous ground of one
// resistivity with a Debye polarisation, the take-outs of the internal switch on a line at one
// spacing, their contact resistances and self potentials and the electrodes without contact,
// and optionally a borehole with the probe in it. Applied to the ground model when the
// simulated instrument is built; the probe's electrodes whenever the probe changes its mode.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_ground_model.h"

// The internal switch's take-outs: four relay boards of sixteen.
constexpr int kSimMaxTakeOuts = 64;

// A borehole with the borehole probe in it. The probe's cable is on the instrument's own
// terminals, and the probe's current electrode C and potential electrode P stand in the
// borehole's fluid, P the spacing above C. In the contact checks (modes 1, 2, 12 and 13) the
// probe puts C on terminal A and P on terminal B; in the other modes but 0 C on A and P on M,
// with the cable's return electrode (B) and reference (N) remote; in mode 0 it disconnects
// them all.
struct SimBorehole {
  double x = 0, y = 0;  // the borehole on the survey plane, metres
  double probeDepthM = 50;
  double probeSpacingM = 0.5;  // C to P: a normal probe's AM
};

struct SimGroundScenario {
  double resistivityOhmM = 100;
  // Chargeability (V/V) and Debye time constant of the polarisation; 0: none.
  double chargeability = 0;
  double tauSeconds = 1;
  // Take-outs 1 to takeOuts of the internal switch; take-out t lies at x = (t - 1) * spacingM.
  int takeOuts = 64;
  double spacingM = 1;
  // Interface resistance of take-out t (from 1): entry t - 1, the last entry for the rest;
  // empty: none.
  std::vector<double> contactOhm;
  // Take-outs without any contact.
  std::set<int> noContact;
  // Self potential of take-out t (from 1) in millivolts: entry t - 1, the last entry for the
  // rest; empty: none. Every take-out drifts alike, on the simulated stream's clock.
  std::vector<double> selfPotentialMv;
  double selfPotentialDriftMvPerS = 0;
  // None: the external units' line carries electrode selectors instead of the probe.
  std::optional<SimBorehole> borehole;

  // The interface resistance the scenario gives take-out t.
  double ContactOhmOf(int takeOut) const;
  // The self potential the scenario gives take-out t, in millivolts.
  double SelfPotentialMvOf(int takeOut) const;
  // Sets resistivity, polarisation and every take-out of the scenario in the ground.
  void ApplyTo(SimGroundModel& ground) const;
  // The probe's electrodes on the own terminals for the probe's mode (none without a
  // borehole or in mode 0).
  void PlaceProbe(SimGroundModel& ground, int probeMode) const;
};

// The probe modes that test the contact between C and P.
bool IsProbeContactCheck(int probeMode);

// Every number of a comma-separated list, blank items skipped; none when an item is not a
// finite number.
std::optional<std::vector<double>> ParseSimNumbers(const std::string& text);
// A take-out number: a whole number from 1 to kSimMaxTakeOuts (with 0 when zeroAllowed, as
// a count); none for anything else.
std::optional<int> SimTakeOutNumber(double value, bool zeroAllowed = false);
