// The simulated relay board's register file and relay matrix. Time is the monotonic clock:
// a contact latches only when its coil was energised for the minimum pulse time.

#include "sim/sim_relay_board.h"

#include <algorithm>
#include <cstdio>

namespace {

// Command byte layout: bit 7 means write, bit 6 means read, bits 5-2 give the register, and bits
// 1-0 must be zero.
constexpr uint8_t kWriteCommand = 0x80;
constexpr uint8_t kReadCommand = 0x40;
constexpr uint8_t kCommandLowBits = 0x03;

// Bits of register 0. kReadBackMode is matched only when both of its bits are set, and then it
// selects the contact read-back.
constexpr uint8_t kDriveOff = 0x01;
constexpr uint8_t kDriversEnabled = 0x02;
constexpr uint8_t kDriveOn = 0x04;
constexpr uint8_t kPulse = 0x08;
constexpr uint8_t kReadBackMode = 0x30;

constexpr uint8_t kSenseCoilCurrent = 0x04;
constexpr uint8_t kSenseColumnVoltageOk = 0x18;
constexpr uint8_t kSenseOvervoltage = 0x30;
constexpr uint8_t kSenseSeveralColumns = 0x08;
// Read-back answers: pass A (kDriveOn clear) gives kPassAOn or kPassAOff, and pass B (kDriveOn
// set) gives kPassBOn or kPassBOff.
constexpr uint8_t kPassAOn = 0x20;
constexpr uint8_t kPassAOff = 0x00;
constexpr uint8_t kPassBOn = 0x38;
constexpr uint8_t kPassBOff = 0x30;

constexpr uint8_t kFlashStartRead = 0x10;
constexpr uint8_t kFlashStartWrite = 0x20;
constexpr uint8_t kFlashBusy = 0x40;
constexpr uint8_t kFlashValid = 0x80;
// After a flash write, the control register reads kFlashBusy this many times before it answers
// normally.
constexpr int kFlashBusyReadsAfterWrite = 2;

// A relay's index is row + 8 * column. With 22 columns that makes 176 slots, and index 175 (row 7,
// column 21) is dropped because it is not below kPositions.
constexpr int kDriveRows = 8;
constexpr int kMaxCoils = 4;
constexpr uint32_t kColumnMask = (1u << 22) - 1;
constexpr uint32_t kTimingMask = (1u << 26) - 1;
constexpr uint8_t kSelfTestXor = 0xAD;

enum Reg : uint8_t {
  REG_DRIVER = 0,
  REG_SENSE = 1,
  REG_ROW_COLUMNS = 2,
  REG_SCRATCH = 4,
  REG_TIMING = 6,
  REG_FLASH_CONTROL = 12,
  REG_FLASH_DATA = 13,
  REG_VERSION = 15,
};

// Register 2 can only be written. Registers 1 and 15 can only be read.
bool Readable(uint8_t reg) { return reg != REG_ROW_COLUMNS && reg <= REG_VERSION; }
bool Writable(uint8_t reg) {
  return reg == REG_DRIVER || reg == REG_ROW_COLUMNS || reg == REG_SCRATCH || reg == REG_TIMING ||
         reg == REG_FLASH_CONTROL || reg == REG_FLASH_DATA;
}
bool Known(uint8_t reg) { return Readable(reg) || Writable(reg); }

// Each pass clears the lowest set bit, so 0b1011 takes three passes and counts 3.
int PopCount(uint32_t bits) {
  int count = 0;
  for (; bits; bits &= bits - 1) ++count;
  return count;
}

}  // namespace

SimRelayBoard::SimRelayBoard(const SimRelayBoardOptions& options) : options_(options) {
  // Bytes 0-3 hold kind, revision, then the serial number high byte first, so 1000 gives 0x03,
  // 0xE8. Bytes 4-7 stay 0.
  flash_[0] = options.kind;
  flash_[1] = options.revision;
  flash_[2] = static_cast<uint8_t>(options.serial >> 8);
  flash_[3] = static_cast<uint8_t>(options.serial & 0xFF);
}

void SimRelayBoard::SetContactListener(ContactListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

std::vector<uint8_t> SimRelayBoard::OnSpiMessage(const SimSpiMessage& message) {
  // Reply byte 0, sent during the command byte, is always 0. A silent board or an empty message
  // gets all zeros.
  std::vector<uint8_t> reply(message.tx.size(), 0);
  bool changed = false;
  // The listener is copied under the lock and called after the lock is released. A listener that
  // calls back into the board, for example Contact(), therefore does not block on the
  // non-recursive mutex_.
  ContactListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent_ || message.tx.empty()) return reply;
    const uint8_t command = message.tx[0];
    const bool write = (command & kWriteCommand) != 0;
    const bool read = (command & kReadCommand) != 0;
    // For example, 0x98 is a write (bit 7) of register (0x98 >> 2) & 0x0F = 6.
    const uint8_t reg = (command >> 2) & 0x0F;
    // The transfer must arrive as exactly two segments, the first of them one byte long.
    if (message.segmentLengths.size() != 2 || message.segmentLengths[0] != 1) {
      Violation("message is not one command byte and one data segment");
      return reply;
    }
    // write == read rejects a command with both bits set and one with neither set.
    if (write == read || (command & kCommandLowBits) || !Known(reg)) {
      char text[64];
      snprintf(text, sizeof text, "bad command byte 0x%02x", command);
      Violation(text);
      return reply;
    }
    const size_t length = message.tx.size() - 1;
    if (write) {
      if (!Writable(reg)) {
        Violation("write of read-only register " + std::to_string(reg));
        return reply;
      }
      changed = Write(reg, message.tx.data() + 1, length);
    } else {
      // A read may ask for at most 4 data bytes.
      if (!Readable(reg) || length > 4) {
        Violation("bad read of register " + std::to_string(reg));
        return reply;
      }
      Read(reg, reply.data() + 1, length);
    }
    // Only Write can set changed, so reads never notify the listener.
    if (changed) listener = listener_;
  }
  if (listener) listener();
  return reply;
}

bool SimRelayBoard::Energising() const {
  // A pulse needs the drivers enabled, kPulse set, exactly one of kDriveOn and kDriveOff, and
  // read-back mode off.
  const bool on = (reg0_ & kDriveOn) != 0;
  const bool off = (reg0_ & kDriveOff) != 0;
  return (reg0_ & kDriversEnabled) && (reg0_ & kPulse) && (on != off) &&
         (reg0_ & kReadBackMode) != kReadBackMode;
}

std::vector<int> SimRelayBoard::SelectedIndexes() const {
  std::vector<int> indexes;
  // For example, row 3 with columns 0 and 2 selected gives indexes 3 and 19.
  for (int column = 0; column < 22; ++column) {
    if (!(columns_ & (1u << column))) continue;
    const int index = row_ + kDriveRows * column;
    if (index < kPositions) indexes.push_back(index);
  }
  return indexes;
}

bool SimRelayBoard::UpdateEnergising(Clock::time_point now) {
  const bool energising = Energising();
  // Setting both directions is reported here. Energising() is false in that case, so no pulse
  // runs.
  if ((reg0_ & kDriversEnabled) && (reg0_ & kPulse) && (reg0_ & kDriveOn) && (reg0_ & kDriveOff)) {
    Violation("coils energised in both directions");
  }
  bool changed = false;
  // A pulse ends when energising stops or when the selection changes. Rewriting the same row and
  // columns leaves it running.
  if (energised_ && (!energising || SelectedIndexes() != energisedIndexes_)) {
    const auto heldUs =
        std::chrono::duration_cast<std::chrono::microseconds>(now - energisedSince_).count();
    // A pulse that is too short moves no contact, but it still counts as ended.
    if (heldUs < options_.minPulseUs) {
      Violation("pulse too short: " + std::to_string(heldUs) + " us");
    } else {
      for (int index : energisedIndexes_) {
        Relay& relay = relays_[index];
        // Unmounted and stuck relays keep their contact whatever the coil does.
        if (!relay.mounted || relay.stuck != Stuck::kNone) continue;
        if (relay.contact != energisedTowardsOn_) {
          relay.contact = energisedTowardsOn_;
          changed = true;
        }
      }
    }
    energised_ = false;
    pulseEnded_ = true;
    pulseEndedAt_ = now;
  }
  // When the selection changed while energising went on, the block above has already cleared
  // energised_. A new pulse for the new selection therefore starts in the same call.
  if (energising && !energised_) {
    energised_ = true;
    energisedTowardsOn_ = (reg0_ & kDriveOn) != 0;
    energisedIndexes_ = SelectedIndexes();
    energisedSince_ = now;
    ++pulses_;
    // This counts every selected column bit, including one whose index is beyond kPositions.
    const int coils = PopCount(columns_);
    maxCoils_ = std::max(maxCoils_, coils);
    if (coils > kMaxCoils) Violation("more than 4 coils energised: " + std::to_string(coils));
  }
  return changed;
}

bool SimRelayBoard::Write(uint8_t reg, const uint8_t* data, size_t length) {
  // The time is taken when the write arrives, so pulse lengths are the spacing between SPI writes.
  const Clock::time_point now = Clock::now();
  if (length == 0) {
    Violation("write without data to register " + std::to_string(reg));
    return false;
  }
  switch (reg) {
    case REG_DRIVER: {
      const uint8_t old = reg0_;
      reg0_ = data[0];
      // A release is a write of exactly 0 while the drivers were enabled. Releasing while kPulse
      // is set is a violation; otherwise the time since the last pulse ended is checked.
      if (reg0_ == 0 && (old & kDriversEnabled)) {
        if (old & kPulse) {
          Violation("drivers released while pulsing");
        } else if (pulseEnded_) {
          const auto sinceUs =
              std::chrono::duration_cast<std::chrono::microseconds>(now - pulseEndedAt_).count();
          if (sinceUs < options_.minDriverReleaseUs) {
            Violation("drivers released " + std::to_string(sinceUs) + " us after the pulse");
          }
        }
      }
      // Writing 0 forgets the pulse end, so each pulse gets its release check only once.
      if (reg0_ == 0) pulseEnded_ = false;
      // Writes to register 0 or register 2 restart the count of read-back reads for the
      // slow-readback fault.
      readsSinceSelect_ = 0;
      return UpdateEnergising(now);
    }
    case REG_ROW_COLUMNS:
      // The row is the low 3 bits. Columns come from bytes 1-3, low byte first, with the top byte
      // cut to 6 bits: {1, 0x05, 0, 0} gives row 1 and columns 0 and 2. A 2- or 3-byte write
      // changes only the row and is reported.
      row_ = data[0] & 7;
      if (length >= 4) {
        columns_ = (data[1] | (data[2] << 8) | (static_cast<uint32_t>(data[3] & 0x3F) << 16)) &
                   kColumnMask;
      } else if (length != 1) {
        Violation("register 2 written with " + std::to_string(length) + " bytes");
      }
      readsSinceSelect_ = 0;
      return UpdateEnergising(now);
    case REG_SCRATCH:
      scratch_ = data[0];
      return false;
    case REG_TIMING: {
      uint32_t word = 0;
      // The value is assembled low byte first from at most 4 bytes, so a shorter write zeroes the
      // upper bytes. It is then cut to 26 bits.
      for (size_t k = 0; k < length && k < 4; ++k)
        word |= static_cast<uint32_t>(data[k]) << (8 * k);
      timing_ = word & kTimingMask;
      return false;
    }
    case REG_FLASH_CONTROL: {
      // The address is 3 bits. If both start bits are set, the read wins; if neither is set,
      // nothing happens.
      const unsigned address = data[0] & 7;
      if (data[0] & kFlashStartRead) {
        flashData_ = flash_[address];
        flashControl_ = kFlashValid;
      } else if (data[0] & kFlashStartWrite) {
        flash_[address] = flashData_;
        flashControl_ = 0;
        flashBusyReads_ = kFlashBusyReadsAfterWrite;
      }
      return false;
    }
    case REG_FLASH_DATA:
      flashData_ = data[0];
      return false;
    default:
      return false;
  }
}

uint8_t SimRelayBoard::SenseByte() {
  const bool driving = (reg0_ & kDriversEnabled) && (reg0_ & kPulse);
  // Read-back mode is checked before the drive state. It answers only while kPulse is set.
  if ((reg0_ & kReadBackMode) == kReadBackMode) {
    if (!(reg0_ & kPulse)) return 0;
    // Read-back needs exactly one column. Zero or several columns is reported.
    if (PopCount(columns_) != 1) {
      Violation("read-back with " + std::to_string(PopCount(columns_)) + " columns enabled");
      return kSenseSeveralColumns;
    }
    const std::vector<int> selected = SelectedIndexes();
    if (selected.empty()) return 0;
    const Relay& relay = relays_[selected[0]];
    const bool passB = (reg0_ & kDriveOn) != 0;
    // Pass A shows the ON pattern while pass B shows OFF, so the two passes disagree.
    if (relay.unknownReadback) return passB ? kPassBOff : kPassAOn;
    bool on = relay.contact;
    // Only read-back reads advance the count. With slowReads = 2, the first two reads after a
    // selection show the inverted contact.
    if (readsSinceSelect_++ < relay.slowReads) on = !on;
    return passB ? (on ? kPassBOn : kPassBOff) : (on ? kPassAOn : kPassAOff);
  }
  if (!driving) return 0;
  uint8_t sense = 0;
  for (int index : SelectedIndexes()) {
    // Coil current shows if any selected relay is mounted.
    if (relays_[index].mounted) sense |= kSenseCoilCurrent;
  }
  // Column voltage OK is reported only in the off direction, unless the low-driver fault is set.
  // The overvoltage fault shows only in the on direction.
  if (reg0_ & kDriveOff) {
    if (!columnDriverLow_) sense |= kSenseColumnVoltageOk;
  } else if (columnOvervoltage_) {
    sense |= kSenseOvervoltage;
  }
  return sense;
}

void SimRelayBoard::Read(uint8_t reg, uint8_t* out, size_t length) {
  uint8_t value = 0;
  switch (reg) {
    case REG_DRIVER:
      // The mismatch fault flips bit 7 of what was written.
      value = reg0Mismatch_ ? static_cast<uint8_t>(reg0_ ^ 0x80) : reg0_;
      break;
    case REG_SENSE:
      value = SenseByte();
      break;
    case REG_SCRATCH:
      value = scratch_;
      // The scratch register reads inverted when its stored value equals j XOR 0xAD. For example,
      // j = 1 makes a written 0xAC read back as 0x53.
      if (failScratch_ >= 0 && scratch_ == static_cast<uint8_t>(failScratch_ ^ kSelfTestXor)) {
        value = static_cast<uint8_t>(~value);
      }
      break;
    case REG_TIMING:
      // Low byte first. OnSpiMessage limits reads to 4 bytes, so the shift stays below 32.
      for (size_t k = 0; k < length; ++k) out[k] = static_cast<uint8_t>(timing_ >> (8 * k));
      return;
    case REG_FLASH_CONTROL:
      // Each busy read uses up one of the post-write busy reads. SetFlashBusy keeps the register
      // busy for as long as it is set.
      if (flashBusy_ || flashBusyReads_ > 0) {
        if (flashBusyReads_ > 0) --flashBusyReads_;
        value = kFlashBusy;
      } else {
        // After a read start this is kFlashValid; after a write start it is 0.
        value = flashNeverValid_ ? 0 : flashControl_;
      }
      break;
    case REG_FLASH_DATA:
      value = flashData_;
      break;
    case REG_VERSION:
      value = kVersion;
      break;
    default:
      break;
  }
  // All other registers repeat their one byte for every requested byte. Registers with no case
  // here read 0.
  for (size_t k = 0; k < length; ++k) out[k] = value;
}

// The caller must hold mutex_.
void SimRelayBoard::Violation(const std::string& text) { violations_.push_back(text); }

// ---- Faults and observation

void SimRelayBoard::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void SimRelayBoard::FailScratch(int j) {
  std::lock_guard<std::mutex> lock(mutex_);
  failScratch_ = j;
}

void SimRelayBoard::SetUnmounted(int position) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Positions are 1-based, 1..175. Any other position is ignored.
  if (position >= 1 && position <= kPositions) relays_[position - 1].mounted = false;
}

void SimRelayBoard::SetStuck(int position, Stuck stuck) {
  ContactListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (position < 1 || position > kPositions) return;
    Relay& relay = relays_[position - 1];
    relay.stuck = stuck;
    // A stuck relay's contact is forced to match, and the listener is called even if the contact
    // did not change.
    if (stuck != Stuck::kNone) relay.contact = stuck == Stuck::kOn;
    listener = listener_;
  }
  if (listener) listener();
}

void SimRelayBoard::SetContact(int position, bool on) {
  ContactListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (position < 1 || position > kPositions) return;
    // Bypasses the coil logic and the stuck state. The listener is called even if the value is
    // unchanged.
    relays_[position - 1].contact = on;
    listener = listener_;
  }
  if (listener) listener();
}

void SimRelayBoard::SetUnknownReadback(int position) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position >= 1 && position <= kPositions) relays_[position - 1].unknownReadback = true;
}

void SimRelayBoard::SetSlowReadback(int position, int reads) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position >= 1 && position <= kPositions) relays_[position - 1].slowReads = reads;
}

void SimRelayBoard::SetColumnDriverLow(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  columnDriverLow_ = on;
}

void SimRelayBoard::SetColumnOvervoltage(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  columnOvervoltage_ = on;
}

void SimRelayBoard::SetFlashBusy(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  flashBusy_ = on;
}

void SimRelayBoard::SetFlashNeverValid(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  flashNeverValid_ = on;
}

void SimRelayBoard::SetReg0Mismatch(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  reg0Mismatch_ = on;
}

bool SimRelayBoard::Contact(int position) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A position out of range reads as open.
  return position >= 1 && position <= kPositions && relays_[position - 1].contact;
}

std::vector<int> SimRelayBoard::ClosedPositions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> closed;
  for (int index = 0; index < kPositions; ++index) {
    // Positions are reported 1-based.
    if (relays_[index].contact) closed.push_back(index + 1);
  }
  return closed;
}

int SimRelayBoard::Pulses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pulses_;
}

int SimRelayBoard::MaxCoilsAtOnce() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxCoils_;
}

std::vector<std::string> SimRelayBoard::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}

// Resets only the counters and violations. Contacts, faults, register values and any running pulse
// are kept.
void SimRelayBoard::ClearObservations() {
  std::lock_guard<std::mutex> lock(mutex_);
  pulses_ = 0;
  maxCoils_ = 0;
  violations_.clear();
}
