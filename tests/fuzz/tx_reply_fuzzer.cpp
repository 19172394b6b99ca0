// Fuzzes the transmitter link's frame reader: every byte the controller's side of the wire
// gives comes from the input, so each reply check, the protocol selection, the identity texts,
// the status and snapshot records and the fault checks read arbitrary frames. Nothing may read
// past the link's frame buffers, and the identity texts stay within their 16-byte fields.
// Built as a libFuzzer harness: link with qv_txswitch and qv_sim and -fsanitize=fuzzer.
#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/exception.h"
#include "platform/device_provider.h"
#include "replay_spi_port.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_tx_controller.h"
#include "txswitch/tx_spi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer toolkit;
  SimOptions options;
  options.storageRoot = std::filesystem::temp_directory_path() / "qv_fuzz_sim";
  auto provider = std::make_unique<SimDeviceProvider>(options);
  provider->Registry().AttachSpi(kSimTxDevicePath, [] {
    return std::make_unique<ReplaySpiPort>(800000, ReplayFault::kCutShort);
  });
  InstallDeviceProvider(std::move(provider));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayBytes() = ReplayInput{data, size, 0, 0x00};
  TxLinkTiming timing;
  timing.paceExchanges = false;
  timing.resetPause = std::chrono::microseconds(0);
  timing.readyTimeout = std::chrono::milliseconds(1);
  timing.restartPause = std::chrono::milliseconds(0);
  timing.setupPollInterval = std::chrono::milliseconds(0);
  timing.modeChangePollInterval = std::chrono::milliseconds(0);
  TxSpi link(kSimTxDevicePath, nullptr, timing);

  link.SendNull();
  uint8_t info[kTxInfoBytes];
  link.RequestInfo(info);
  if (link.SoftwareNumber() < -1) std::abort();
  if (link.ProductText().size() > 3 * 16 + 2) std::abort();
  link.SoftwareText();
  link.RequestReady();
  link.RequestStatus(true);
  link.RequestSnapshot(1, true);
  float low = 0, high = 0;
  link.RequestLimit(0, 1, low, high);
  uint32_t raw = 0;
  float value = 0;
  link.RequestValue(13, raw, value);
  link.WaitForAutoSetup();
  link.IsNoContact();
  link.IsWorkingPointValid();
  try {
    link.CheckFaults(link.StatusWord(), true, __FILE__, __LINE__);
  } catch (const Exception&) {
  }
  if (link.History().size() > 4) std::abort();
  return 0;
}
