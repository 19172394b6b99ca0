// The SPI-slave port through which the FPGA streams samples. Two generations of its driver
// exist: the DMA device with start, stop, flush, status, configure and reset commands and
// blocking reads, and the plain stream device read without blocking and restarted by an empty
// write. Both answer 0 or more on success and a negative errno on failure.
#pragma once

#include <cstddef>
#include <cstdint>

enum class SampleStreamKind {
  kDmaCommands,  // "/dev/atmel_spi_slave.0"
  kPlainStream,  // "/dev/spi_slave_atmel0"
};

class SampleStreamDevice {
 public:
  virtual ~SampleStreamDevice() = default;
  virtual SampleStreamKind Kind() const = 0;
  // Commands of the DMA device; the plain stream answers 0 to each but Flush.
  virtual int Start() = 0;
  virtual int Stop() = 0;
  // DMA device: what the running transfer holds becomes readable at once and a pending read
  // returns. Plain stream: an empty write restarts the stream.
  virtual int Flush() = 0;
  virtual int Status() = 0;
  virtual int Configure(int32_t count, int32_t blockBytes) = 0;
  virtual int Reset() = 0;
  // DMA device: blocks until data arrive. Plain stream: answers -EAGAIN without data.
  virtual int Read(void* buffer, size_t size) = 0;
};
