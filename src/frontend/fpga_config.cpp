// The FPGA loader. The pin polls are short (6 reads 10 µs apart) because the FPGA answers in
// microseconds; a chunk the device takes only in part is completed rather than cut short, so
// the FPGA never receives a bitstream with holes.
#include "frontend/fpga_config.h"

#include <wx/config.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "core/config.h"
#include "platform/device_provider.h"

namespace {

// Settle time used twice in RunLoad: after the configuration pin goes low, before status and done
// are checked, and after status has risen, before the first chunk is sent.
constexpr auto kSettleWait = std::chrono::microseconds(50);
constexpr auto kPollPause = std::chrono::microseconds(10);
// WaitPinHigh makes up to 6 reads and sleeps 10 µs after each low one, including the last, so a
// pin gets about 60 µs plus command time to rise.
constexpr int kPinPolls = 6;

int SetPin(FpgaConfigDevice& device, uint32_t command, uint8_t level) {
  return device.Command(command, &level, sizeof(level));
}

// The level is cleared first so that a command which leaves the byte untouched reads as low.
int GetPin(FpgaConfigDevice& device, uint32_t command, uint8_t* level) {
  *level = 0;
  return device.Command(command, level, sizeof(*level));
}

// Polls a pin until it reads non-zero; answers 1 when it rose, 0 when not, or the failure.
int WaitPinHigh(FpgaConfigDevice& device, uint32_t command) {
  for (int i = 0; i < kPinPolls; ++i) {
    uint8_t level = 0;
    const int result = GetPin(device, command, &level);
    if (result < 0) return result;
    if (level != 0) return 1;
    std::this_thread::sleep_for(kPollPause);
  }
  return 0;
}

// Answers 0 when the done pin rose, the negative device result as soon as a checked command fails,
// or the FpgaLoadError of the failing step. The pins are not restored here; WriteBitstream does
// that.
int RunLoad(FpgaConfigDevice& device, std::istream& file) {
  SetPin(device, FPGA::kCmdSetPin7, 0);
  int result = SetPin(device, FPGA::kCmdSetPin7, 0);
  if (result < 0) return result;
  result = SetPin(device, FPGA::kCmdSetConfigPin, 0);
  if (result < 0) return result;

  std::this_thread::sleep_for(kSettleWait);
  uint8_t level = 0;
  result = GetPin(device, FPGA::kCmdGetStatusPin, &level);
  if (result < 0) return result;
  // With the configuration pin held low, both status and done must already read 0; otherwise the
  // load stops before the configuration pin is ever raised.
  if (level != 0) return FPGA_LOAD_STATUS_NOT_LOW;
  result = GetPin(device, FPGA::kCmdGetDonePin, &level);
  if (result < 0) return result;
  if (level != 0) return FPGA_LOAD_DONE_NOT_LOW;

  result = SetPin(device, FPGA::kCmdSetConfigPin, 1);
  if (result < 0) return result;
  result = WaitPinHigh(device, FPGA::kCmdGetStatusPin);
  if (result < 0) return result;
  if (result == 0) return FPGA_LOAD_STATUS_NOT_HIGH;

  std::this_thread::sleep_for(kSettleWait);
  std::vector<char> chunk(FPGA::kChunkBytes);
  // Ends when the stream fails. A short last read sets the failure flags but still leaves gcount
  // bytes, which are sent before the test: 2500 bytes go out as 1024, 1024 and 452. A file of
  // exactly 2048 bytes leads to a third read of 0 bytes, which the break below catches before any
  // status check.
  while (file) {
    file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const size_t count = static_cast<size_t>(file.gcount());
    size_t sent = 0;
    // Write may take less than asked; the rest of the same chunk is sent again from where it
    // stopped, and a return below 1 aborts the load.
    while (sent < count) {
      const int written = device.Write(chunk.data() + sent, count - sent);
      if (written < 1) return FPGA_LOAD_WRITE_FAILED;
      sent += static_cast<size_t>(written);
    }
    if (count == 0) break;
    // Status is sampled once after every non-empty chunk; a low reading ends the load with
    // FPGA_LOAD_STATUS_DROPPED.
    result = GetPin(device, FPGA::kCmdGetStatusPin, &level);
    if (result < 0) return result;
    if (level == 0) return FPGA_LOAD_STATUS_DROPPED;
  }

  // Done gets the same short poll as status, once the stream is exhausted.
  result = WaitPinHigh(device, FPGA::kCmdGetDonePin);
  if (result < 0) return result;
  if (result == 0) return FPGA_LOAD_DONE_NOT_HIGH;
  return 0;
}

}  // namespace

FPGA::FPGA() : Device("FPGA", nullptr) {}

int FPGA::WriteBitstream(FpgaConfigDevice& device, std::istream& file) {
  const int result = RunLoad(device, file);
  // Whatever happened, the pins are left as after a load.
  SetPin(device, kCmdSetConfigPin, 1);
  SetPin(device, kCmdSetPin7, 0);
  SetPin(device, kCmdSetPin10, 0);
  SetPin(device, kCmdSetPin9, 0);
  return result;
}

int FPGA::Configure(const char* devicePath, const char* rbfPath) {
  wxString rbf;
  if (rbfPath != nullptr) {
    rbf = wxString::FromUTF8(rbfPath);
    std::fprintf(stderr, "FPGA: Use RBF file: %s\n", rbfPath);
  } else {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Read("/FPGA/rbfFilePath", &rbf, kDefaultRbfFilePath);
  }

  DeviceError error;
  std::unique_ptr<FpgaConfigDevice> device =
      HasDeviceProvider() ? GetDeviceProvider().OpenFpgaConfig(devicePath, &error) : nullptr;
  if (!device) {
    std::fprintf(stderr, "***** FPGA::Configure: Open %s failed!\n", devicePath);
    return -1;
  }
  std::ifstream file(rbf.utf8_string(), std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "*****FPGA: Can't open RBF file %s\n", rbf.utf8_string().c_str());
    return -1;
  }
  const int result = WriteBitstream(*device, file);
  if (result >= 0) {
    std::fprintf(stderr, "FPGA configuration success!\n");
    // Only a successful load sets the flag; a later failed Configure leaves it as it was.
    configured_ = true;
  } else {
    std::fprintf(stderr, "******FPGA config failed. Error code = %d\n", result);
  }
  // Runs after success or failure on the still-open device; its result does not change the answer.
  SetPin(*device, kCmdSetRs485Sel, 1);
  return result;
}
