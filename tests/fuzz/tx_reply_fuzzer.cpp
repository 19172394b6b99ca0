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
#include "sim/sim_device_provider.h"
#include "sim/sim_tx_controller.h"
#include "txswitch/tx_spi.h"

namespace {

struct Replies {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
};
Replies replies;

// The controller's side: one input byte per transfer says whether it is cut short (0xEE),
// then the received bytes.
class ReplayPort : public SpiPort {
 public:
  int SetMode(uint8_t) override { return 0; }
  int GetMode(uint8_t* mode) override { return *mode = 1, 0; }
  int SetBitsPerWord(uint8_t) override { return 0; }
  int GetBitsPerWord(uint8_t* bits) override { return *bits = 8, 0; }
  int SetLsbFirst(bool) override { return 0; }
  int GetLsbFirst(bool* lsb) override { return *lsb = false, 0; }
  int SetMaxSpeedHz(uint32_t) override { return 0; }
  int GetMaxSpeedHz(uint32_t* hz) override { return *hz = 800000, 0; }
  int Transfer(const std::vector<SpiSegment>& segments) override {
    const bool cut = replies.Next() == 0xEE;
    int count = 0;
    for (const SpiSegment& segment : segments) {
      for (size_t i = 0; i < segment.length; ++i) {
        if (segment.rx) segment.rx[i] = replies.Next();
      }
      count += static_cast<int>(segment.length);
    }
    return cut ? count - 1 : count;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer toolkit;
  SimOptions options;
  options.storageRoot = std::filesystem::temp_directory_path() / "qv_fuzz_sim";
  auto provider = std::make_unique<SimDeviceProvider>(options);
  provider->Registry().AttachSpi(kSimTxDevicePath, [] { return std::make_unique<ReplayPort>(); });
  InstallDeviceProvider(std::move(provider));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  replies = Replies{data, size, 0};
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
