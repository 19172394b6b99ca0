// Switch benchmark: applying a relay list on the four simulated relay boards, each board on a
// work thread of its own, against the same boards' jobs run one after the other in this
// process. Each list changes 16 take-out relays per board. Prints the time of a parallel
// apply as a ratio of the slowest single board (goal: about 1) and of the sequential sum
// (goal: about a quarter); asserts nothing.
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/locks.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "txswitch/switch.h"

namespace {

constexpr int kRepeats = 3;  // best of
constexpr int kRelaysPerBoard = 16;

using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Take-outs 1 to 16 of every board on bus `bus`.
void FillList(ChannelAssignment& assignment, int bus) {
  assignment.RelayList().clear();
  for (int board = 0; board < S2Switch::kBoards; ++board) {
    for (int k = 1; k <= kRelaysPerBoard; ++k) {
      assignment.RelayList().push_back({SWITCH_ID_INTERNAL, 16 * board + k, bus, 0, 0, true});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  wxInitializer toolkit(argc, argv);
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "quorvane_switch_bench";
  SimOptions options;
  options.storageRoot = root;
  InstallDeviceProvider(MakeSimDeviceProvider(options));
  {
    S2Switch relaySwitch;
    ChannelAssignment assignment;
    POLocker lock(__FILE__, __LINE__);
    double parallel = 1e300;
    double single = 1e300;
    double sequential = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
      // Each run moves the take-out relays to another bus: 16 off and 16 on per board.
      FillList(assignment, 2);
      parallel =
          std::min(parallel, Milliseconds([&] { relaySwitch.ApplyRelayList(&assignment, true); }));
      // The same change back, board after board, with the wanted states the switch would set.
      for (int b = 0; b < S2Switch::kBoards; ++b) {
        RelayBoard& board = relaySwitch.Board(b);
        board.SetAllWanted(false);
        for (int row : {1, 2}) board.SetWanted(row, 0, true);  // the joints of R0 and R1
        for (int group = 1; group <= kRelaysPerBoard; ++group) board.SetWanted(4, group, true);
      }
      double sum = 0;
      double slowest = 0;
      for (int b = 0; b < S2Switch::kBoards; ++b) {
        const double ms = Milliseconds([&] {
          relaySwitch.Board(b).ApplyAll();
          relaySwitch.Board(b).ReadBackAll();
        });
        sum += ms;
        slowest = std::max(slowest, ms);
      }
      single = std::min(single, slowest);
      sequential = std::min(sequential, sum);
    }
    std::printf("parallel apply %9.2f ms   slowest board alone %9.2f ms   ratio %.2f\n", parallel,
                single, parallel / single);
    std::printf("parallel apply %9.2f ms   boards one by one   %9.2f ms   ratio %.2f\n", parallel,
                sequential, parallel / sequential);
  }
  InstallDeviceProvider(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
