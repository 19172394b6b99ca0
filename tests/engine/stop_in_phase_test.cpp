// Test label: threads
// A stop that comes while a phase's hardware waits (the transmitter's link after a reset) or
// while a phase without a wait of its own prepares ends the measure before any further phase
// of its plan: only the phases that switch the current off and end the measure follow, the
// group stays unmarked and the run ends.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/measure_double.h"
#include "support/instant_phases.h"

namespace {

using namespace measure_double;

TEST(StopWithinAPhase, EndsTheMeasureWithTheEndingPhasesOnly) {
  struct Case {
    const char* legend;
    int stopIn;                 // the phase in whose stage 0 the stop comes
    bool hardwareWaits;         // the hardware then waits for an hour, looking at the stop
    std::vector<int> expected;  // the phases of the measure
  };
  const Case cases[] = {
      {"during the link's wait in Init",
       kPhaseKindInit,
       true,
       {kPhaseKindInit, kPhaseKindTxOff, kPhaseKindDone}},
      {"in Init, a phase with no wait of its own",
       kPhaseKindInit,
       false,
       {kPhaseKindInit, kPhaseKindTxOff, kPhaseKindDone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Record record;
    RecordingMember member(record);
    record.manager.Add(&member, true);
    record.measures = 1;
    Sequencer sequencer(std::make_unique<RecordingHardware>(record));
    AcqSettings settings;
    MakePhasesInstant(settings);
    settings.MeasureMode = 1;
    sequencer.SetAcqSettings(settings);
    std::thread stopper;
    record.onPhase = [&](int kind) {
      if (kind != c.stopIn || stopper.joinable()) return;
      // From another thread, as the console or the GUI stops a run.
      stopper = std::thread([&sequencer] { sequencer.SetRunning(false); });
      if (c.hardwareWaits) {
        sequencer.SleepUntil(Sequencer::Clock::now() + std::chrono::hours(1));
      } else {
        stopper.join();
      }
    };
    sequencer.SetRunning(true);
    sequencer.Run();
    if (stopper.joinable()) stopper.join();
    EXPECT_EQ(Trace(c.expected), Trace(record.kinds));
    EXPECT_TRUE(record.marks.empty());
  }
}

}  // namespace
