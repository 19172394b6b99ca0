// spidev port: mode, word size and clock by the spidev ioctls, transfers as one
// SPI_IOC_MESSAGE so that the chip select stays asserted across segments.
#include "platform/linux/linux_spi_port.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace {

// Answers the ioctl's result, or -errno when it failed.
int Ioctl(int fd, unsigned long request, void* arg) {
  // ioctl signals failure with -1 and errno. Folding errno into the return value lets every method
  // answer a single int, so a rejected request comes back as, for example, -EINVAL.
  const int result = ::ioctl(fd, request, arg);
  return result < 0 ? -errno : result;
}

class LinuxSpiPort : public SpiPort {
 public:
  explicit LinuxSpiPort(UniqueFd fd) : fd_(std::move(fd)) {}

  // The WR requests read their value through a pointer, so the address of the by-value parameter's
  // local copy is passed.
  int SetMode(uint8_t mode) override { return Ioctl(fd_.Get(), SPI_IOC_WR_MODE, &mode); }
  int GetMode(uint8_t* mode) override { return Ioctl(fd_.Get(), SPI_IOC_RD_MODE, mode); }
  int SetBitsPerWord(uint8_t bits) override {
    return Ioctl(fd_.Get(), SPI_IOC_WR_BITS_PER_WORD, &bits);
  }
  int GetBitsPerWord(uint8_t* bits) override {
    return Ioctl(fd_.Get(), SPI_IOC_RD_BITS_PER_WORD, bits);
  }
  int SetLsbFirst(bool lsbFirst) override {
    uint8_t value = lsbFirst ? 1 : 0;
    return Ioctl(fd_.Get(), SPI_IOC_WR_LSB_FIRST, &value);
  }
  // spidev reports the flag as a byte, read here into a zeroed byte. A failed call therefore sets
  // *lsbFirst to false, while its errno still comes back as the result.
  int GetLsbFirst(bool* lsbFirst) override {
    uint8_t value = 0;
    const int result = Ioctl(fd_.Get(), SPI_IOC_RD_LSB_FIRST, &value);
    *lsbFirst = value != 0;
    return result;
  }
  int SetMaxSpeedHz(uint32_t hz) override { return Ioctl(fd_.Get(), SPI_IOC_WR_MAX_SPEED_HZ, &hz); }
  int GetMaxSpeedHz(uint32_t* hz) override { return Ioctl(fd_.Get(), SPI_IOC_RD_MAX_SPEED_HZ, hz); }

  int Transfer(const std::vector<SpiSegment>& segments) override {
    // SPI_IOC_MESSAGE encodes the count in the request's size field, which holds 14 bits.
    constexpr size_t kMaxSegments = (1u << _IOC_SIZEBITS) / sizeof(spi_ioc_transfer) - 1;
    // An empty list, or one too long to encode, answers -EINVAL before the driver is called. With
    // the 32-byte spi_ioc_transfer record the limit is 16384 / 32 - 1 = 511 segments.
    if (segments.empty() || segments.size() > kMaxSegments) {
      return -EINVAL;
    }
    std::vector<spi_ioc_transfer> transfers(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
      // Fields not set below, such as bits_per_word, must stay zero, which spidev takes as the
      // port's own setting.
      std::memset(&transfers[i], 0, sizeof(spi_ioc_transfer));
      // The kernel takes buffer addresses as 64-bit integers; a null tx or rx reaches it as 0.
      transfers[i].tx_buf = reinterpret_cast<uintptr_t>(segments[i].tx);
      transfers[i].rx_buf = reinterpret_cast<uintptr_t>(segments[i].rx);
      transfers[i].len = static_cast<uint32_t>(segments[i].length);
      transfers[i].speed_hz = segments[i].speedHz;
      transfers[i].delay_usecs = segments[i].delayUs;
      transfers[i].cs_change = segments[i].csChange ? 1 : 0;
    }
    // The request number carries the byte size of the whole array, so it is built from the same
    // count the vector holds.
    return Ioctl(fd_.Get(), SPI_IOC_MESSAGE(transfers.size()), transfers.data());
  }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<SpiPort> OpenLinuxSpiPort(const std::string& path, DeviceError* error) {
  // Close-on-exec keeps programs started later from inheriting the port. On failure, error gets
  // errno and the path, and null is returned.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.IsOpen()) {
    SetDeviceError(error, errno, "Can not open SPI device", path);
    return nullptr;
  }
  return std::make_unique<LinuxSpiPort>(std::move(fd));
}
