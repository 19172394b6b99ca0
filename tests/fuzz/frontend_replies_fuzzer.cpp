// Fuzzes what the receiver board's drivers read back: the FPGA register file's answers (test
// register, status, keypad columns, external inputs) and the sensor converter's replies come
// from the input bytes. Codes stay 12-bit, key masks stay within the matrix, and nothing reads
// past what a transfer gave. Built as a libFuzzer harness: link with qv_frontend and qv_sim and
// -fsanitize=fuzzer.
#include <wx/init.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "frontend/ext_io.h"
#include "frontend/fpga_reg.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"

namespace {

// Reply bytes of the current input, shared by every port opened for it.
struct Replies {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0xFF; }
};
Replies replies;

class ReplayPort : public SpiPort {
 public:
  int SetMode(uint8_t) override { return 0; }
  int GetMode(uint8_t* mode) override { return *mode = replies.Next() & 3, 0; }
  int SetBitsPerWord(uint8_t) override { return 0; }
  int GetBitsPerWord(uint8_t* bits) override { return *bits = 8, 0; }
  int SetLsbFirst(bool) override { return 0; }
  int GetLsbFirst(bool* lsb) override { return *lsb = false, 0; }
  int SetMaxSpeedHz(uint32_t) override { return 0; }
  int GetMaxSpeedHz(uint32_t* hz) override { return *hz = 500000, 0; }
  int Transfer(const std::vector<SpiSegment>& segments) override {
    // One byte of the input decides whether the transfer fails.
    if (replies.Next() == 0xEE) return -EIO;
    int count = 0;
    for (const SpiSegment& segment : segments) {
      for (size_t i = 0; i < segment.length; ++i) {
        if (segment.rx) segment.rx[i] = replies.Next();
      }
      count += static_cast<int>(segment.length);
    }
    return count;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer toolkit;
  SimOptions options;
  options.storageRoot = std::filesystem::temp_directory_path() / "qv_fuzz_sim";
  auto provider = std::make_unique<SimDeviceProvider>(options);
  for (const char* path : {kFpgaRegisterDevicePath, "/dev/spidev0.8"}) {
    provider->Registry().AttachSpi(path, [] { return std::make_unique<ReplayPort>(); });
  }
  InstallDeviceProvider(std::move(provider));
  DefineSensorStatusValues();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  replies = Replies{data, size, 0};

  MCP3204 sensors("/dev/spidev0.8");
  sensors.ReadAll();
  for (int channel = 0; channel < MCP3204::kChannels; ++channel) {
    if (sensors.HasValue(channel) &&
        (sensors.Value(channel) < 0 || sensors.Value(channel) > 4095)) {
      std::abort();
    }
  }
  UpdateSensorStatusValues(sensors);

  FPGARegTiming timing;
  timing.loadFpga = false;
  timing.afterLoad = std::chrono::milliseconds(0);
  timing.initReads = 2;
  timing.initPause = std::chrono::milliseconds(0);
  FPGAReg fpga(kFpgaRegisterDevicePath, timing);
  fpga.Init(false);
  uint8_t columns = 0;
  uint8_t rows = 0;
  fpga.ReadKeys(&columns, &rows);
  if (columns > 0x1F || rows > 0x07) std::abort();
  bool in[4];
  fpga.ReadExtIn(&in[0], &in[1], &in[2], &in[3]);
  fpga.IsReady();
  fpga.WaitReady(kFpgaStatusAdcBusy, 4);
  return 0;
}
