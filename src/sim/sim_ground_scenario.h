// The simulated field as the configuration describes it: a homogeneous ground of one
// resistivity with a Debye polarisation, the take-outs of the internal switch on a line at one
// spacing, their contact resistances and self potentials and the electrodes without contact.
// Applied to the ground model once, when the simulated instrument is built.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_ground_model.h"

// The internal switch's take-outs: four relay boards of sixteen.
constexpr int kSimMaxTakeOuts = 64;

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

  // The interface resistance the scenario gives take-out t.
  double ContactOhmOf(int takeOut) const;
  // The self potential the scenario gives take-out t, in millivolts.
  double SelfPotentialMvOf(int takeOut) const;
  // Sets resistivity, polarisation and every take-out of the scenario in the ground.
  void ApplyTo(SimGroundModel& ground) const;
};

// Numbers of a comma-separated list; blanks around items are ignored and an item that is not
// a number ends the list.
std::vector<double> ParseSimNumberList(const std::string& text);
// A take-out number: a whole number from 1 to kSimMaxTakeOuts (with 0 when zeroAllowed, as
// a count); none for anything else.
std::optional<int> SimTakeOutNumber(double value, bool zeroAllowed = false);
// The take-out numbers of a comma-separated list; items that are no take-out are left out.
std::set<int> ParseSimTakeOutList(const std::string& text);
