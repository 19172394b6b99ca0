// A SPI port whose peer's bytes come from the fuzzer's input, for the harnesses of the board
// drivers: one input byte per transfer says whether it goes wrong (0xEE), then each received
// byte is the next input byte, and an exhausted input answers the bus's idle byte.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/spi_port.h"

struct ReplayInput {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  uint8_t idle = 0x00;  // what the bus reads when nobody drives it
  uint8_t Next() { return at < size ? data[at++] : idle; }
};

// The input of the running fuzz case; every port reads from it.
inline ReplayInput& ReplayBytes() {
  static ReplayInput input;
  return input;
}

// How a transfer marked by 0xEE goes wrong: it fails at once, or it moves one byte too few.
enum class ReplayFault { kFails, kCutShort };

class ReplaySpiPort : public SpiPort {
 public:
  ReplaySpiPort(uint32_t maxSpeedHz, ReplayFault fault) : maxSpeedHz_(maxSpeedHz), fault_(fault) {}
  int SetMode(uint8_t) override { return 0; }
  int GetMode(uint8_t* mode) override { return *mode = 1, 0; }
  int SetBitsPerWord(uint8_t) override { return 0; }
  int GetBitsPerWord(uint8_t* bits) override { return *bits = 8, 0; }
  int SetLsbFirst(bool) override { return 0; }
  int GetLsbFirst(bool* lsb) override { return *lsb = false, 0; }
  int SetMaxSpeedHz(uint32_t) override { return 0; }
  int GetMaxSpeedHz(uint32_t* hz) override { return *hz = maxSpeedHz_, 0; }
  int Transfer(const std::vector<SpiSegment>& segments) override {
    const bool marked = ReplayBytes().Next() == 0xEE;
    if (marked && fault_ == ReplayFault::kFails) return -EIO;
    int count = 0;
    for (const SpiSegment& segment : segments) {
      for (size_t i = 0; i < segment.length; ++i) {
        if (segment.rx) segment.rx[i] = ReplayBytes().Next();
      }
      count += static_cast<int>(segment.length);
    }
    return marked ? count - 1 : count;
  }

 private:
  uint32_t maxSpeedHz_;
  ReplayFault fault_;
};
