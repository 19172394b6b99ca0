// Sample-stream device drivers over the platform's stream devices. Negative results are
// negative errno values and are handed back unchanged.
#include "frontend/spi1.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device_provider.h"

// The provider checks only for the node's existence; nothing is opened.
bool Spi1::Exists() const { return GetDeviceProvider().DeviceExists(path_); }

// ---- Spi1DMA ----

Spi1DMA::Spi1DMA(const std::string& path) : Spi1(path) { Open(); }

Spi1DMA::~Spi1DMA() { Close(); }

// Returns 0 on success; on failure it returns -1 and prints the provider's error number.
int Spi1DMA::Open() {
  DeviceError error;
  device_ = GetDeviceProvider().OpenSampleStream(path_, SampleStreamKind::kDmaCommands, &error);
  if (!device_) {
    std::printf("spi1DMA:*** Error: Can not open device %s ErrNo=%d\n", path_.c_str(),
                error.errorNumber);
    return -1;
  }
  // The device stands in for the descriptor, which callers only test for being negative.
  return 0;
}

// Returns -1 in both cases; an open device is reset before it is released.
int Spi1DMA::Close() {
  if (!device_) return -1;
  device_->Reset();
  device_.reset();
  return -1;
}

// Each call forwards to the device's own result, or gives -EBADF when the device is closed.
int Spi1DMA::Start() { return device_ ? device_->Start() : -EBADF; }
int Spi1DMA::Stop() { return device_ ? device_->Stop() : -EBADF; }
int Spi1DMA::Flush() { return device_ ? device_->Flush() : -EBADF; }
int Spi1DMA::Status() { return device_ ? device_->Status() : -EBADF; }

// A negative size is rejected before the conversion to size_t, which would turn it into a huge
// count.
int Spi1DMA::Read(void* buffer, int size, int) {
  if (!device_) return -EBADF;
  if (size < 0) return -EINVAL;
  return device_->Read(buffer, static_cast<size_t>(size));
}

int Spi1DMA::Configure(int count, int blockBytes) {
  return device_ ? device_->Configure(count, blockBytes) : -EBADF;
}

// The driver is reset before the new count and block size are configured.
int Spi1DMA::Reconfigure(int count, int blockBytes) {
  if (!device_) return -EBADF;
  device_->Reset();
  return device_->Configure(count, blockBytes);
}

// ---- Spi1DMA_LINUX35 ----

Spi1DMA_LINUX35::Spi1DMA_LINUX35(const std::string& path) : Spi1(path) {
  // Only a probe: the stream stays closed until Open.
  DeviceError error;
  // The opened stream is dropped at once, so device_ stays null until Open.
  GetDeviceProvider().OpenSampleStream(path_, SampleStreamKind::kPlainStream, &error);
}

Spi1DMA_LINUX35::~Spi1DMA_LINUX35() { device_.reset(); }

// Always returns 0, even when opening fails; IsOpen tells the caller the outcome.
int Spi1DMA_LINUX35::Open() {
  DeviceError error;
  device_ = GetDeviceProvider().OpenSampleStream(path_, SampleStreamKind::kPlainStream, &error);
  if (!device_) std::printf("Can not open %s\n", path_.c_str());
  return 0;
}

int Spi1DMA_LINUX35::Close() {
  device_.reset();
  return 0;
}

int Spi1DMA_LINUX35::Flush() { return device_ ? device_->Flush() : -EBADF; }

// Positive counts pass through. EOF and EAGAIN both return 0, so a caller cannot tell a stopped
// stream from an empty one. Every other error, including -EBADF, is printed and returned.
int Spi1DMA_LINUX35::Read(void* buffer, int size, int) {
  const int result = !device_   ? -EBADF
                     : size < 0 ? -EINVAL
                                : device_->Read(buffer, static_cast<size_t>(size));
  if (result > 0) return result;
  if (result == 0) {
    std::printf("***** EOF %d SSA_STOPPED (err=%d %s)", result, 0, std::strerror(0));
    std::fflush(stdout);
    return 0;
  }
  const int error = -result;
  if (error == EAGAIN) return 0;
  if (error == EFAULT) {
    std::printf("**** EFAULT");
  } else if (error == EIO) {
    std::printf("**** EIO - overrun detected");
  } else {
    std::printf("*****read error res=%d err=%d %s", -1, error, std::strerror(error));
  }
  std::fflush(stdout);
  return result;
}

// The DMA object tries to open in its constructor, so a missing node prints that failure before
// the plain stream is used.
std::unique_ptr<Spi1> OpenSampleStreamDevice() {
  auto dma = std::make_unique<Spi1DMA>();
  if (dma->Exists()) return dma;
  dma.reset();
  auto stream = std::make_unique<Spi1DMA_LINUX35>();
  stream->Open();
  return stream;
}
