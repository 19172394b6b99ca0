// One simulated SPI EEPROM of the board identity memories: 512 bytes with 16-byte pages and
// address bit 8 in the instruction (the small form, whose status reads 1111 in its upper
// nibble), or on demand the large form: two address bytes, 32-byte pages, upper nibble 0.
// Status register with block protection, write-enable latch and a timed write cycle, reads
// with auto-increment and page-wrapping writes. While a write cycle runs only the status is
// answered. Not locked: the A/D bus that owns it serialises every access.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class SimM95040 {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kSizeBytes = 512;
  static constexpr int kPageBytes = 16;
  static constexpr int kLargeSizeBytes = 8192;
  static constexpr int kLargePageBytes = 32;
  static constexpr double kWriteCycleUs = 5000;

  explicit SimM95040(std::string name);

  // The bytes after the select word; answers one byte for each.
  std::vector<uint8_t> OnMessage(const std::vector<uint8_t>& bytes, Clock::time_point now,
                                 std::vector<std::string>& violations);

  uint8_t Status(Clock::time_point now) const;
  const std::vector<uint8_t>& Memory() const { return memory_; }
  // Switches to the large form; the contents become erased.
  void SetLargeForm(bool large);
  // The identity record at address 0: suffix, revision, serial number; the rest of the
  // memory reads erased (0xFF) beyond the record.
  void SetIdentity(int suffix, int revision, int serialNumber);

  // Faults: the chip never finishes its write cycle; the write-enable latch never sets.
  void SetStuckBusy(bool stuck) { stuckBusy_ = stuck; }
  void SetLatchBroken(bool broken) { latchBroken_ = broken; }
  int WriteCycles() const { return writeCycles_; }

 private:
  bool Busy(Clock::time_point now) const { return stuckBusy_ || now < busyUntil_; }
  bool Protected(int address) const;

  std::string name_;
  bool largeForm_ = false;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(kSizeBytes, 0xFF);
  uint8_t blockProtect_ = 0;  // status bits 3-2
  bool writeEnabled_ = false;
  Clock::time_point busyUntil_{};
  bool stuckBusy_ = false;
  bool latchBroken_ = false;
  int writeCycles_ = 0;
};
