// uinput keypad: the device is set up with UI_SET_EVBIT/UI_SET_KEYBIT and UI_DEV_SETUP, created
// with UI_DEV_CREATE and destroyed with the object; each key change is followed by SYN_REPORT.
#include "platform/linux/linux_input_event_sink.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace {

class LinuxInputSink : public InputEventSink {
 public:
  explicit LinuxInputSink(UniqueFd fd) : fd_(std::move(fd)) {}
  ~LinuxInputSink() override {
    if (created_) {
      ::ioctl(fd_.Get(), UI_DEV_DESTROY);
    }
  }

  int Create(const std::string& name, const std::vector<int>& keyCodes) override {
    if (created_) {
      return -EBUSY;
    }
    if (::ioctl(fd_.Get(), UI_SET_EVBIT, EV_KEY) < 0) {
      return -errno;
    }
    for (int code : keyCodes) {
      if (::ioctl(fd_.Get(), UI_SET_KEYBIT, code) < 0) {
        return -errno;
      }
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_HOST;
    std::strncpy(setup.name, name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    if (::ioctl(fd_.Get(), UI_DEV_SETUP, &setup) < 0 || ::ioctl(fd_.Get(), UI_DEV_CREATE) < 0) {
      return -errno;
    }
    created_ = true;
    return 0;
  }

  int EmitKey(int keyCode, int value) override {
    if (!created_) {
      return -ENODEV;
    }
    input_event events[2]{};
    events[0].type = EV_KEY;
    events[0].code = static_cast<uint16_t>(keyCode);
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    const ssize_t result = ::write(fd_.Get(), events, sizeof(events));
    if (result < 0) {
      return -errno;
    }
    return result == static_cast<ssize_t>(sizeof(events)) ? 0 : -EIO;
  }

 private:
  UniqueFd fd_;
  bool created_ = false;
};

}  // namespace

std::unique_ptr<InputEventSink> OpenLinuxInputSink(const std::string& path, DeviceError* error) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) {
    SetDeviceError(error, errno, "Can not open input device", path);
    return nullptr;
  }
  return std::make_unique<LinuxInputSink>(std::move(fd));
}
