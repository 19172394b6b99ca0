// Simulated FPGA configuration device. The bitstream is opaque: whatever bytes arrive after a
// proper start of configuration make the FPGA configured (done pin up); a new start clears it.
#include "sim/sim_fpga_board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device_provider.h"
#include "sim/sim_device_registry.h"

namespace {

// Name of the transmitter's ready pin in a pin record, and the record's size: the name with
// its terminating zero, then the level byte.
constexpr const char* kReadyPinName = "PA15";
constexpr size_t kPinRecordBytes = 6;
constexpr size_t kPinLevelOffset = 5;

class ConfigHandle : public FpgaConfigDevice {
 public:
  explicit ConfigHandle(std::shared_ptr<SimFpgaBoard> board) : board_(std::move(board)) {}
  int Command(uint32_t command, void* record, size_t recordSize) override {
    return board_->Command(command, record, recordSize);
  }
  int Write(const void* data, size_t size) override { return board_->WriteBitstream(data, size); }

 private:
  std::shared_ptr<SimFpgaBoard> board_;
};

class LinesHandle : public GpioLines {
 public:
  explicit LinesHandle(std::shared_ptr<SimFpgaBoard> board) : board_(std::move(board)) {}
  int Set(const std::string& name, bool on) override { return board_->SetLine(name, on); }
  int Get(const std::string& name) override { return board_->GetLine(name); }

 private:
  std::shared_ptr<SimFpgaBoard> board_;
};

const char* LineOfCommand(uint32_t command) {
  switch (command) {
    case SimFpgaBoard::kCmdSetRs485Sel:
      return "rs485_sel";
    case SimFpgaBoard::kCmdSetExtIoEn:
      return "ext_io_en";
    case SimFpgaBoard::kCmdSetWlanReset:
      return "wlan_reset";
    case SimFpgaBoard::kCmdSetGprsEn:
      return "gprs_en";
    case SimFpgaBoard::kCmdSetRelayEn:
      return "relay_en";
    default:
      return nullptr;
  }
}

}  // namespace

void SimFpgaBoard::AttachTo(SimDeviceRegistry& registry) {
  std::weak_ptr<SimFpgaBoard> self = weak_from_this();
  registry.AttachFpgaConfig(kFpgaConfigDevicePath, [self]() -> std::unique_ptr<FpgaConfigDevice> {
    auto board = self.lock();
    return board ? board->OpenConfigDevice() : nullptr;
  });
  registry.AttachGpioLines(kGpioSysfsRoot, [self]() -> std::unique_ptr<GpioLines> {
    auto board = self.lock();
    return board ? board->OpenGpioLines() : nullptr;
  });
}

std::unique_ptr<FpgaConfigDevice> SimFpgaBoard::OpenConfigDevice() {
  return std::make_unique<ConfigHandle>(shared_from_this());
}

std::unique_ptr<GpioLines> SimFpgaBoard::OpenGpioLines() {
  return std::make_unique<LinesHandle>(shared_from_this());
}

int SimFpgaBoard::Command(uint32_t command, void* record, size_t recordSize) {
  auto* bytes = static_cast<uint8_t*>(record);
  if (bytes == nullptr || recordSize == 0) {
    return -EFAULT;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  switch (command) {
    case kCmdGetStatusPin:
      bytes[0] = receiving_ ? 1 : 0;
      return 0;
    case kCmdGetDonePin:
      bytes[0] = (receiving_ && loadedBytes_ > 0) ? 1 : 0;
      return 0;
    case kCmdSetConfigPin: {
      const bool high = bytes[0] != 0;
      if (!high) {
        // Start of configuration: the FPGA drops its configuration and waits.
        receiving_ = false;
        loadedBytes_ = 0;
      } else if (!configPinHigh_) {
        receiving_ = true;
      }
      configPinHigh_ = high;
      return 0;
    }
    case kCmdSetPin7:
    case kCmdSetPin9:
    case kCmdSetPin10:
      pinLevels_[command] = bytes[0] != 0 ? 1 : 0;
      return 0;
    case kCmdSelectPin:
    case kCmdGetPin:
      if (recordSize < kPinRecordBytes ||
          std::strncmp(reinterpret_cast<const char*>(bytes), kReadyPinName, kPinLevelOffset) != 0) {
        std::fprintf(stderr, "SIM: fpga_config: unknown pin in command 0x%08x\n", command);
        return -EINVAL;
      }
      if (command == kCmdGetPin) {
        // The ready line is active low.
        bytes[kPinLevelOffset] = transmitterReady_ ? 0 : 1;
      }
      return 0;
    case kCmdGetWakeKey:
      bytes[0] = wakeKeyDown_ ? 1 : 0;
      return 0;
    default:
      break;
  }
  if (const char* line = LineOfCommand(command)) {
    lines_[line] = bytes[0] != 0 ? 1 : 0;
    return 0;
  }
  std::fprintf(stderr, "SIM: fpga_config: unknown command 0x%08x\n", command);
  return -ENOTTY;
}

int SimFpgaBoard::WriteBitstream(const void* data, size_t size) {
  if (data == nullptr) {
    return -EFAULT;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!receiving_) {
    std::fprintf(stderr, "SIM: fpga_config: bitstream written outside configuration\n");
    return -EIO;
  }
  loadedBytes_ += size;
  return static_cast<int>(size);
}

int SimFpgaBoard::SetLine(const std::string& name, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = lines_.find(name);
  if (found == lines_.end()) {
    return -1;
  }
  found->second = on ? 1 : 0;
  return 0;
}

int SimFpgaBoard::GetLine(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (name == "spi0_int") {
    return transmitterReady_ ? 1 : 0;
  }
  if (name == "cpu_wkup_3v3") {
    // The key pulls its line low.
    return wakeKeyDown_ ? 0 : 1;
  }
  const auto found = lines_.find(name);
  return found == lines_.end() ? -1 : found->second;
}

bool SimFpgaBoard::IsConfigured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receiving_ && loadedBytes_ > 0;
}

uint64_t SimFpgaBoard::LoadedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loadedBytes_;
}

int SimFpgaBoard::LineLevel(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = lines_.find(name);
  return found == lines_.end() ? -1 : found->second;
}

void SimFpgaBoard::SetTransmitterReady(bool ready) {
  std::lock_guard<std::mutex> lock(mutex_);
  transmitterReady_ = ready;
}

void SimFpgaBoard::SetWakeKeyDown(bool down) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeKeyDown_ = down;
}
