// libFuzzer harness of the simulator's number reader: arbitrary text as a "[Simulator]" value
// of the configuration file could hold it, read as the start-up reads every such value and
// used as it uses them: one number as the count of take-outs, a list as the contact
// resistances, the electrodes without contact and the self potentials, two as the borehole.
// Built as a libFuzzer harness: link with qv_sim and -fsanitize=fuzzer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_ground_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<double>> numbers = ParseSimNumbers(text);
  if (!numbers) return 0;
  // What the reader promises: finite numbers, at most one per comma-separated item.
  const size_t items = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  if (numbers->size() > items) std::abort();
  for (double value : *numbers) {
    if (!std::isfinite(value)) std::abort();
  }

  // Each use only with the values the start-up accepts for it, as the field would be built.
  SimGroundScenario scenario;
  if (numbers->size() == 1) {
    scenario.takeOuts = SimTakeOutNumber(numbers->front(), true).value_or(scenario.takeOuts);
  }
  if (std::all_of(numbers->begin(), numbers->end(), [](double ohm) { return ohm >= 0; })) {
    scenario.contactOhm = *numbers;
  }
  if (std::all_of(numbers->begin(), numbers->end(),
                  [](double value) { return SimTakeOutNumber(value).has_value(); })) {
    for (double takeOut : *numbers) scenario.noContact.insert(static_cast<int>(takeOut));
  }
  scenario.selfPotentialMv = *numbers;
  if (numbers->size() == 2) scenario.borehole = SimBorehole{(*numbers)[0], (*numbers)[1]};
  SimGroundModel ground;
  scenario.ApplyTo(ground);
  // A probe mode that places C and P in the borehole.
  constexpr int kShortNormalMode = 7;
  scenario.PlaceProbe(ground, kShortNormalMode);
  return 0;
}
