// A scoped guard for code that drives the transmitter: however that code is left, the output
// goes to standby unless the code marked its own normal end done.
#pragma once

class StandbyTransmitter {
 public:
  StandbyTransmitter() = default;
  // Without done: the hardware holder's transmitter, if any, goes to standby under the PO lock.
  ~StandbyTransmitter();
  StandbyTransmitter(const StandbyTransmitter&) = delete;
  StandbyTransmitter& operator=(const StandbyTransmitter&) = delete;

  bool done = false;
};
