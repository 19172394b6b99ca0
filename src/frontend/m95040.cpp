// The board EEPROMs' instruction set on the A/D bus, through the object's EEPROM select word.
// Each operation is one message; a failed transfer is printed with the operation's name and
// answered as the negative transfer result. A write never crosses a page and never waits for
// ever on a busy chip.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "frontend/adc1256.h"

namespace {

// Each instruction is the first byte of its own message.
constexpr uint8_t kWren = 0x06;
constexpr uint8_t kWrdi = 0x04;
constexpr uint8_t kRdsr = 0x05;
constexpr uint8_t kWrsr = 0x01;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWrite = 0x02;

// Status-register bits, split into the cached fields by StoreE2Status.
constexpr uint8_t kStatusWip = 0x01;
constexpr uint8_t kStatusWel = 0x02;
constexpr uint8_t kStatusBlockProtect = 0x0C;

constexpr int kSmallPageBytes = 16;
constexpr int kLargePageBytes = 32;

// Polls of a write: the chip's busy flag, then the write-enable latch.
constexpr int kBusyPolls = 250;
constexpr int kEnableTries = 4;
// Each busy poll and each enable try pauses this long, so a chip that stays busy through all polls
// is given up after at least 25 ms.
constexpr auto kPollPause = std::chrono::microseconds(100);

}  // namespace

// Caches the raw status byte and its three fields; E2WriteStatus rebuilds the byte from the
// fields, not from e2Status_.
void Adc1256::StoreE2Status(uint8_t status) {
  e2Status_ = status;
  e2BlockProtect_ = status & kStatusBlockProtect;
  e2WriteEnabled_ = (status & kStatusWel) != 0;
  e2WriteInProgress_ = (status & kStatusWip) != 0;
}

// Holds only when the upper four status bits are all set, so the form is only as current as the
// last E2ReadStatus.
bool Adc1256::E2SmallForm() const { return (e2Status_ & 0x70) != 0 && (e2Status_ & 0xF0) == 0xF0; }

int Adc1256::E2PageSize() const { return E2SmallForm() ? kSmallPageBytes : kLargePageBytes; }

namespace {

// The instruction and address bytes in the addressing form.
std::vector<uint8_t> Header(bool smallForm, uint8_t instruction, unsigned address) {
  // The small form folds the address bits above bit 7 into the instruction from bit 3 up: address
  // 0x1AB with kRead gives 0x0B, 0xAB.
  if (smallForm) {
    return {static_cast<uint8_t>(instruction | ((address >> 5) & ~7u)),
            static_cast<uint8_t>(address & 0xFF)};
  }
  // The large form sends a two-byte address, high byte first: 0x1AB gives 0x03, 0x01, 0xAB.
  return {instruction, static_cast<uint8_t>((address >> 8) & 0xFF),
          static_cast<uint8_t>(address & 0xFF)};
}

}  // namespace

int Adc1256::E2WriteEnable() {
  // One byte sent and nothing read back; success answers 1 rather than the transfer result.
  const int result = Message(eepromSelect_, &kWren, 1, 0, nullptr, nullptr, 0);
  if (result < 0) {
    std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2WriteEnable failed\n", __LINE__);
    return result;
  }
  return 1;
}

int Adc1256::E2WriteDisable() {
  const int result = Message(eepromSelect_, &kWrdi, 1, 0, nullptr, nullptr, 0);
  if (result < 0) {
    std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2WriteDisable failed\n", __LINE__);
    return result;
  }
  return 1;
}

int Adc1256::E2ReadStatus() {
  uint8_t status = 0;
  const int result = Message(eepromSelect_, &kRdsr, 1, 0, nullptr, &status, 1);
  if (result < 0) {
    std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2ReadStatus failed\n", __LINE__);
    return result;
  }
  StoreE2Status(status);
  return 1;
}

int Adc1256::E2WriteStatus() {
  // A failed write-enable is answered at once, without the status write.
  const int enabled = E2WriteEnable();
  if (enabled < 0) return enabled;
  // Built from the cached fields, so a caller sets e2BlockProtect_ first, as E2SetBlockProtect
  // does.
  const uint8_t header[2] = {
      kWrsr, static_cast<uint8_t>(e2BlockProtect_ | (e2WriteEnabled_ ? kStatusWel : 0) |
                                  (e2WriteInProgress_ ? kStatusWip : 0))};
  const int result = Message(eepromSelect_, header, 2, 0, nullptr, nullptr, 0);
  if (result < 0) {
    std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2WriteStatus failed\n", __LINE__);
    return result;
  }
  return 1;
}

int Adc1256::E2SetBlockProtect(int level) {
  // The level lands in the block-protect bits: level 2 gives 0x08.
  e2BlockProtect_ = static_cast<uint8_t>(level * 4);
  return E2WriteStatus();
}

int Adc1256::E2Read(uint8_t* out, unsigned address, int count) {
  if (count < 0) count = 0;  // a negative count reads nothing
  const std::vector<uint8_t> header = Header(E2SmallForm(), kRead, address);
  const int result = Message(eepromSelect_, header.data(), header.size(), 0, nullptr, out,
                             static_cast<size_t>(count));
  if (result < 0) {
    std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2Read failed\n", __LINE__);
    return result;
  }
  // Answers the count asked for (0 for a negative one), not the bytes the transfer moved.
  return count;
}

int Adc1256::E2Write(const uint8_t* data, int address, int count) {
  // Writes at most one page per call and answers the bytes written, so a caller loops, advancing
  // data and address by the answer.
  if (count <= 0 || address < 0) return 0;  // nothing to write, or no place to write it
  for (int poll = 0; poll < kBusyPolls; ++poll) {
    // A failed status read is not checked; the flags then keep their last values.
    E2ReadStatus();
    std::this_thread::sleep_for(kPollPause);
    if (e2WriteInProgress_) continue;

    for (int attempt = 0; attempt < kEnableTries; ++attempt) {
      E2WriteEnable();
      E2ReadStatus();
      std::this_thread::sleep_for(kPollPause);
      if (!e2WriteInProgress_ && e2WriteEnabled_) break;
    }
    // After the tries the write goes ahead even without the latch, with only this message.
    if (!e2WriteEnabled_) {
      std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2Write: not write enabled.\n", __LINE__);
    }
    const int page = E2PageSize();
    // Stops at the page end: page 16, address 20, count 40 gives 16 - 4 = 12 bytes.
    const int n = std::min(count, page - address % page);
    const std::vector<uint8_t> header =
        Header(E2SmallForm(), kWrite, static_cast<unsigned>(address));
    const int result = Message(eepromSelect_, header.data(), header.size(), 0, data, nullptr,
                               static_cast<size_t>(n));
    if (result < 0) {
      std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2Write failed\n", __LINE__);
      return result;
    }
    return n;
  }
  // Every poll found the chip busy: 0 bytes written, the same answer as an empty request.
  std::fprintf(stderr, "Exception: m95040:%d Adc1256::E2Write timeout\n", __LINE__);
  return 0;
}
