// The FPGA configuration device ("/dev/fpga_config.0"): it loads the bitstream written to it
// and switches or reads pins through numbered commands, each with a small argument record
// (one byte for a pin level, a name and a level for a named pin).
#pragma once

#include <cstddef>
#include <cstdint>

class FpgaConfigDevice {
 public:
  virtual ~FpgaConfigDevice() = default;
  // Issues a command with its argument record; the device reads and may change the record.
  // Answers the command's result (0 or more) or a negative errno.
  virtual int Command(uint32_t command, void* record, size_t recordSize) = 0;
  // Writes bitstream bytes; answers the count taken or a negative errno.
  virtual int Write(const void* data, size_t size) = 0;
};
