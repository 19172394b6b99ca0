// The simulated instrument of a GUI test (see sim_instrument_scope.h).
#include "gui/sim_instrument_scope.h"

#include <memory>
#include <utility>

#include "core/locks.h"
#include "engine/instrument.h"
#include "gui/framework/instrument_session.h"
#include "platform/device_provider.h"
#include "platform/linux/linux_device_provider.h"

SimInstrumentScope::SimInstrumentScope(const SimInstrumentOptions& options) {
  SimOptions sim = options.sim;
  // An empty root gets a fresh TempDir held in storageDir_, so the folder lives exactly as long as
  // the scope; a root named by the test is used as given and no folder is made.
  if (sim.storageRoot.empty()) sim.storageRoot = storageDir_.emplace().path() / "hda1";
  storageRoot_ = sim.storageRoot;
  auto provider = std::make_unique<SimDeviceProvider>(sim);
  sim_ = provider.get();
  InstallDeviceProvider(std::move(provider));
  if (options.instrument) {
    InstrumentLocker lock(__FILE__, __LINE__);
    CreateInstrument();
    instrument_ = true;
  }
  if (options.session != nullptr || options.engineSession) {
    InstallInstrumentSession(options.session != nullptr ? options.session : &engineSession_);
    session_ = true;
  }
}

// Undoes the constructor's steps in reverse: the session first, then the Instrument under the same
// lock it was created under, then the Linux device provider in place of the simulator.
SimInstrumentScope::~SimInstrumentScope() {
  if (session_) InstallInstrumentSession(nullptr);
  if (instrument_) {
    InstrumentLocker lock(__FILE__, __LINE__);
    DestroyInstrument();
  }
  InstallDeviceProvider(MakeLinuxDeviceProvider());
}
