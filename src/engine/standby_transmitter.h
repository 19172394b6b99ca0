// A scoped guard for code that drives the transmitter: however that code is left, the output
// goes to standby unless the code marked its own normal end done.
#pragma once

#include <functional>

class StandbyTransmitter {
 public:
  // Without a standby operation the hardware holder's transmitter, if any, is put into
  // standby; with one, that operation runs instead. Either runs under the PO lock.
  explicit StandbyTransmitter(std::function<void()> standby = nullptr)
      : standby_(std::move(standby)) {}
  ~StandbyTransmitter();
  StandbyTransmitter(const StandbyTransmitter&) = delete;
  StandbyTransmitter& operator=(const StandbyTransmitter&) = delete;

  bool done = false;

 private:
  std::function<void()> standby_;
};
