// The simulated instrument of a GUI test in the test's own process: the simulator's devices
// (its data storage in a temporary folder unless the test names one) and, as the test asks,
// the Instrument and the session the pages reach it through. Everything is undone in reverse
// order when the scope goes: the session, the Instrument, the simulator (the board's devices
// again). Page tests that need no simulator take FakeSession (fake_session.h) instead.
//
//   SimInstrumentOptions options;
//   options.instrument = true;          // CreateInstrument, under the Instrument lock
//   options.engineSession = true;       // the program's own session over it
//   SimInstrumentScope sim(options);    // sim.Sim(): the simulated boards
#pragma once

#include <filesystem>
#include <optional>

#include "app/engine_session.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

struct SimInstrumentOptions {
  // The simulator; an empty storage root is "hda1" in a temporary folder of the scope's own.
  SimOptions sim;
  // Creates the Instrument, and destroys it again.
  bool instrument = false;
  // The session installed over the Instrument: the program's own, or one of the test's (a
  // session that records or overrides answers), which wins when both are set. Neither: the
  // pages get the idle session.
  bool engineSession = false;
  InstrumentSession* session = nullptr;
};

// The simulator with the program's session over it (no Instrument).
inline SimInstrumentOptions WithEngineSession() {
  SimInstrumentOptions options;
  options.engineSession = true;
  return options;
}

class SimInstrumentScope {
 public:
  explicit SimInstrumentScope(const SimInstrumentOptions& options = SimInstrumentOptions());
  ~SimInstrumentScope();
  SimInstrumentScope(const SimInstrumentScope&) = delete;
  SimInstrumentScope& operator=(const SimInstrumentScope&) = delete;

  SimDeviceProvider& Sim() const { return *sim_; }
  const std::filesystem::path& StorageRoot() const { return storageRoot_; }

 private:
  std::optional<TempDir> storageDir_;
  std::filesystem::path storageRoot_;
  SimDeviceProvider* sim_ = nullptr;
  bool instrument_ = false;
  bool session_ = false;
  EngineSession engineSession_;
};
