// The seam between the internal relay switch and the external switching hardware (the
// electrode selectors or the borehole probe on the external-unit bus): the switch holds one
// ExternalSwitch, or none, and calls it with the PO lock held. Nothing here blocks beyond the
// units' own time-outs, and unit failures surface only through CheckReady.
#pragma once

#include <vector>

#include "layout/switch_address.h"

// What the internal relay switch asks of the external switching hardware. The switch holds
// one (the external-unit bus, or none) and calls it with the PO lock held.
class ExternalSwitch {
 public:
  virtual ~ExternalSwitch() = default;
  // True, or throws SwitchError when a unit operation failed since the last check.
  virtual bool CheckReady() = 0;
  // The electrode test's connection of one electrode (mode 0: the tested electrode on C1).
  virtual void Connect(int mode, const ExternalUnitConfig& electrode) = 0;
  virtual void PrepareElectrodeTest() = 0;
  virtual void Release() = 0;
  // The external part of one measure's switching.
  virtual void ApplySelection(std::vector<ExternalUnitConfig> records) = 0;
  virtual bool SetSondMode(int mode) = 0;
};
