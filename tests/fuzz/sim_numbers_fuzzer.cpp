// libFuzzer harness of the simulator's number lists: arbitrary text as a "[Simulator]" value
// of the configuration file could hold it, read as a list of numbers and applied as a field's
// contact resistances and electrodes without contact, and as the strict list the start-up's
// checks read. Any crash or sanitizer report is a fault.
// Built as a libFuzzer harness: link with qv_sim and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_ground_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SimGroundScenario scenario;
  for (double value : ParseSimNumberList(text)) {
    scenario.takeOuts = SimTakeOutNumber(value, true).value_or(scenario.takeOuts);
  }
  scenario.contactOhm = ParseSimNumberList(text);
  scenario.noContact = ParseSimTakeOutList(text);
  if (const std::optional<std::vector<double>> numbers = ParseSimNumbers(text)) {
    if (numbers->size() == 2) scenario.borehole = SimBorehole{(*numbers)[0], (*numbers)[1]};
  }
  SimGroundModel ground;
  scenario.ApplyTo(ground);
  // A probe mode that places C and P in the borehole.
  constexpr int kShortNormalMode = 7;
  scenario.PlaceProbe(ground, kShortNormalMode);
  return 0;
}
