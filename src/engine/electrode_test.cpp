// The electrode contact test before a run: every electrode of the task's spread that will
// carry current and is not yet known to be good is switched to the transmitter on its own,
// its contact is measured, stored and shown. A stop takes effect between electrodes, and ends
// the set-up's wait for the transmitter's link at once; the external units are released
// however the test ends.
#include <chrono>
#include <cstdio>

#include "core/locks.h"
#include "core/message.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/sequencer.h"
#include "layout/acquisition_settings.h"
#include "layout/channel_assignment.h"
#include "layout/spread.h"
#include "store/electrode_test_rows.h"
#include "store/task.h"

namespace {

// Between two electrodes the Instrument lock stays free until nobody has asked for it for
// this long (message 24 reaches the GUI's handler well within it), but no longer than the
// limit.
constexpr std::chrono::milliseconds kGuiTurn{50};
constexpr std::chrono::milliseconds kGuiTurnLimit{1000};

// The loaded task's spread; the caller holds the Instrument lock.
Spread* LoadedSpread() {
  Instrument* instrument = GetInstrument();
  return instrument ? instrument->GetSpread() : nullptr;
}

// Releases the external units when the test is left, also by an exception.
class ExternalUnitsRelease {
 public:
  explicit ExternalUnitsRelease(SequencerHardware& hardware) : hardware_(hardware) {}
  ~ExternalUnitsRelease() {
    try {
      hardware_.ReleaseExternalUnits();
    } catch (...) {
      // Releasing runs while an error unwinds; the error that ends the test is the one to
      // report.
      std::fprintf(stderr, "*** Electrode test: releasing the external units failed\n");
    }
  }
  ExternalUnitsRelease(const ExternalUnitsRelease&) = delete;
  ExternalUnitsRelease& operator=(const ExternalUnitsRelease&) = delete;

 private:
  SequencerHardware& hardware_;
};

}  // namespace

// ---- Defaults of the test steps: nothing to drive ----

void SequencerHardware::ElectrodeTestBegin(ChannelAssignment&) {}
void SequencerHardware::TestElectrodeContact(ChannelAssignment&, Electrode&) {}
void SequencerHardware::ElectrodeTestEnd(ChannelAssignment&) {}

int Sequencer::ElectrodeTest() {
  SequencerHardware& hw = *hardware_;
  ExternalUnitsRelease release(hw);
  // Whether the units answered shows per electrode, where the test checks them.
  hw.PrepareExternalUnits();
  std::printf("===================== Electrode test start\n");
  RequestTransmitterReset();
  if (assignment_->GetAcqSettings().ElectrodeTest == 0) return 1;

  // The set-up may wait seconds for the transmitter's link (its reset pause): a stop ends that
  // wait as it ends a measure's phase waits, and the test then ends without an electrode.
  bool stopped = false;
  stopCutsPhases_ = true;
  try {
    hw.ElectrodeTestBegin(*assignment_);
  } catch (const RunStopped&) {
    stopped = true;
  } catch (...) {
    stopCutsPhases_ = false;
    throw;
  }
  stopCutsPhases_ = false;
  if (stopped) {
    hw.ElectrodeTestEnd(*assignment_);
    return 1;
  }
  int total = 0;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    if (Spread* spread = LoadedSpread()) {
      for (size_t i = 0; i < spread->GetElectrodeTableSize(); ++i) {
        const Electrode* electrode = spread->GetElectrode(i);
        if (electrode != nullptr && electrode->TakesPartInTest()) ++total;
      }
    }
  }

  int n = 0;
  // The spread is looked up again for every electrode: the GUI may change it in between.
  for (size_t index = 0;; ++index) {
    // The lock is held through each electrode's test, which takes the transmitter's set-up
    // time: the GUI showing the last result (message 24) gets it first, else the electrode
    // table would wait for every next electrode and fall behind the test.
    LetInstrumentLockWaitersIn(kGuiTurn, kGuiTurnLimit);
    InstrumentLocker lock(__FILE__, __LINE__);
    Spread* spread = LoadedSpread();
    if (spread == nullptr || index >= spread->GetElectrodeTableSize()) break;
    Electrode* electrode = spread->GetElectrode(index);
    if (electrode == nullptr || !electrode->TakesPartInTest()) continue;
    ++n;
    PostToUI(new Message(MSG_ELECTRODE_TEST_PROGRESS, n, static_cast<double>(total)));
    TestElectrode(*assignment_, *electrode);
    if (Task* task = GetInstrument()->GetTask()) SaveElectrodeTestResult(*electrode, *task);
    // The 1-based position in the spread's electrode table (0 asks for a refill): the GUI
    // looks the electrode up itself.
    PostToUI(new Message(MSG_ELECTRODES_CHANGED, static_cast<int>(index) + 1));
    if (!running_) break;
  }

  hw.ElectrodeTestEnd(*assignment_);
  return 1;
}

int Sequencer::TestElectrode(ChannelAssignment& assignment, Electrode& electrode) {
  LockedInstrument(__FILE__, __LINE__);
  hardware_->TestElectrodeContact(assignment, electrode);
  return 1;
}
