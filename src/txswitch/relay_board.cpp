// The relay-matrix board driver. Every register access is one two-segment SPI message
// (command byte, then the data bytes) under one chip select. Relay faults found by the coil
// test or the read-back go to the project's event log, at most four times per relay.

#include "txswitch/relay_board.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/device_provider.h"
#include "store/log.h"

namespace {

// Command byte of every transfer: bit 7 marks a write and bit 6 a read, and the register number
// sits in bits 2 to 5. Register 13 read, for example, gives 0x40 | (13 << 2) = 0x74.
constexpr uint8_t kWriteCommand = 0x80;
constexpr uint8_t kReadCommand = 0x40;
// ReadReg refuses any length above this with -EINVAL, so every read buffer holds at most four
// bytes.
constexpr int kMaxReadLength = 4;
constexpr uint8_t kSpiMode = 1;

// Driver control bits of register 0.
constexpr uint8_t kDriveOff = 0x01;
// The bits up to kPulse are set one by one when the drivers are switched on, and cleared in
// reverse order when they are switched off.
constexpr uint8_t kDriversEnabled = 0x02;
constexpr uint8_t kDriveOn = 0x04;
constexpr uint8_t kPulse = 0x08;
// Both read-back modes include the kPulse bit; CheckRelay clears that bit again after each of its
// reads.
constexpr uint8_t kReadBackPassA = 0x38;
constexpr uint8_t kReadBackPassB = 0x3C;

// Sense byte.
constexpr uint8_t kSenseCoilCurrent = 0x04;
// An OFF pulse counts as healthy only when both bits of this mask are set in the sense byte.
constexpr uint8_t kSenseColumnVoltageOk = 0x18;
// Checked only after an ON pulse that showed no coil current; any bit of this mask set adds the
// overvoltage message.
constexpr uint8_t kSenseColumnOvervoltage = 0x30;
// Only these bits of the sense byte are compared with the pass patterns below.
constexpr uint8_t kSenseContact = 0x38;
// Contact patterns of the two read-back passes.
constexpr uint8_t kPassAOn = 0x20;
// Off reads as 0x00 in pass A and 0x30 in pass B, on as 0x20 and 0x38; any other pair means an
// unknown state.
constexpr uint8_t kPassAOff = 0x00;
constexpr uint8_t kPassBOn = 0x38;
constexpr uint8_t kPassBOff = 0x30;
// The read-back circuit may need a few reads to settle on the contact's pattern.
constexpr int kReadBackTries = 11;

// Up to four coils of one drive row are energised at once: what the coil drivers carry.
constexpr int kCoilsPerPulse = 4;

// Both scratch-register tests walk all 256 byte values; SelfTest XORs the loop index with
// kSelfTestXor, which only changes the order.
constexpr int kSelfTestPatterns = 256;
constexpr uint8_t kSelfTestXor = 0xAD;

// Flash control register.
constexpr uint8_t kFlashStartRead = 0x10;
// A start command ORs a flash address of 0 to 7 with one of the start bits; the control register
// then reports busy and valid in bits 6 and 7.
constexpr uint8_t kFlashStartWrite = 0x20;
constexpr uint8_t kFlashBusy = 0x40;
constexpr uint8_t kFlashValid = 0x80;
constexpr unsigned kFlashAddressMask = 7;
enum FlashAddress : unsigned {
  FLASH_KIND = 0,
  FLASH_REVISION = 1,
  FLASH_SERIAL_HIGH = 2,
  FLASH_SERIAL_LOW = 3
};

// Version register: hardware version in bits 6-7, logic version in bits 0-5.
constexpr int kExpectedHardwareVersion = 1;

// Timing word of register 6.
constexpr unsigned kTimingLowBits = 10;
// The timing word is 26 bits: 10 low bits, then 16 high bits.
constexpr unsigned kTimingLowMask = (1u << kTimingLowBits) - 1;
constexpr unsigned kTimingHighMask = 0xFFFF;

// Faults of one relay reach the event log at most this many times plus one.
constexpr int kMaxLoggedFaultIndex = 3;
// Event source passed to LogEvent for every relay fault.
constexpr int kEventSourceSwitch = 8;

// TestPulse reads the sense register this many times, once a second, while the coil is held.
constexpr int kTestPulseReads = 10;

// Zero and negative waits return at once, so a timing field set to 0 skips that wait.
void SleepUs(int microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// Positions 1 to 175 run down the 8 drive rows, then on to the next column. Position 23, for
// example, gives drive row 22 % 8 = 6 and drive column 22 / 8 = 2.
int DriveRowOf(int position) { return (position - 1) % RelayBoard::kDriveRows; }
int DriveColumnOf(int position) { return (position - 1) / RelayBoard::kDriveRows; }

}  // namespace

// The SPI port is opened here, before any test, so SelfTest and every later call rely on the
// outcome of OpenDevice.
RelayBoard::RelayBoard(const wxString& name, Device* parent, const char* path, int index,
                       const RelayBoardTiming& timing)
    : Device(name, parent), path_(path), index_(index), timing_(timing) {
  OpenDevice();
}

RelayBoard::~RelayBoard() = default;

// If the open fails, port_ stays empty and every WriteReg or ReadReg afterwards returns -ENODEV
// instead of transferring. The speed is set only when mode and word size can be read back; the
// values read are not used further.
void RelayBoard::OpenDevice() {
  DeviceError error;
  port_ = GetDeviceProvider().OpenSpiPort(path_, &error);
  if (!port_) {
    printf("relay_board:*** Error: Can not open device %s ErrNo=%d\n", path_.c_str(),
           error.errorNumber);
    fflush(stdout);
    return;
  }
  port_->SetMode(kSpiMode);
  uint8_t mode = 0;
  uint8_t bits = 0;
  if (port_->GetMode(&mode) >= 0 && port_->GetBitsPerWord(&bits) >= 0) {
    if (port_->SetMaxSpeedHz(RelayBoard::kSpiMaxSpeedHz) < 0) {
      printf("can't set max speed hz");
      fflush(stdout);
    }
    uint32_t speed = 0;
    port_->GetMaxSpeedHz(&speed);
  }
}

// Only the memory copy changes: the relays are not pulsed and the timing word is not sent to the
// board. The read bits are cleared, so the next SwitchAll pulses every mounted relay in its wanted
// direction.
void RelayBoard::Reset() {
  state_.fill(kMounted | kCoilCurrentSeen);
  timingHigh_ = kTimingHighMask;
  timingLow_ = kTimingLowMask;
  driverMode_ = 0;
}

// ---- Register access

int RelayBoard::WriteReg(unsigned reg, const void* data, int len) {
  // The data length is not checked here; the caller's buffer must hold len bytes. The result of
  // the transfer, or -ENODEV without a port, is kept in lastResult_ for LastResult().
  const uint8_t command = static_cast<uint8_t>(kWriteCommand | (reg << 2));
  if (port_) {
    std::vector<SpiSegment> segments(2);
    segments[0].tx = &command;
    segments[0].length = 1;
    segments[1].tx = static_cast<const uint8_t*>(data);
    segments[1].length = static_cast<size_t>(len);
    lastResult_ = port_->Transfer(segments);
  } else {
    lastResult_ = -ENODEV;
  }
  if (lastResult_ < 0) {
    fprintf(stderr, "Exception: relay_board:%d RelayBoard::WriteReg failed\n", __LINE__);
  }
  return lastResult_;
}

// A length from 0 to 4 is accepted; any other gives -EINVAL without a transfer, and the buffer is
// left untouched.
int RelayBoard::ReadReg(unsigned reg, void* data, int len) {
  const uint8_t command = static_cast<uint8_t>(kReadCommand | (reg << 2));
  if (len < 0 || len > kMaxReadLength) {
    lastResult_ = -EINVAL;
  } else if (port_) {
    std::vector<SpiSegment> segments(2);
    segments[0].tx = &command;
    segments[0].length = 1;
    segments[1].rx = static_cast<uint8_t*>(data);
    segments[1].length = static_cast<size_t>(len);
    lastResult_ = port_->Transfer(segments);
  } else {
    lastResult_ = -ENODEV;
  }
  if (lastResult_ < 0) {
    fprintf(stderr, "Exception: relay_board:%d RelayBoard::ReadReg failed\n", __LINE__);
  }
  return lastResult_;
}

// 3 bits of row and 22 column bits spread over 8 + 8 + 6 bits. Columns 1 << 21, for example, are
// sent as 0x00, 0x00, 0x20.
int RelayBoard::SetRowColEn(unsigned row, int columns) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(row & 7), static_cast<uint8_t>(columns & 0xFF),
                            static_cast<uint8_t>((columns >> 8) & 0xFF),
                            static_cast<uint8_t>((columns >> 16) & 0x3F)};
  return WriteReg(REG_ROW_COLUMNS, bytes, sizeof bytes);
}

int RelayBoard::SetRowColEn(unsigned row) {
  const uint8_t byte = static_cast<uint8_t>(row & 7);
  return WriteReg(REG_ROW_COLUMNS, &byte, 1);
}

// The register is read first only so that the off path can tell whether the drivers are running at
// all. On: direction bit, then enable, then pulse, each as its own write. Off: the driver mode bit
// is dropped, then the pulse bit, then everything, with waits between the steps. Success requires
// the register to read back the last value written.
int RelayBoard::SetRelayDrivers(bool on, bool towardsOn) {
  uint8_t current = 0;
  ReadReg(REG_DRIVER, &current, 1);
  auto write = [this](uint8_t value) {
    const int result = WriteReg(REG_DRIVER, &value, 1);
    if (result < 0) {
      fprintf(stderr, "Exception: relay_board:%d RelayBoard::SetRelayDrivers failed\n", __LINE__);
    }
    return result;
  };
  uint8_t value = 0;
  if (on) {
    value = static_cast<uint8_t>(driverMode_ | (towardsOn ? kDriveOn : kDriveOff));
    for (uint8_t add : {uint8_t{0}, kDriversEnabled, kPulse}) {
      value |= add;
      const int result = write(value);
      if (result < 0) return result;
    }
  } else {
    // The drivers are already off, so there is nothing to release and no read-back is done.
    if ((current & (kDriversEnabled | kPulse)) == 0) return 0;
    value = current;
    if (value & kDriverModeBit) {
      value &= static_cast<uint8_t>(~kDriverModeBit);
      const int result = write(value);
      if (result < 0) return result;
    }
    SleepUs(timing_.driverModeDropUs);
    value &= static_cast<uint8_t>(~kPulse);
    int result = write(value);
    if (result < 0) return result;
    SleepUs(timing_.driverReleaseUs);
    value = 0;
    result = write(value);
    if (result < 0) return result;
  }
  uint8_t readBack = 0;
  ReadReg(REG_DRIVER, &readBack, 1);
  if (readBack != value) {
    fprintf(stderr,
            "Exception: relay_board:%d RelayBoard::SetRelayDrivers failed! wr_data != rd_data\n",
            __LINE__);
    return -1;
  }
  return 0;
}

// A failed read returns 0, which reads as no coil current and no contact pattern.
uint8_t RelayBoard::ReadSense() {
  uint8_t sense = 0;
  ReadReg(REG_SENSE, &sense, 1);
  return sense;
}

// ---- Self test and identity

void RelayBoard::SelfTest() {
  int mismatches = 0;
  for (int j = 0; j < kSelfTestPatterns; ++j) {
    const uint8_t pattern = static_cast<uint8_t>(j ^ kSelfTestXor);
    uint8_t back = 0;
    WriteReg(REG_SCRATCH, &pattern, 1);
    if (ReadReg(REG_SCRATCH, &back, 1) < 0 || back != pattern) ++mismatches;
  }
  SetEnabled(mismatches == 0);
  SetStatus(mismatches == 0 ? kSelfTestPassed : kSelfTestFailed);
}

// Busy is checked on the first control read and valid on the second; the data register is read
// only when both checks pass.
bool RelayBoard::ReadFlash(unsigned address, uint8_t* value) {
  const uint8_t start = static_cast<uint8_t>((address & kFlashAddressMask) | kFlashStartRead);
  WriteReg(REG_FLASH_CONTROL, &start, 1);
  uint8_t control = 0;
  ReadReg(REG_FLASH_CONTROL, &control, 1);
  if (control & kFlashBusy) {
    puts("ERROR: Can't read from flash, busy!");
    return false;
  }
  ReadReg(REG_FLASH_CONTROL, &control, 1);
  if (!(control & kFlashValid)) {
    puts("ERROR: Can't read from flash!");
    return false;
  }
  return ReadReg(REG_FLASH_DATA, value, 1) >= 0;
}

// The serial is high byte then low byte: 0x01 and 0x2C, for example, give 300.
void RelayBoard::ReadIdentity() {
  // A byte whose flash read fails stays 0.
  uint8_t byte = 0;
  kind_ = ReadFlash(FLASH_KIND, &byte) ? byte : 0;
  byte = 0;
  revision_ = ReadFlash(FLASH_REVISION, &byte) ? byte : 0;
  uint8_t high = 0;
  uint8_t low = 0;
  if (!ReadFlash(FLASH_SERIAL_HIGH, &high)) high = 0;
  if (!ReadFlash(FLASH_SERIAL_LOW, &low)) low = 0;
  serial_ = static_cast<uint16_t>((high << 8) | low);
}

void RelayBoard::PrintIdentity() const {
  // The kind is printed as two digits after the fixed prefix, and the board number is one-based.
  fprintf(stderr, "%s #%d:  740522%02d Rev: %d Snr:%d\n", "Relay Board", index_ + 1, kind_,
          revision_, serial_);
}

// Bytes go in FlashAddress order: kind, revision, serial high, serial low. Each byte is written to
// the data register and then started with its address. A busy flag before any byte stops the loop,
// and the bytes after it are not written.
void RelayBoard::WriteIdentity() {
  const uint8_t bytes[4] = {kind_, revision_, static_cast<uint8_t>(serial_ >> 8),
                            static_cast<uint8_t>(serial_ & 0xFF)};
  for (unsigned address = 0; address < 4; ++address) {
    uint8_t control = 0;
    ReadReg(REG_FLASH_CONTROL, &control, 1);
    if (control & kFlashBusy) {
      puts("ERROR: Can't write to flash, busy!");
      return;
    }
    WriteReg(REG_FLASH_DATA, &bytes[address], 1);
    const uint8_t start = static_cast<uint8_t>((address & kFlashAddressMask) | kFlashStartWrite);
    WriteReg(REG_FLASH_CONTROL, &start, 1);
  }
}

// A version byte of 0x45, for example, prints hardware 1 and logic 5.
void RelayBoard::PrintVersion() {
  uint8_t version = 0;
  ReadReg(REG_VERSION, &version, 1);
  fprintf(stderr, "HW version   : %d (%d expected)\n", version >> 6, kExpectedHardwareVersion);
  fprintf(stderr, "CPLD-version : %d\n", version & 0x3F);
}

// Unlike SelfTest, this leaves the enabled flag and status untouched and only returns the error
// count.
int RelayBoard::SpiTest() {
  int errors = 0;
  for (int j = 0; j < kSelfTestPatterns; ++j) {
    const uint8_t pattern = static_cast<uint8_t>(j);
    uint8_t back = 0;
    WriteReg(REG_SCRATCH, &pattern, 1);
    if (ReadReg(REG_SCRATCH, &back, 1) < 0 || back != pattern) ++errors;
  }
  fprintf(stderr, "SPI-Test: %d errors of %d read/wrings", errors, kSelfTestPatterns);
  return errors;
}

// Low 0x3FF and high 0xFFFF give 0x3FFFFFF, which is sent low byte first as FF FF FF 03.
void RelayBoard::WriteTiming() {
  const uint32_t word = (timingLow_ & kTimingLowMask) | ((timingHigh_ & kTimingHighMask) << 10);
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  WriteReg(REG_TIMING, bytes, sizeof bytes);
}

// The value is masked before it is stored, so 0x500 becomes 0x100.
void RelayBoard::SetTimingLow(unsigned value) {
  timingLow_ = value & kTimingLowMask;
  WriteTiming();
}

void RelayBoard::SetTimingHigh(unsigned value) {
  timingHigh_ = value & kTimingHighMask;
  WriteTiming();
}

// A failed read leaves the cached timing values as they were.
void RelayBoard::ReadTiming() {
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (ReadReg(REG_TIMING, bytes, sizeof bytes) < 0) return;
  const uint32_t word =
      bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  timingLow_ = word & kTimingLowMask;
  timingHigh_ = (word >> kTimingLowBits) & kTimingHighMask;
}

// ---- Wanted states

int RelayBoard::PositionOf(int row, int group) {
  // Rows run from 1 to 10 and groups from 0 to 17. Row 3 of group 2 is position 23; row 6 of group
  // 17 would be 176 and is refused.
  if (row < 1 || row > kRows || group < 0 || group >= kGroups || row + kRows * group > kPositions) {
    fprintf(stderr, "Position (%d, %d) outside matrix!\n", row, group);
    return 0;
  }
  return row + kRows * group;
}

// Only the wanted bit changes; no coil moves until SwitchAll, ApplyAll or one of the pulse calls.
void RelayBoard::SetWanted(int row, int group, bool on) {
  const int position = PositionOf(row, group);
  if (position == 0) return;
  uint8_t& state = state_[position - 1];
  state = on ? (state | kWantedOn) : (state & ~kWantedOn);
}

void RelayBoard::SetAllWanted(bool on) {
  for (uint8_t& state : state_) state = on ? (state | kWantedOn) : (state & ~kWantedOn);
}

uint8_t RelayBoard::State(int position) const {
  return position >= 1 && position <= kPositions ? state_[position - 1] : 0;
}

int RelayBoard::LogCount(int position) const {
  return position >= 1 && position <= kPositions ? logCount_[position - 1] : 0;
}

// ---- Coil pulses

int RelayBoard::SwitchRelay(int driveRow, int columns, bool towardsOn, uint8_t* currentSeen) {
  SetRelayDrivers(false, false);
  SetRowColEn(driveRow, columns);
  SetRelayDrivers(true, towardsOn);
  SleepUs(extraSettleUs_);
  SleepUs(timing_.pulseUs);
  const uint8_t sense = ReadSense();
  SetRelayDrivers(false, false);
  SetRowColEn(0, 0);
  if (currentSeen) *currentSeen = sense & kSenseCoilCurrent;
  const char* direction = towardsOn ? "ON" : "OFF";
  if (towardsOn && !(sense & kSenseCoilCurrent)) {
    fprintf(stderr,
            "Switch relay: No current. row_en=0x%02x, col_en=0x%05x, drive to %s, byte_sense = "
            "%0x\n",
            driveRow, columns, direction, sense);
    if (sense & kSenseColumnOvervoltage) {
      fprintf(stderr,
              "Switch relay: Column driver voltage higher than expected. row_en=0x%02x, "
              "col_en=0x%05x, drive to %s, byte_sense = %0x\n",
              driveRow, columns, direction, sense);
    }
  }
  if (!towardsOn && (sense & kSenseColumnVoltageOk) != kSenseColumnVoltageOk) {
    fprintf(stderr,
            "**Driver error. Column driver voltage low. row_en=0x%02x, col_en=0x%05x, drive to "
            "%s, byte_sense = %0x\n",
            driveRow, columns, direction, sense);
  }
  return 0;
}

// Index is zero-based, so position index + 1 lies in this drive row. Relays whose last read-back
// already shows the wanted direction are skipped. Up to four columns are collected and pulsed
// together, and any remainder of the row gets one last pulse.
void RelayBoard::SwitchAll(bool towardsOn) {
  for (int row = 0; row < kDriveRows; ++row) {
    int columns = 0;
    int collected = 0;
    for (int column = 0; column < kDriveColumns; ++column) {
      const int index = row + kDriveRows * column;
      if (index >= kPositions) continue;
      const uint8_t state = state_[index];
      if (!(state & kMounted)) continue;
      const bool wantedOn = (state & kWantedOn) != 0;
      const bool needed =
          towardsOn ? (wantedOn && !(state & kReadOn)) : (!wantedOn && !(state & kReadOff));
      if (!needed) continue;
      columns |= 1 << column;
      if (++collected == kCoilsPerPulse) {
        SwitchRelay(row, columns, towardsOn, nullptr);
        columns = 0;
        collected = 0;
      }
    }
    if (collected > 0) SwitchRelay(row, columns, towardsOn, nullptr);
  }
}

// All OFF pulses come before the ON pulses, and the read-back then records the result and logs any
// mismatch.
void RelayBoard::ApplyAll() {
  SwitchAll(false);
  SwitchAll(true);
  ReadBackAll();
}

// The drive row is taken from the first position, so every position given must share it. Positions
// outside 1 to 175 are skipped, neither changing their wanted bit nor adding a column.
void RelayBoard::PulsePositions(const int* positions, int count, bool towardsOn) {
  int columns = 0;
  for (int k = 0; k < count; ++k) {
    if (positions[k] < 1 || positions[k] > kPositions) continue;
    uint8_t& state = state_[positions[k] - 1];
    state = towardsOn ? (state | kWantedOn) : (state & ~kWantedOn);
    columns |= 1 << DriveColumnOf(positions[k]);
  }
  if (columns != 0) SwitchRelay(DriveRowOf(positions[0]), columns, towardsOn, nullptr);
}

// Positions past 175 are dropped by PulsePositions, so groups near the end pulse fewer coils.
void RelayBoard::PulseGroup(int row, int group, bool towardsOn) {
  const int n = PositionOf(row, group);
  if (n == 0) return;
  // n, n + 8, n + 16 and n + 24 share a drive row in neighbouring columns.
  const int positions[kCoilsPerPulse] = {n, n + kDriveRows, n + 2 * kDriveRows, n + 3 * kDriveRows};
  PulsePositions(positions, kCoilsPerPulse, towardsOn);
}

void RelayBoard::PulseOne(int row, int group, bool towardsOn) {
  const int n = PositionOf(row, group);
  if (n != 0) PulsePositions(&n, 1, towardsOn);
}

// The drivers stay on for about ten seconds plus pulseUs. Each read takes 3 sense bytes, and only
// the third is printed.
void RelayBoard::TestPulse(int driveRow, int columns, bool towardsOn) {
  constexpr int kReadIntervalUs = 1000000;
  SetRelayDrivers(false, false);
  SetRowColEn(driveRow, columns);
  SetRelayDrivers(true, towardsOn);
  for (int k = 0; k < kTestPulseReads; ++k) {
    SleepUs(kReadIntervalUs);
    uint8_t status[3] = {0, 0, 0};
    ReadReg(REG_SENSE, status, sizeof status);
    printf("Status = 0x%x\n", status[2]);
  }
  SleepUs(timing_.pulseUs);
  SetRelayDrivers(false, false);
  SleepUs(timing_.driverReleaseUs);
  SetRowColEn(0, 0);
}

// Each relay is pulsed ON alone. Coil current marks it mounted and clears its read bits; no
// current unmounts it, so SwitchAll skips it and logs a fault. Every relay is then pulsed OFF and
// its wanted bit cleared, so the final read-back expects every contact to be off.
void RelayBoard::CoilTest() {
  for (int n = 1; n <= kPositions; ++n) {
    uint8_t seen = 0;
    SwitchRelay(DriveRowOf(n), 1 << DriveColumnOf(n), true, &seen);
    uint8_t& state = state_[n - 1];
    if (seen) {
      state |= kCoilCurrentSeen | kMounted;
      state &= ~(kReadOff | kReadOn);
    } else {
      state &= ~(kCoilCurrentSeen | kMounted);
      LogFault(n, "Relay error no current through the coil", false, 0);
    }
    SwitchRelay(DriveRowOf(n), 1 << DriveColumnOf(n), false, nullptr);
    state &= ~kWantedOn;
  }
  ReadBackAll();
}

// ---- Contact read-back

uint8_t RelayBoard::ReadContactPattern(bool passB, bool wantedOn) {
  const uint8_t expected =
      passB ? (wantedOn ? kPassBOn : kPassBOff) : (wantedOn ? kPassAOn : kPassAOff);
  uint8_t sense = 0;
  for (int k = 0; k < kReadBackTries; ++k) {
    sense = ReadSense();
    if ((sense & kSenseContact) == expected) break;
  }
  return sense;
}

// The old read and mismatch bits are cleared first. An unknown pattern sets neither read bit nor
// kMismatch, but it still counts as a fault. The logged value packs pass A, pass B and the new
// state into bits 0 to 23: for example 0x20, 0x38 and 0x2A give 0x2A3820.
bool RelayBoard::Classify(int position, uint8_t passA, uint8_t passB, bool checkForm) {
  uint8_t& state = state_[position - 1];
  state &= ~(kMismatch | kReadOff | kReadOn);
  const uint8_t a = passA & kSenseContact;
  const uint8_t b = passB & kSenseContact;
  const bool wantedOn = (state & kWantedOn) != 0;
  const char* message = nullptr;
  if (a == kPassAOff && b == kPassBOff) {
    state |= kReadOff;
    if (wantedOn) {
      state |= kMismatch;
      message = checkForm ? "(C) Relay expected ON - is off " : "Relay expected ON - is OFF";
    }
  } else if (b == kPassBOn && a == kPassAOn) {
    state |= kReadOn;
    if (!wantedOn) {
      state |= kMismatch;
      message = checkForm ? "(C) Relay expected OFF - is on" : "Relay expected OFF - is ON";
    }
  } else {
    message = checkForm ? "(C) Relay unknown state" : "Relay unknown state";
  }
  if (!message) return false;
  LogFault(position, message, true,
           passA | (static_cast<uint32_t>(passB) << 8) | (static_cast<uint32_t>(state) << 16));
  return true;
}

// The first index of each drive column uses the 4-byte form, selecting that column and row 0. The
// other seven use the 1-byte form, which only moves the row. The count includes faults whose log
// entry LogFault suppresses.
int RelayBoard::ReadBackAll() {
  std::array<uint8_t, kPositions> passBytes[2];
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t mode = pass == 0 ? kReadBackPassA : kReadBackPassB;
    WriteReg(REG_DRIVER, &mode, 1);
    SleepUs(timing_.readBackSettleUs);
    for (int index = 0; index < kPositions; ++index) {
      if (index % kDriveRows == 0) {
        SetRowColEn(0, 1 << (index / kDriveRows));
      } else {
        SetRowColEn(index % kDriveRows);
      }
      passBytes[pass][index] = ReadContactPattern(pass == 1, (state_[index] & kWantedOn) != 0);
    }
    const uint8_t off = 0;
    WriteReg(REG_DRIVER, &off, 1);
    SleepUs(timing_.readBackSettleUs);
  }
  int faults = 0;
  for (int index = 0; index < kPositions; ++index) {
    if (Classify(index + 1, passBytes[0][index], passBytes[1][index], false)) ++faults;
  }
  return faults;
}

// Unlike ReadBackAll, each pass reads the sense byte once with no retries, and the faults are
// logged in the "(C)" form.
bool RelayBoard::CheckRelay(int row, int group, uint8_t* state) {
  const int n = PositionOf(row, group);
  if (n == 0) {
    if (state) *state = 0;
    return false;
  }
  SetRowColEn(DriveRowOf(n), 1 << DriveColumnOf(n));
  uint8_t passes[2] = {0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t mode = pass == 0 ? kReadBackPassA : kReadBackPassB;
    WriteReg(REG_DRIVER, &mode, 1);
    SleepUs(timing_.readBackSettleUs);
    passes[pass] = ReadSense();
    // With kPulse cleared, 0x38 becomes 0x30 and 0x3C becomes 0x34.
    const uint8_t withoutPulse = mode & ~kPulse;
    WriteReg(REG_DRIVER, &withoutPulse, 1);
    SleepUs(timing_.readBackSettleUs);
  }
  const uint8_t off = 0;
  WriteReg(REG_DRIVER, &off, 1);
  SetRowColEn(0, 0);
  Classify(n, passes[0], passes[1], true);
  if (state) *state = state_[n - 1];
  return true;
}

// ---- Fault log and texts

void RelayBoard::LogFault(int position, const wxString& message, bool withValue, uint32_t value) {
  // The counter keeps rising, but only counts 0 to 3 are logged, so the fifth and later faults of
  // a relay are only counted. Position 23, for example, is reported as row 3, group 2.
  int& count = logCount_[position - 1];
  const bool log = count <= kMaxLoggedFaultIndex;
  ++count;
  if (!log) return;
  const int row = (position - 1) % kRows + 1;
  const int group = (position - 1) / kRows;
  const wxString where = withValue
                             ? wxString::Format("B%d [%d,%d] 0x%06x", index_ + 1, row, group, value)
                             : wxString::Format("B%d [%d,%d]", index_ + 1, row, group);
  LogEvent(kEventSourceSwitch, where, message, wxString());
}

// Group columns give '1' for wanted ON, '0' for wanted OFF and 'd' for unmounted. Rows 6 to 10 of
// group 17 lie past position 175 and stay blank.
wxString RelayBoard::StatusText() const {
  if (!IsPresent()) return wxString::Format("%s  not present\n", GetName());
  wxString text = wxString::Format("%s Set matrix\n", GetName());
  for (int row = 1; row <= kRows; ++row) {
    text += wxString::Format("%2d - ", row);
    for (int group = 0; group < kGroups; ++group) {
      const int n = row + kRows * group;
      char c = '0';
      if (n > kPositions) {
        c = ' ';
      } else if (!(state_[n - 1] & kMounted)) {
        c = 'd';
      } else if (state_[n - 1] & kWantedOn) {
        c = '1';
      }
      text += c;
      // A dot after every four groups.
      if (group % 4 == 3 && group < kGroups - 2) text += '.';
    }
    text += '\n';
  }
  return text;
}

// The drive layout shows 8 rows by 22 columns, while the other layout shows 10 rows by 18 groups.
// Cells past position 175 are blank in both.
void RelayBoard::PrintMatrix(bool driveLayout) const {
  constexpr char kDisabled = 'd';
  constexpr char kUnknown = '?';
  constexpr char kIncorrect = 'E';
  constexpr char kMountedChar = 'm';
  constexpr char kOn = '1';
  constexpr char kOff = '0';
  printf("%c=Relay disabled. ", kDisabled);
  printf("%c=Unknown state. ", kUnknown);
  printf("%c=Incorrect state. \n", kIncorrect);
  printf("%c=Relay mounted. ", kMountedChar);
  printf("%c=Relay ON. ", kOn);
  printf("%c=Relay OFF. \n", kOff);
  const int rows = driveLayout ? kDriveRows : kRows;
  const int columns = driveLayout ? kDriveColumns : kGroups;
  auto positionAt = [&](int row, int column) {
    return driveLayout ? row + kDriveRows * column + 1 : row + 1 + kRows * column;
  };
  auto setChar = [&](uint8_t state) {
    if (!(state & kMounted)) return kDisabled;
    return (state & kWantedOn) ? kOn : kOff;
  };
  auto statusChar = [&](uint8_t state) {
    if (!(state & kMounted)) return kDisabled;
    if (state & kReadOn) return kOn;
    if (state & kReadOff) return kOff;
    return kUnknown;
  };
  auto errorChar = [&](uint8_t state) {
    if (!(state & kMounted)) return kDisabled;
    if (state & kMismatch) return kIncorrect;
    if (!(state & (kReadOn | kReadOff))) return kUnknown;
    return kMountedChar;
  };
  // Rows are printed from the first function; a second block from secondCharOf goes beside them
  // only when two is true.
  auto printRows = [&](auto charOf, auto secondCharOf, bool two) {
    for (int row = 0; row < rows; ++row) {
      printf("%2d - ", row + 1);
      for (int column = 0; column < columns; ++column) {
        const int n = positionAt(row, column);
        putchar(n > kPositions ? ' ' : charOf(state_[n - 1]));
      }
      if (two) {
        printf("    ");
        for (int column = 0; column < columns; ++column) {
          const int n = positionAt(row, column);
          putchar(n > kPositions ? ' ' : secondCharOf(state_[n - 1]));
        }
      }
      putchar('\n');
    }
  };
  printf("Set matrix\n");
  printRows(setChar, setChar, false);
  printf("Status matrix (kontroll matris)    Error matrix\n");
  printRows(statusChar, errorChar, true);
  fflush(stdout);
}
