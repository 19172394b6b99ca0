// Fuzzes what the converter and EEPROM drivers read back from the A/D bus: register reads,
// status polls, conversion results, EEPROM status and data all come from the input bytes, and
// one byte per transfer decides whether it fails. Shadow fields stay within their register
// bits, results within 24 bits, a page write within its page and the identity within its
// record. Built as a libFuzzer harness: link with qv_frontend and qv_sim and
// -fsanitize=fuzzer.
#include <wx/init.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "frontend/adc1256.h"
#include "frontend/board_info.h"
#include "platform/device_provider.h"
#include "replay_spi_port.h"
#include "sim/sim_device_provider.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer toolkit;
  SimOptions options;
  options.storageRoot = std::filesystem::temp_directory_path() / "qv_fuzz_sim";
  auto provider = std::make_unique<SimDeviceProvider>(options);
  provider->Registry().AttachSpi(kAdcBusDevicePath, [] {
    return std::make_unique<ReplaySpiPort>(800000, ReplayFault::kFails);
  });
  InstallDeviceProvider(std::move(provider));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayBytes() = ReplayInput{data, size, 0, 0xFF};

  Adc1256 adc(kAdcBusDevicePath, 3);
  const int errors = adc.Probe();
  Check(errors >= 0 && errors <= 30);
  adc.ReadAllRegs();
  const Adc1256Shadow& shadow = adc.GetShadow();
  Check(shadow.id >= 0 && shadow.id <= 15 && shadow.psel <= 15 && shadow.nsel <= 15);
  Check(shadow.pga <= 7 && shadow.clk <= 3 && shadow.sdcs <= 3 && shadow.drate <= 255);
  Check(shadow.ofc >= 0 && shadow.ofc <= 0xFFFFFF && shadow.fsc >= 0 && shadow.fsc <= 0xFFFFFF);
  adc.SelectRange(Range::kNoRangeId, false, false);
  adc.ConfigFromRange();
  adc.WriteAdcConfig(true);
  adc.WaitDRDYn(0);
  const int code = adc.ReadData();
  Check(code >= -8388608 && code <= 8388607);

  BoardInfo info(kAdcBusDevicePath, kCpuBoard);
  info.ReadEeprom();
  Check(info.SerialNumber() >= 0 && info.SerialNumber() <= 0xFFFF);
  uint8_t page[40] = {};
  const int written = info.E2Write(page, 10, 40);
  Check(written <= info.E2PageSize() && written <= 40);
  return 0;
}
