// Sample-stream devices. The DMA driver takes commands of ioctl type 'k'; the request numbers
// are the driver's own and are passed as it defines them. The plain stream device is read
// without blocking and restarted by an empty write.
#include "platform/linux/linux_sample_stream.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/unique_fd.h"

namespace {

// Requests of the DMA driver.
constexpr unsigned long kCmdStart = 0x6b06;
constexpr unsigned long kCmdConfigure = 0x40046b08;  // two 32-bit ints {count, block bytes}
constexpr unsigned long kCmdReset = 0x6b09;
constexpr unsigned long kCmdStatus = 0x80046b0d;
constexpr unsigned long kCmdFlush = 0x80046b0e;
constexpr unsigned long kCmdStop = 0x80046b0f;
// The status command fills a record of this size; its contents are the driver's.
constexpr size_t kStatusRecordBytes = 36;

int Ioctl(int fd, unsigned long request, void* arg) {
  const int result = ::ioctl(fd, request, arg);
  return result < 0 ? -errno : result;
}

class DmaSampleStream : public SampleStreamDevice {
 public:
  explicit DmaSampleStream(UniqueFd fd) : fd_(std::move(fd)) {}
  SampleStreamKind Kind() const override { return SampleStreamKind::kDmaCommands; }
  int Start() override { return Ioctl(fd_.Get(), kCmdStart, nullptr); }
  int Stop() override {
    int unused = 0;
    return Ioctl(fd_.Get(), kCmdStop, &unused);
  }
  int Flush() override {
    int unused = 0;
    return Ioctl(fd_.Get(), kCmdFlush, &unused);
  }
  int Status() override {
    unsigned char record[kStatusRecordBytes] = {};
    return Ioctl(fd_.Get(), kCmdStatus, record);
  }
  int Configure(int32_t count, int32_t blockBytes) override {
    int32_t values[2] = {count, blockBytes};
    return Ioctl(fd_.Get(), kCmdConfigure, values);
  }
  int Reset() override { return Ioctl(fd_.Get(), kCmdReset, nullptr); }
  int Read(void* buffer, size_t size) override {
    const ssize_t result = ::read(fd_.Get(), buffer, size);
    return result < 0 ? -errno : static_cast<int>(result);
  }

 private:
  UniqueFd fd_;
};

class PlainSampleStream : public SampleStreamDevice {
 public:
  explicit PlainSampleStream(UniqueFd fd) : fd_(std::move(fd)) {}
  SampleStreamKind Kind() const override { return SampleStreamKind::kPlainStream; }
  int Start() override { return 0; }
  int Stop() override { return 0; }
  int Flush() override {
    const ssize_t result = ::write(fd_.Get(), "", 0);
    return result < 0 ? -errno : static_cast<int>(result);
  }
  int Status() override { return 0; }
  int Configure(int32_t, int32_t) override { return 0; }
  int Reset() override { return 0; }
  int Read(void* buffer, size_t size) override {
    const ssize_t result = ::read(fd_.Get(), buffer, size);
    return result < 0 ? -errno : static_cast<int>(result);
  }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<SampleStreamDevice> OpenLinuxSampleStream(const std::string& path,
                                                          SampleStreamKind kind,
                                                          DeviceError* error) {
  const int flags = O_RDWR | O_CLOEXEC | (kind == SampleStreamKind::kPlainStream ? O_NONBLOCK : 0);
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd.IsOpen()) {
    SetDeviceError(error, errno, "Can not open sample-stream device", path);
    return nullptr;
  }
  if (kind == SampleStreamKind::kPlainStream) {
    return std::make_unique<PlainSampleStream>(std::move(fd));
  }
  return std::make_unique<DmaSampleStream>(std::move(fd));
}
