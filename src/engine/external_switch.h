// The measuring side's use of the external-unit bus: detecting the units the current task's
// spread needs before a run or an electrode test, and disconnecting everything after it.
// Each function takes the locks it needs itself (the Instrument lock before the PO lock,
// never both at once).
#pragma once

// Detects the external units of the current task's spread (selectors first, else the probe),
// up to three tries; *ready tells whether they answer and *used (when given) whether the
// spread names any. A SwitchError for missing units leaves the function (with no lock held)
// for the caller to handle.
void PrepareExternalSwitch(bool* ready, bool* used = nullptr);
inline bool IsExternalSwitchReady(bool ready) { return ready; }
// Disconnects every external unit when there is a bus.
void ReleaseExternalSwitch();
