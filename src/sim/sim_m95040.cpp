// Simulated identity EEPROM. The write-enable latch clears at the end of every write cycle
// (data or status); a write without the latch, into a protected block, or while busy is
// ignored as the chip would.
#include "sim/sim_m95040.h"

#include <algorithm>
#include <cstdio>

namespace {

// Instruction opcodes. In the small form, READ and WRITE are matched only after bit 3
// (kAddressBit8) is cleared.
constexpr uint8_t kWren = 0x06;
constexpr uint8_t kWrdi = 0x04;
constexpr uint8_t kRdsr = 0x05;
constexpr uint8_t kWrsr = 0x01;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kAddressBit8 = 0x08;

// In the small form, kStatusFixedHigh is ORed into every status read. The block-protect bits are
// status bits 3-2.
constexpr uint8_t kStatusFixedHigh = 0xF0;
constexpr uint8_t kStatusBlockProtect = 0x0C;
constexpr uint8_t kStatusWel = 0x02;
constexpr uint8_t kStatusWip = 0x01;
// Every reply byte starts at this value and keeps it unless a read or a status read fills it in.
constexpr uint8_t kFloating = 0xFF;
constexpr int kRecordBytes = 453;

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%02x", value);
  return text;
}

// duration_cast truncates toward zero when it converts to the steady clock's tick. For example,
// kWriteCycleUs = 5000 gives a 5 ms cycle.
SimM95040::Clock::duration Micros(double us) {
  return std::chrono::duration_cast<SimM95040::Clock::duration>(
      std::chrono::duration<double, std::micro>(us));
}

}  // namespace

SimM95040::SimM95040(std::string name) : name_(std::move(name)) {}

void SimM95040::SetLargeForm(bool large) {
  largeForm_ = large;
  // Resizes the memory and fills it with 0xFF. The block-protect bits and the write-enable latch
  // keep their values.
  memory_.assign(large ? kLargeSizeBytes : kSizeBytes, 0xFF);
}

void SimM95040::SetIdentity(int suffix, int revision, int serialNumber) {
  std::fill(memory_.begin(), memory_.end(), 0xFF);
  // Needs at least kRecordBytes of memory. The serial number is stored low byte first, so 1000 =
  // 0x03E8 puts 0xE8 in byte 2 and 0x03 in byte 3.
  for (int i = 0; i < kRecordBytes; ++i) memory_[i] = 0;
  memory_[0] = static_cast<uint8_t>(suffix);
  memory_[1] = static_cast<uint8_t>(revision);
  memory_[2] = static_cast<uint8_t>(serialNumber & 0xFF);
  memory_[3] = static_cast<uint8_t>((serialNumber >> 8) & 0xFF);
}

uint8_t SimM95040::Status(Clock::time_point now) const {
  return static_cast<uint8_t>((largeForm_ ? 0 : kStatusFixedHigh) | blockProtect_ |
                              (writeEnabled_ ? kStatusWel : 0) | (Busy(now) ? kStatusWip : 0));
}

bool SimM95040::Protected(int address) const {
  const int size = static_cast<int>(memory_.size());
  // The shift yields 0..3. With 512 bytes, case 1 protects 384..511 and case 2 protects 256..511.
  // With 8192 bytes, case 1 starts at 6144.
  switch (blockProtect_ >> 2) {
    case 1:
      return address >= size / 4 * 3;  // the upper quarter
    case 2:
      return address >= size / 2;
    case 3:
      return true;
    default:
      return false;
  }
}

std::vector<uint8_t> SimM95040::OnMessage(const std::vector<uint8_t>& bytes, Clock::time_point now,
                                          std::vector<std::string>& violations) {
  std::vector<uint8_t> rx(bytes.size(), kFloating);
  if (bytes.empty()) {
    violations.push_back(name_ + ": message without an instruction");
    return rx;
  }
  const uint8_t instruction = bytes[0];
  if (instruction == kRdsr) {
    // The instruction byte keeps kFloating. Each later byte repeats the status, so one long
    // message can poll the WIP bit.
    for (size_t i = 1; i < bytes.size(); ++i) rx[i] = Status(now);
    return rx;
  }
  // A write cycle in progress: the chip listens to nothing but the status read.
  if (Busy(now)) return rx;

  // The small form carries address bit 8 in the instruction.
  const uint8_t base = largeForm_ ? instruction : instruction & static_cast<uint8_t>(~kAddressBit8);
  switch (instruction) {
    case kWren:
      // With the latch fault, WREN is accepted but WEL stays clear, so later writes are dropped
      // without a violation.
      if (!latchBroken_) writeEnabled_ = true;
      return rx;
    case kWrdi:
      writeEnabled_ = false;
      return rx;
    case kWrsr:
      // A wrong length is reported, but the write still happens when there is at least one data
      // byte and the latch is set. Only bytes[1] is used.
      if (bytes.size() != 2) {
        violations.push_back(name_ + ": status write with " + std::to_string(bytes.size() - 1) +
                             " bytes");
      }
      if (bytes.size() >= 2 && writeEnabled_) {
        blockProtect_ = bytes[1] & kStatusBlockProtect;
        writeEnabled_ = false;
        busyUntil_ = now + Micros(kWriteCycleUs);
        ++writeCycles_;
      }
      return rx;
    default:
      break;
  }
  if (base != kRead && base != kWrite) {
    violations.push_back(name_ + ": unknown instruction " + Hex(instruction));
    return rx;
  }
  const size_t header = largeForm_ ? 3 : 2;
  if (bytes.size() < header) {
    violations.push_back(name_ + ": " + (base == kRead ? "read" : "write") + " without an address");
    return rx;
  }
  const int size = static_cast<int>(memory_.size());
  const int pageBytes = largeForm_ ? kLargePageBytes : kPageBytes;
  // In the small form, instruction 0x0A with address byte 0x10 gives address 0x110. In the large
  // form the address wraps modulo the size, so 0x2005 becomes 5.
  int address = largeForm_ ? ((bytes[1] << 8) | bytes[2]) % size
                           : ((instruction & kAddressBit8) ? 0x100 : 0) | bytes[1];
  if (base == kRead) {
    for (size_t i = header; i < bytes.size(); ++i) {
      rx[i] = memory_[address];
      // A read that runs past the last byte continues at address 0.
      address = (address + 1) % size;
    }
    return rx;
  }
  // Without the latch, or with no data bytes, nothing is written and no cycle starts.
  if (!writeEnabled_ || bytes.size() == header) return rx;
  // The bytes land in the page latch, wrapping inside the page; the cycle starts when the
  // chip is deselected at the end of the message.
  const int pageStart = address - address % pageBytes;
  // For example, address 0x1E with 16-byte pages gives pageStart 0x10 and offset 14, so four bytes
  // land at 0x1E, 0x1F, 0x10 and 0x11.
  int offset = address % pageBytes;
  for (size_t i = header; i < bytes.size(); ++i) {
    const int target = pageStart + offset;
    // Protected bytes are skipped, but the cycle still runs and clears the latch.
    if (!Protected(target)) memory_[target] = bytes[i];
    offset = (offset + 1) % pageBytes;
  }
  // When more than a page is sent, later bytes overwrite earlier ones in the same page latch.
  if (bytes.size() - header > static_cast<size_t>(pageBytes)) {
    violations.push_back(name_ + ": write of " + std::to_string(bytes.size() - header) +
                         " bytes wrapped inside its page");
  }
  writeEnabled_ = false;
  busyUntil_ = now + Micros(kWriteCycleUs);
  ++writeCycles_;
  return rx;
}
