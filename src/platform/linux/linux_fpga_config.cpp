// FPGA configuration device. Callers pass argument records as small as the value they mean
// (one byte for a pin), while the request numbers declare a larger size; the record is
// therefore copied into a zeroed buffer of the declared size, so the driver never reads or
// writes past the caller's record.
#include "platform/linux/linux_fpga_config.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace {

class LinuxFpgaConfig : public FpgaConfigDevice {
 public:
  explicit LinuxFpgaConfig(UniqueFd fd) : fd_(std::move(fd)) {}

  int Command(uint32_t command, void* record, size_t recordSize) override {
    const size_t declared = _IOC_SIZE(command);
    std::vector<unsigned char> buffer(std::max(declared, recordSize) + 1, 0);
    if (record != nullptr && recordSize > 0) {
      std::memcpy(buffer.data(), record, recordSize);
    }
    const int result = ::ioctl(fd_.Get(), static_cast<unsigned long>(command), buffer.data());
    if (result < 0) {
      return -errno;
    }
    if (record != nullptr && recordSize > 0) {
      std::memcpy(record, buffer.data(), recordSize);
    }
    return result;
  }

  int Write(const void* data, size_t size) override {
    const ssize_t result = ::write(fd_.Get(), data, size);
    return result < 0 ? -errno : static_cast<int>(result);
  }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<FpgaConfigDevice> OpenLinuxFpgaConfig(const std::string& path, DeviceError* error) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.IsOpen()) {
    SetDeviceError(error, errno, "Can not open FPGA configuration device", path);
    return nullptr;
  }
  return std::make_unique<LinuxFpgaConfig>(std::move(fd));
}
