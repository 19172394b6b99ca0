// The acquisition thread's view of the sample-stream device through which the FPGA sends its
// sample words. Two driver generations: the DMA device with commands and blocking reads, and
// the plain non-blocking stream restarted by an empty write. A closed device answers every
// call with -EBADF, as the driver call on a closed descriptor would; nothing here throws.
#pragma once

#include <memory>
#include <string>

#include "platform/sample_stream_device.h"

constexpr const char* kSpi1DmaDevicePath = "/dev/atmel_spi_slave.0";
constexpr const char* kSpi1StreamDevicePath = "/dev/spi_slave_atmel0";

class Spi1 {
 public:
  explicit Spi1(const std::string& path) : path_(path) {}
  virtual ~Spi1() = default;
  Spi1(const Spi1&) = delete;
  Spi1& operator=(const Spi1&) = delete;

  virtual int Open() = 0;
  virtual int Close() = 0;
  virtual int Start() = 0;
  virtual int Stop() = 0;
  // timeoutMs is accepted for the callers' sake; the device decides how long a read waits.
  virtual int Read(void* buffer, int size, int timeoutMs) = 0;
  virtual int Flush() = 0;
  virtual int Status() = 0;
  virtual int Configure(int count, int blockBytes) = 0;
  virtual int Reconfigure(int count, int blockBytes) = 0;
  // Whether the device node is there (without opening it).
  bool Exists() const;
  bool IsOpen() const { return device_ != nullptr; }
  const std::string& GetPath() const { return path_; }

 protected:
  std::string path_;
  std::unique_ptr<SampleStreamDevice> device_;
};

// The DMA device: opened at construction; Close resets the driver first.
class Spi1DMA : public Spi1 {
 public:
  explicit Spi1DMA(const std::string& path = kSpi1DmaDevicePath);
  ~Spi1DMA() override;
  // The device, or -1 with "spi1DMA:*** Error: Can not open device <path> ErrNo=<errno>".
  int Open() override;
  // -1 after closing an open device, else -1 as the closed state itself.
  int Close() override;
  int Start() override;
  int Stop() override;
  int Read(void* buffer, int size, int timeoutMs) override;
  int Flush() override;
  int Status() override;
  int Configure(int count, int blockBytes) override;
  int Reconfigure(int count, int blockBytes) override;
};

// The plain stream: the constructor only probes the node; Open opens it without blocking.
class Spi1DMA_LINUX35 : public Spi1 {
 public:
  explicit Spi1DMA_LINUX35(const std::string& path = kSpi1StreamDevicePath);
  ~Spi1DMA_LINUX35() override;
  // 0; a failure prints "Can not open <path>".
  int Open() override;
  int Close() override;
  int Start() override { return 0; }
  int Stop() override { return 0; }
  // The byte count; 0 when nothing is there yet or the stream stopped; a negative errno on an
  // error, with a diagnostic.
  int Read(void* buffer, int size, int timeoutMs) override;
  // An empty write: drops what is buffered and restarts a stopped stream.
  int Flush() override;
  int Status() override { return 0; }
  int Configure(int, int) override { return 0; }
  int Reconfigure(int, int) override { return 0; }
};

// The device the acquisition thread uses: the DMA device when its node is there, else the
// plain stream, opened.
std::unique_ptr<Spi1> OpenSampleStreamDevice();
