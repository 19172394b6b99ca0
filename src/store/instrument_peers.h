// The parts of other threads that the instrument and the store call, installed at start-up
// by their owners (the measurement manager, the transmitter). A part left unset does nothing
// (and nothing counts as measuring). The set is replaced and read under its own mutex, so a
// reader always gets a whole copy.
#pragma once

#include <wx/string.h>

struct InstrumentPeers {
  // The measurement manager's measuring flag.
  bool (*isMeasuring)() = nullptr;
  // The measurement manager's task selection and station change; called with the Instrument
  // lock held.
  void (*selectTask)(int taskId) = nullptr;
  void (*setCurrentStation)(int stationId) = nullptr;
  // The transmitter's product text ("product/revision/serial") and software text; called with
  // the PO lock held. Unset, both stay empty.
  void (*transmitterTexts)(wxString* product, wxString* software) = nullptr;
};
void SetInstrumentPeers(const InstrumentPeers& peers);
// A copy of the installed set.
InstrumentPeers GetInstrumentPeers();
