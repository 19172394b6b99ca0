// Simulated FPGA. The bitstream is opaque: enough bytes after a proper start of configuration
// make the FPGA configured at the next done-pin read; a new start unconfigures it. Register
// accesses are two-byte messages: a command byte (0x80 + register to write, 0x40 + register
// to read) and the data byte.
#include "sim/sim_fpga_board.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device_provider.h"
#include "sim/sim_device_registry.h"

namespace {

// Name of the transmitter's ready pin in a pin record, and the record's size: the name with
// its terminating zero, then the level byte.
constexpr const char* kReadyPinName = "PA15";
// The name "PA15" fills bytes 0-3 and its terminating zero byte 4, so the level byte sits at
// offset 5 and a pin record needs 6 bytes in all.
constexpr size_t kPinRecordBytes = 6;
constexpr size_t kPinLevelOffset = 5;

// The register bus as the driver sets it up; the port reads these back before any setting.
constexpr uint8_t kRegisterBusMode = 1;
// AttachTo hands this speed and the mode above to the SimSpiBus it creates for the register file.
constexpr uint32_t kRegisterBusSpeedHz = 800000;

// A command's low five bits select the register, giving 0-31, so every register index taken from a
// message fits regs_.
constexpr int kRegisterCount = 32;
// The top three bits of the command byte (mask 0xE0) must equal exactly this value or
// kReadCommand. For example 0x93 writes register 19, 0x53 reads register 19, and 0xC3 is
// malformed.
constexpr uint8_t kWriteCommand = 0x80;
constexpr uint8_t kReadCommand = 0x40;
// A malformed message gets this byte in every answer position, not only the data byte.
constexpr uint8_t kAnswerToMalformed = 0xFF;

// Registers named here get special handling in WriteRegister or ReadRegister; every other index is
// plain storage that reads back as last written.
enum Reg {
  kCtrl = 0,
  kStatus = 1,
  kExtIn = 9,
  kMarkStaging = 12,
  kExtOut = 13,
  kDcdc = 18,
  kClkDiv = 19,
  kAdcCtrl = 20,
  kAdcEnL = 22,
  kAdcEnH = 23,
  kKeybIn = 26,
  kKeybOut = 27,
  kVersion = 29,
  kTestRead = 30,
  kTestWrite = 31,
};

// kCtrlSamplingOff and kCtrlSamplingOn change the sampling flag only when exactly one of them is
// set; a write with both or neither leaves sampling as it was.
constexpr uint8_t kCtrlSamplingOff = 0x01;
constexpr uint8_t kCtrlMaskValid = 0x02;
constexpr uint8_t kCtrlSamplingOn = 0x04;
// A strobe is counted and stripped, so it never appears in the stored CTRL byte.
constexpr uint8_t kCtrlStrobe = 0x80;
constexpr uint8_t kStatusConvertersBusy = 0x10;
constexpr uint8_t kClkDiv60Hz = 0x10;
constexpr uint8_t kTestPattern = 0x95;
// All five column bits high: the columns are active low, so this reads as no key sensed.
constexpr uint8_t kNoColumn = 0x1F;
constexpr int kKeypadRows = 3;
constexpr int kKeypadColumns = 5;

// Keypad positions of the keys (Linux codes): row, column.
struct KeyPosition {
  int code;
  int row;
  int column;
};
// Twelve keys occupy rows 0-2 and columns 0-3; column 4 can only be pressed through PressAt.
constexpr KeyPosition kKeyPositions[] = {
    {67, 0, 0},  {68, 1, 0},  {56, 2, 0},  {1, 0, 1},  {103, 1, 1}, {15, 2, 1},
    {106, 0, 2}, {108, 1, 2}, {105, 2, 2}, {28, 0, 3}, {87, 1, 3},  {42, 2, 3},
};

// Scans linearly and returns the first entry with the code, or nullptr for an unknown code, which
// makes PressKey and ReleaseKey return false.
const KeyPosition* FindKey(int code) {
  for (const KeyPosition& key : kKeyPositions) {
    if (key.code == code) return &key;
  }
  return nullptr;
}

// Holds shared ownership, so the board outlives every open handle even after the registry's weak
// reference has expired.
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

// Maps set-line commands to the keys of lines_; nullptr sends Command on to its unknown-command
// path.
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

// The 16-byte buffer holds "0x" plus up to eight hex digits and the terminator, so a full 32-bit
// command value prints completely.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%02x", value);
  return text;
}

}  // namespace

// At construction converterLink_ is still empty, so PowerOnRegisters notifies no converter side
// here.
SimFpgaBoard::SimFpgaBoard() { PowerOnRegisters(); }

// The board must be owned by a std::shared_ptr, because weak_from_this and shared_from_this are
// used. The factories capture only a weak pointer, so the registry does not keep the board alive;
// once the board is gone, opening either device yields nullptr.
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
  // The bus is created only on the first attach, so a later AttachTo reuses the same bus and its
  // bus clock.
  if (!registerBus_) {
    registerBus_ = std::make_shared<SimSpiBus>(std::weak_ptr<SimSpiDevice>(shared_from_this()),
                                               kRegisterBusMode, kRegisterBusSpeedHz);
  }
  registerBus_->AttachTo(registry, kSimFpgaRegisterDevicePath);
}

std::unique_ptr<FpgaConfigDevice> SimFpgaBoard::OpenConfigDevice() {
  return std::make_unique<ConfigHandle>(shared_from_this());
}

std::unique_ptr<GpioLines> SimFpgaBoard::OpenGpioLines() {
  return std::make_unique<LinesHandle>(shared_from_this());
}

// The caller holds mutex_. Each violation is kept for Violations() and echoed to stderr.
void SimFpgaBoard::Violation(const std::string& text) {
  violations_.push_back(text);
  std::fprintf(stderr, "SIM: fpga: %s\n", text.c_str());
}

// Resets the register file and the latched sampling state. strobes_, writeLog_ and violations_
// survive. Each group that was powered is reported off to the converter link before its flag is
// cleared, and the mains mode is reported off.
void SimFpgaBoard::PowerOnRegisters() {
  regs_.fill(0);
  regs_[kCtrl] = kCtrlSamplingOff;
  regs_[kAdcCtrl] = 0xF0;  // every converter group off
  regs_[kAdcEnL] = 0x01;
  samplingOn_ = false;
  latchedMask_ = 0;
  maskValid_ = false;
  markId_ = 0;
  const auto link = converterLink_.lock();
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
    if (groups_[g].powered && link) link->OnGroupPower(g, false);
    groups_[g].powered = false;
  }
  if (link) link->OnMains60Hz(false);
}

// A null or empty record is rejected before the lock is taken. A failure installed with
// FailCommand is returned before any state changes. Apart from the pin record, every command uses
// only byte 0.
int SimFpgaBoard::Command(uint32_t command, void* record, size_t recordSize) {
  auto* bytes = static_cast<uint8_t*>(record);
  if (bytes == nullptr || recordSize == 0) {
    return -EFAULT;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const auto failing = failingCommands_.find(command);
  if (failing != failingCommands_.end()) {
    return failing->second;
  }
  switch (command) {
    case kCmdGetStatusPin:
      bytes[0] = statusPin_ ? 1 : 0;
      if (!configPinHigh_ && loadFault_ == LoadFault::kStatusHighAtStart) bytes[0] = 1;
      return 0;
    case kCmdGetDonePin:
      // While the configuration pin is low the done pin reads 0, or 1 under kDoneHighAtStart,
      // whatever configured_ holds.
      if (!configPinHigh_) {
        bytes[0] = loadFault_ == LoadFault::kDoneHighAtStart ? 1 : 0;
        return 0;
      }
      // Completion is judged only here, at a done-pin read. For example, with a minimum of 1000
      // bytes, writes of 600 and 400 make loadedBytes_ 1000 and the next read configures the FPGA.
      // Under kDoneNeverRises a board that is already configured still reads 1.
      if (receiving_ && statusPin_ && loadedBytes_ >= bitstreamMinBytes_ &&
          loadFault_ != LoadFault::kDoneNeverRises) {
        // The whole bitstream has arrived: the FPGA starts with its power-on state.
        receiving_ = false;
        configured_ = true;
        // The reset comes before the notification, so the sample stream sees the power-on state of
        // the freshly loaded FPGA.
        PowerOnRegisters();
        NotifySampling();
      }
      bytes[0] = configured_ ? 1 : 0;
      return 0;
    // configPinHigh_ starts true, so a high write without a low before it starts nothing. Each low
    // write resets again, and only a low-to-high edge begins taking bytes.
    case kCmdSetConfigPin: {
      const bool high = bytes[0] != 0;
      if (!high) {
        // Start of configuration: the FPGA drops its configuration and waits.
        configured_ = false;
        receiving_ = false;
        statusPin_ = false;
        loadedBytes_ = 0;
        PowerOnRegisters();
        NotifySampling();
      } else if (!configPinHigh_) {
        receiving_ = true;
        statusPin_ = loadFault_ != LoadFault::kStatusNeverRises;
      }
      configPinHigh_ = high;
      return 0;
    }
    // Each pin's level is stored under its own command value, which is the key PinLevel reads it
    // back by.
    case kCmdSetPin7:
    case kCmdSetPin9:
    case kCmdSetPin10:
      pinLevels_[command] = bytes[0] != 0 ? 1 : 0;
      return 0;
    // strncmp over five bytes also compares the terminating zero, so a name that merely starts
    // with the ready pin's name is rejected.
    case kCmdSelectPin:
    case kCmdGetPin:
      if (recordSize < kPinRecordBytes ||
          std::strncmp(reinterpret_cast<const char*>(bytes), kReadyPinName, kPinLevelOffset) != 0) {
        Violation("unknown pin in command " + Hex(command));
        return -EINVAL;
      }
      if (command == kCmdGetPin) {
        // This check comes after the name check, so a wrong name still yields -EINVAL while reads
        // fail.
        if (pinReadFails_) return -EIO;
        // The ready line is active low.
        bytes[kPinLevelOffset] = TransmitterReady() ? 0 : 1;
      }
      return 0;
    case kCmdGetWakeKey:
      bytes[0] = wakeKeyDown_ ? 1 : 0;
      return 0;
    // For example, on revision 2 a byte of 0 stores 1; on any other revision a byte of 0 stores 0.
    case kCmdSetExtIoEn:
      // The byte is inverted on revision 2 boards; the line keeps its logical level.
      lines_["ext_io_en"] = ((bytes[0] != 0) != (boardRevision_ == 2)) ? 1 : 0;
      return 0;
    default:
      break;
  }
  // The remaining set-line commands store the byte as given. Any other command is recorded as a
  // violation and answered with -ENOTTY.
  if (const char* line = LineOfCommand(command)) {
    lines_[line] = bytes[0] != 0 ? 1 : 0;
    return 0;
  }
  Violation("unknown command " + Hex(command));
  return -ENOTTY;
}

// Bytes are taken only between a low-to-high edge of the configuration pin and the status pin
// dropping. An oversized chunk is recorded but still counted. Under kStatusDropsDuringWrite this
// chunk counts, but the status pin falls, so later writes get -EIO and the done pin cannot rise.
int SimFpgaBoard::WriteBitstream(const void* data, size_t size) {
  if (data == nullptr) {
    return -EFAULT;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!receiving_ || !statusPin_) {
    Violation("bitstream written outside configuration");
    return -EIO;
  }
  if (size > kMaxBitstreamChunk) {
    Violation("bitstream chunk of " + std::to_string(size) + " bytes");
  }
  if (loadFault_ == LoadFault::kWriteTakesNothing) return 0;
  if (loadFault_ == LoadFault::kStatusDropsDuringWrite) statusPin_ = false;
  loadedBytes_ += size;
  return static_cast<int>(size);
}

// Only the five names in lines_ can be set; the two computed input lines and any unknown name give
// -1. The level is stored as given, with no revision inversion.
int SimFpgaBoard::SetLine(const std::string& name, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = lines_.find(name);
  if (found == lines_.end()) {
    return -1;
  }
  found->second = on ? 1 : 0;
  return 0;
}

// Two input lines are computed live from the transmitter and the wake key; the rest are read from
// lines_.
int SimFpgaBoard::GetLine(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (name == "spi0_int") {
    return TransmitterReady() ? 1 : 0;
  }
  if (name == "cpu_wkup_3v3") {
    // The key pulls its line low.
    return wakeKeyDown_ ? 0 : 1;
  }
  const auto found = lines_.find(name);
  return found == lines_.end() ? -1 : found->second;
}

// The answer always has the same length as tx and is zero-filled, so rx[0] answers 0 on a good
// message. An empty message takes command 0 and is malformed. For example, tx {0x53, x} on a
// configured FPGA answers {0, value of register 19}.
std::vector<uint8_t> SimFpgaBoard::OnSpiMessage(const SimSpiMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> rx(message.tx.size(), 0);
  const uint8_t command = message.tx.empty() ? 0 : message.tx[0];
  const int reg = command & 0x1F;
  const bool isWrite = (command & 0xE0) == kWriteCommand;
  const bool isRead = (command & 0xE0) == kReadCommand;
  if (message.tx.size() != 2 || (!isWrite && !isRead)) {
    Violation("register message of " + std::to_string(message.tx.size()) + " bytes, command " +
              Hex(command));
    rx.assign(message.tx.size(), kAnswerToMalformed);
    return rx;
  }
  if (!configured_) {
    return rx;  // an unloaded FPGA: reads 0, writes go nowhere
  }
  // After every write, the sampling link is told of any change first, then group power is
  // recomputed from DCDC and ADC_CTRL. This runs even for unrelated registers; only the edges
  // produce notifications.
  if (isWrite) {
    WriteRegister(reg, message.tx[1]);
    NotifySampling();
    UpdateGroupPower(message.busTimeUs);
  } else {
    rx[1] = ReadRegister(reg, message.busTimeUs);
  }
  return rx;
}

// Every write is logged with its time, including writes to read-only registers. A CTRL write with
// the mask-valid bit latches the 16-bit mask from registers 22 (low byte) and 23 (high byte). For
// example, 0x03 and 0x01 latch 0x0103 as valid, while a mask of 0 latches as invalid.
void SimFpgaBoard::WriteRegister(int reg, uint8_t value) {
  writeLog_.push_back({reg, value, std::chrono::steady_clock::now()});
  switch (reg) {
    case kCtrl:
      if (value & kCtrlStrobe) ++strobes_;
      regs_[kCtrl] = value & static_cast<uint8_t>(~kCtrlStrobe);
      if ((value & kCtrlSamplingOn) && !(value & kCtrlSamplingOff)) samplingOn_ = true;
      if ((value & kCtrlSamplingOff) && !(value & kCtrlSamplingOn)) samplingOn_ = false;
      if (value & kCtrlMaskValid) {
        latchedMask_ = static_cast<uint16_t>(regs_[kAdcEnL] | (regs_[kAdcEnH] << 8));
        maskValid_ = latchedMask_ != 0;
      }
      return;
    case kStatus:
    case kExtIn:
    case kKeybIn:
    case kVersion:
    case kTestRead:
      return;  // read-only: the write is only logged
    // The mark id is taken from register 12 at each write here, so register 12 must be staged
    // before register 13 is written.
    case kExtOut:
      regs_[kExtOut] = value;
      markId_ = regs_[kMarkStaging];
      return;
    // Bit 4 of the clock divider is passed on as the mains mode on every write, whether or not it
    // changed.
    case kClkDiv:
      regs_[kClkDiv] = value;
      if (const auto link = converterLink_.lock()) link->OnMains60Hz((value & kClkDiv60Hz) != 0);
      return;
    default:
      regs_[reg] = value;
      return;
  }
}

// Status, external inputs, keypad, version and test-pattern reads are computed rather than stored.
// The scratch register forces its stuck bit: for example, a stored 0x00 with bit 3 stuck high
// reads 0x08. A broken pattern reads 0x94.
uint8_t SimFpgaBoard::ReadRegister(int reg, double busTimeUs) {
  switch (reg) {
    case kStatus:
      return ConverterBusy(busTimeUs) ? kStatusConvertersBusy : 0;
    case kExtIn:
      return externalInputs_ & 0x0F;
    case kKeybIn:
      return static_cast<uint8_t>(KeyboardColumns());
    case kVersion:
      return firmwareVersion_;
    case kTestRead:
      return testPatternBroken_ ? static_cast<uint8_t>(kTestPattern ^ 0x01) : kTestPattern;
    case kTestWrite: {
      uint8_t value = regs_[kTestWrite];
      if (stuckBit_ >= 0) {
        const uint8_t bit = static_cast<uint8_t>(1u << stuckBit_);
        value = stuckLevel_ ? (value | bit) : (value & static_cast<uint8_t>(~bit));
      }
      return value;
    }
    default:
      return regs_[reg];
  }
}

// A row is driven when its KEYB_OUT bit is 0, and each pressed key in a driven row pulls its
// column bit low. For example, with key (1,2) pressed and KEYB_OUT 0xFD, the result is 0x1F &
// ~0x04 = 0x1B. After power-on KEYB_OUT is 0, so every row is driven.
int SimFpgaBoard::KeyboardColumns() const {
  int columns = kNoColumn;
  for (const auto& key : pressed_) {
    const bool rowDriven = (regs_[kKeybOut] & (1 << key.first)) == 0;
    if (rowDriven) columns &= ~(1 << key.second);
  }
  return columns;
}

// Group g is powered when DCDC bit g and ADC_CTRL bit g are set and ADC_CTRL bit 4+g is clear. For
// example, for g=1, DCDC 0x02 with ADC_CTRL 0x02 powers it, and ADC_CTRL 0x22 does not. The
// power-on value 0xF0 keeps every group off. A rising edge stamps both clocks.
void SimFpgaBoard::UpdateGroupPower(double busTimeUs) {
  const uint8_t dcdc = regs_[kDcdc];
  const uint8_t adc = regs_[kAdcCtrl];
  const auto link = converterLink_.lock();
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
    const bool powered = (dcdc & (1 << g)) && (adc & (1 << g)) && !(adc & (1 << (4 + g)));
    if (powered && !groups_[g].powered) {
      groups_[g].since = std::chrono::steady_clock::now();
      groups_[g].sinceBusUs = busTimeUs;
    }
    if (powered != groups_[g].powered && link) link->OnGroupPower(g, powered);
    groups_[g].powered = powered;
  }
}

// statusAt_ never moves backward. For example, if the last judgement was at T with a bus clock of
// 1000us and the bus now reads 1500us while the clock is T+200us, the converters are judged at
// T+500us. Without a link, any powered group still inside its settling time on both clocks is
// busy.
bool SimFpgaBoard::ConverterBusy(double busTimeUs) const {
  const auto now = std::chrono::steady_clock::now();
  // With converters attached, they answer: settling, resetting or calibrating, and only
  // those that are there. Their busy times run on the clock, while a driver polls the status
  // for a count of reads: the register bus may make up a late wake-up out of the next reads'
  // wire time (see SimSpiBus), so the reads can come faster than the wire allows. Time on
  // the wire has passed for the converters too: they are judged at the later of the clock
  // and the last judgement moved on by the bus time spent since.
  if (const auto link = converterLink_.lock()) {
    const auto byBus =
        statusAt_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double, std::micro>(busTimeUs - statusBusUs_));
    statusAt_ = std::max(now, byBus);
    statusBusUs_ = busTimeUs;
    return link->AnyConverterBusy(statusAt_);
  }
  for (const GroupPower& group : groups_) {
    if (!group.powered) continue;
    const double clockUs = std::chrono::duration<double, std::micro>(now - group.since).count();
    // Settling ends by the clock or by the bus clock, whichever comes first.
    if (clockUs < kConverterSettlingUs && busTimeUs - group.sinceBusUs < kConverterSettlingUs) {
      return true;
    }
  }
  return false;
}

bool SimFpgaBoard::IsConfigured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configured_;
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

// Reports the level last set through one of the three auxiliary pin commands, keyed by that
// command; -1 when never set.
int SimFpgaBoard::PinLevel(uint32_t setCommand) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = pinLevels_.find(setCommand);
  return found == pinLevels_.end() ? -1 : found->second;
}

void SimFpgaBoard::SetTransmitterReadySource(std::function<bool()> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  transmitterReadySource_ = std::move(source);
}

// The caller holds mutex_. An empty source counts as ready, so only the flag decides.
bool SimFpgaBoard::TransmitterReady() const {
  return transmitterReady_ && (!transmitterReadySource_ || transmitterReadySource_());
}

void SimFpgaBoard::SetTransmitterReady(bool ready) {
  std::lock_guard<std::mutex> lock(mutex_);
  transmitterReady_ = ready;
}

void SimFpgaBoard::SetWakeKeyDown(bool down) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeKeyDown_ = down;
}

void SimFpgaBoard::SetBoardRevision(int revision) {
  std::lock_guard<std::mutex> lock(mutex_);
  boardRevision_ = revision;
}

void SimFpgaBoard::SetLoadFault(LoadFault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadFault_ = fault;
}

// A negative value installs the failure and replaces any earlier one; zero or a positive value
// removes it.
void SimFpgaBoard::FailCommand(uint32_t command, int negativeErrno) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (negativeErrno < 0) {
    failingCommands_[command] = negativeErrno;
  } else {
    failingCommands_.erase(command);
  }
}

// Zero is raised to 1, so the done pin never rises before at least one byte has been taken.
void SimFpgaBoard::SetBitstreamMinBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bitstreamMinBytes_ = bytes == 0 ? 1 : bytes;
}

void SimFpgaBoard::SetFirmwareVersion(uint8_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  firmwareVersion_ = version;
}

void SimFpgaBoard::SetTestPatternBroken(bool broken) {
  std::lock_guard<std::mutex> lock(mutex_);
  testPatternBroken_ = broken;
}

// A bit outside 0-7 disables the stuck bit; the level is stored regardless.
void SimFpgaBoard::SetStuckScratchBit(int bit, bool level) {
  std::lock_guard<std::mutex> lock(mutex_);
  stuckBit_ = (bit >= 0 && bit < 8) ? bit : -1;
  stuckLevel_ = level;
}

void SimFpgaBoard::SetPinReadFails(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  pinReadFails_ = fail;
}

// The caller holds mutex_. Sampling needs a configured FPGA, sampling switched on and a nonzero
// latched mask all at once.
SimSamplingState SimFpgaBoard::SamplingStateLocked() const {
  // Bit 5 of the external outputs lets the current flow.
  constexpr uint8_t kExtOutCurrentOn = 0x20;
  SimSamplingState state;
  state.sampling = configured_ && samplingOn_ && maskValid_;
  state.mask = latchedMask_;
  state.markId = markId_;
  state.strobes = strobes_;
  state.currentGate = (regs_[kExtOut] & kExtOutCurrentOn) != 0;
  return state;
}

SimSamplingState SimFpgaBoard::SamplingState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return SamplingStateLocked();
}

// The caller holds mutex_. The link hears only real changes, compared with the last state sent.
// notified_ starts at the default state, so an unchanged default sends nothing.
void SimFpgaBoard::NotifySampling() {
  const SimSamplingState state = SamplingStateLocked();
  if (state == notified_) return;
  notified_ = state;
  if (const auto link = samplingLink_.lock()) link->OnSamplingState(state);
}

void SimFpgaBoard::SetSamplingLink(std::weak_ptr<SimSamplingLink> link) {
  std::lock_guard<std::mutex> lock(mutex_);
  samplingLink_ = std::move(link);
}

void SimFpgaBoard::SetConverterLink(std::weak_ptr<SimConverterLink> link) {
  std::lock_guard<std::mutex> lock(mutex_);
  converterLink_ = std::move(link);
}

// Only the low four bits are kept, matching the four bits ReadRegister reports.
void SimFpgaBoard::SetExternalInputs(uint8_t bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  externalInputs_ = bits & 0x0F;
}

bool SimFpgaBoard::PressKey(int keyCode) {
  const KeyPosition* key = FindKey(keyCode);
  if (!key) return false;
  PressAt(key->row, key->column);
  return true;
}

bool SimFpgaBoard::ReleaseKey(int keyCode) {
  const KeyPosition* key = FindKey(keyCode);
  if (!key) return false;
  ReleaseAt(key->row, key->column);
  return true;
}

// An out-of-range position is ignored before the lock is taken. Pressing a key twice leaves one
// entry, and releasing a key that is not pressed does nothing.
void SimFpgaBoard::PressAt(int row, int column) {
  if (row < 0 || row >= kKeypadRows || column < 0 || column >= kKeypadColumns) return;
  std::lock_guard<std::mutex> lock(mutex_);
  pressed_.insert({row, column});
}

void SimFpgaBoard::ReleaseAt(int row, int column) {
  std::lock_guard<std::mutex> lock(mutex_);
  pressed_.erase({row, column});
}

// Returns the stored byte, not the computed read. For example, the status register gives its
// stored value here, never the busy bit. Out-of-range indexes give 0.
uint8_t SimFpgaBoard::Register(int reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (reg >= 0 && reg < kRegisterCount) ? regs_[reg] : 0;
}

std::vector<SimRegisterWrite> SimFpgaBoard::WriteLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeLog_;
}

void SimFpgaBoard::ClearWriteLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  writeLog_.clear();
}

std::vector<std::string> SimFpgaBoard::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}

bool SimFpgaBoard::IsSampling() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configured_ && samplingOn_ && maskValid_;
}

uint16_t SimFpgaBoard::ChannelMask() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latchedMask_;
}

uint8_t SimFpgaBoard::MarkId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return markId_;
}

int SimFpgaBoard::StrobeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return strobes_;
}

bool SimFpgaBoard::IsGroupPowered(int group) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return group >= 0 && group < static_cast<int>(groups_.size()) && groups_[group].powered;
}

// Without a register bus the bus clock counts as 0.
bool SimFpgaBoard::AnyConverterBusy() const {
  // The bus clock first: the bus calls into the board with its own lock held.
  const double busTimeUs = registerBus_ ? registerBus_->BusTimeUs() : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return ConverterBusy(busTimeUs);
}
