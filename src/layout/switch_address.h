// The switch-address record that says under which switch and address the switching hardware
// reaches an electrode, or which relay a relay list switches. A plain value type.
#pragma once

// Switch ids of the record.
enum SwitchId : int {
  SWITCH_ID_TERMINALS = 0,  // the instrument's own terminals, addresses 1-4 (A, B, M, N)
  SWITCH_ID_INTERNAL = 1,   // the internal relay switch
  SWITCH_ID_EXTERNAL = 2,   // the external electrode selectors on the serial bus
  SWITCH_ID_PROBE = 3,      // the borehole probe
};

struct ExternalUnitConfig {
  int switchId = SWITCH_ID_INTERNAL;
  int address = -1;     // the electrode's number on that switch; above 0 when set
  int busRow = -1;      // the line the electrode is connected to, 0-9; -1 none
  int addressType = 0;  // 0 standard; named by the relay switch
  int value = 0;        // board or probe mode for address type 9
  bool state = true;    // the relay or connection is wanted on

  // Address above 0 and switch id not negative; with `busRowRequired` also a bus row.
  bool IsValid(bool busRowRequired = false) const;
};
