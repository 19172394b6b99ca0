// An SPI master port ("/dev/spidev0.N"): mode, word size and clock, and full-duplex transfers
// made of segments that run back to back under one chip select, as one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpiSegment {
  const uint8_t* tx = nullptr;  // bytes sent; zeros are sent when null
  uint8_t* rx = nullptr;        // bytes received; discarded when null
  size_t length = 0;
  uint32_t speedHz = 0;   // 0: the port's speed
  uint16_t delayUs = 0;   // pause after the segment
  bool csChange = false;  // release chip select after the segment
};

class SpiPort {
 public:
  virtual ~SpiPort() = default;
  // Each answers 0 or more on success, a negative errno on failure.
  virtual int SetMode(uint8_t mode) = 0;
  virtual int GetMode(uint8_t* mode) = 0;
  virtual int SetBitsPerWord(uint8_t bits) = 0;
  virtual int GetBitsPerWord(uint8_t* bits) = 0;
  virtual int SetLsbFirst(bool lsbFirst) = 0;
  virtual int GetLsbFirst(bool* lsbFirst) = 0;
  virtual int SetMaxSpeedHz(uint32_t hz) = 0;
  virtual int GetMaxSpeedHz(uint32_t* hz) = 0;
  // Runs the segments as one message; answers the number of bytes moved.
  virtual int Transfer(const std::vector<SpiSegment>& segments) = 0;
};
