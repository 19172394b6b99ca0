// Fuzzes what the relay-board driver reads back from its board: scratch echoes, identity
// flash, driver register, coil-current sense and contact patterns all come from the input
// bytes, and one byte per transfer decides whether it fails. Every state byte keeps to its
// six defined bits with at most one read-back result, and the status text keeps its shape.
// Built as a libFuzzer harness: link with qv_txswitch and qv_sim and -fsanitize=fuzzer.
#include <wx/init.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/device_provider.h"
#include "replay_spi_port.h"
#include "sim/sim_device_provider.h"
#include "txswitch/relay_board.h"

namespace {

constexpr const char* kBoardPath = "/dev/spidev0.4";

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer toolkit;
  SimOptions options;
  options.storageRoot = std::filesystem::temp_directory_path() / "qv_fuzz_sim";
  auto provider = std::make_unique<SimDeviceProvider>(options);
  provider->Registry().AttachSpi(
      kBoardPath, [] { return std::make_unique<ReplaySpiPort>(1000000, ReplayFault::kFails); });
  InstallDeviceProvider(std::move(provider));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayBytes() = ReplayInput{data, size, 0, 0x00};
  // No waits: the replies decide everything.
  RelayBoardTiming timing;
  timing.pulseUs = 0;
  timing.driverModeDropUs = 0;
  timing.driverReleaseUs = 0;
  timing.readBackSettleUs = 0;
  RelayBoard board("Relayboard1", nullptr, kBoardPath, 0, timing);
  board.Reset();
  board.SelfTest();
  board.ReadIdentity();
  board.ReadTiming();
  Check(board.TimingLow() <= 1023 && board.TimingHigh() <= 0xFFFF);
  board.CoilTest();
  board.SetWanted(3, 4, true);
  board.SetWanted(5, 17, true);
  board.SwitchAll(true);
  uint8_t state = 0;
  Check(board.CheckRelay(1, 0, &state));
  Check(!board.CheckRelay(6, 17, &state) && state == 0);
  for (int n = 1; n <= RelayBoard::kPositions; ++n) {
    const uint8_t s = board.State(n);
    Check((s & ~0x3F) == 0);
    Check((s & (RelayBoard::kReadOn | RelayBoard::kReadOff)) !=
          (RelayBoard::kReadOn | RelayBoard::kReadOff));
    Check(board.LogCount(n) >= 0);
  }
  const wxString text = board.StatusText();
  Check(board.IsPresent() ? text.Freq('\n') == 11 : text == "Relayboard1  not present\n");
  return 0;
}
