// uinput keypad: key and relative-motion events are enabled with UI_SET_EVBIT, the axes with
// UI_SET_RELBIT and the key codes with UI_SET_KEYBIT; the device record (name, USB bus, version
// 4) is written to the device before UI_DEV_CREATE, and the device is destroyed with the
// object. Each key event is followed by SYN_REPORT with the same time stamp.
#include "platform/linux/linux_input_event_sink.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace {

// The identity the keypad announces.
constexpr uint16_t kKeypadBus = BUS_USB;
// Goes into the device record together with kKeypadBus and zero vendor and product ids.
constexpr uint16_t kKeypadVersion = 4;

// The ioctl used when no other is given; the argument always travels as an unsigned long, whether
// it is an event type, a code or zero.
int SystemIoctl(int fd, unsigned long request, unsigned long argument) {
  return ::ioctl(fd, request, argument);
}

class LinuxInputSink : public InputEventSink {
 public:
  LinuxInputSink(UniqueFd fd, InputDeviceIoctl ioctlCall) : fd_(std::move(fd)), ioctl_(ioctlCall) {}
  // Only a device that Create finished is destroyed, and the result of UI_DEV_DESTROY is ignored.
  ~LinuxInputSink() override {
    if (created_) {
      ioctl_(fd_.Get(), UI_DEV_DESTROY, 0);
    }
  }

  int Create(const std::string& name, const std::vector<int>& keyCodes) override {
    // A second Create answers -EBUSY and leaves the device untouched.
    if (created_) {
      return -EBUSY;
    }
    // All enabling requests come before the record is written and UI_DEV_CREATE is issued; the
    // first failing one answers its -errno and leaves the sink uncreated.
    const unsigned long setUp[][2] = {{UI_SET_EVBIT, EV_KEY},
                                      {UI_SET_EVBIT, EV_REL},
                                      {UI_SET_RELBIT, REL_X},
                                      {UI_SET_RELBIT, REL_Y}};
    for (const auto& request : setUp) {
      if (ioctl_(fd_.Get(), request[0], request[1]) < 0) return -errno;
    }
    for (int code : keyCodes) {
      if (ioctl_(fd_.Get(), UI_SET_KEYBIT, static_cast<unsigned long>(code)) < 0) {
        return -errno;
      }
    }
    uinput_user_dev device{};
    // The record is zeroed and at most UINPUT_MAX_NAME_SIZE - 1 bytes are copied, so a longer name
    // is cut and the last byte stays a terminator.
    std::strncpy(device.name, name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    device.id.bustype = kKeypadBus;
    device.id.vendor = 0;
    device.id.product = 0;
    device.id.version = kKeypadVersion;
    const ssize_t written = ::write(fd_.Get(), &device, sizeof(device));
    if (written != static_cast<ssize_t>(sizeof(device))) {
      // A short write answers -EIO, a failed one answers -errno.
      return written < 0 ? -errno : -EIO;
    }
    if (ioctl_(fd_.Get(), UI_DEV_CREATE, 0) < 0) {
      return -errno;
    }
    // Set only after UI_DEV_CREATE succeeds; EmitKey and the destructor both rely on it.
    created_ = true;
    return 0;
  }

  int EmitKey(int keyCode, int value) override {
    // Before a successful Create every key event answers -ENODEV.
    if (!created_) {
      return -ENODEV;
    }
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // Both events are zeroed first, so the SYN_REPORT event's value is 0, and they share the
    // single time stamp read above.
    input_event events[2]{};
    events[0].input_event_sec = now.tv_sec;
    events[0].input_event_usec = now.tv_usec;
    events[0].type = EV_KEY;
    events[0].code = static_cast<uint16_t>(keyCode);
    events[0].value = value;
    events[1].input_event_sec = now.tv_sec;
    events[1].input_event_usec = now.tv_usec;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    const ssize_t result = ::write(fd_.Get(), events, sizeof(events));
    if (result < 0) {
      return -errno;
    }
    // Both events go out in one write; a partial write answers -EIO.
    return result == static_cast<ssize_t>(sizeof(events)) ? 0 : -EIO;
  }

 private:
  UniqueFd fd_;
  InputDeviceIoctl ioctl_;
  bool created_ = false;
};

}  // namespace

// Takes ownership of an already open fd; a null ioctlCall falls back to SystemIoctl, and any other
// function serves every request the sink makes.
std::unique_ptr<InputEventSink> MakeLinuxInputSink(int fd, InputDeviceIoctl ioctlCall) {
  return std::make_unique<LinuxInputSink>(UniqueFd(fd), ioctlCall ? ioctlCall : SystemIoctl);
}

std::unique_ptr<InputEventSink> OpenLinuxInputSink(const std::string& path, DeviceError* error) {
  // Opened write-only and non-blocking; on failure error gets the errno and the path, and the
  // answer is null.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) {
    SetDeviceError(error, errno, "Can not open input device", path);
    return nullptr;
  }
  return std::make_unique<LinuxInputSink>(std::move(fd), SystemIoctl);
}
