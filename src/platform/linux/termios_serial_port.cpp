// termios serial port. The descriptor stays non-blocking and reads wait with poll, so a read
// never hangs beyond its time-out; the line runs raw (no echo, no line editing, no character
// translation), as framed binary protocols need; local, input and output flags the driver did
// not take are printed. The counters come from TIOCGICOUNT, which
// pseudo-terminals do not offer (the call then fails with its errno).
#include "platform/linux/termios_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/unique_fd.h"

namespace {

// Only the listed rates are accepted. Any other value, such as 14400 or 0, answers false and
// leaves *speed untouched, and Configure then refuses with -EINVAL.
bool BaudToSpeed(int baud, speed_t* speed) {
  struct Entry {
    int baud;
    speed_t speed;
  };
  static const Entry kRates[] = {
      {150, B150},       {300, B300},         {600, B600},         {1200, B1200},
      {2400, B2400},     {4800, B4800},       {9600, B9600},       {19200, B19200},
      {38400, B38400},   {57600, B57600},     {115200, B115200},   {230400, B230400},
      {460800, B460800}, {921600, B921600}};
  for (const Entry& entry : kRates) {
    if (entry.baud == baud) {
      *speed = entry.speed;
      return true;
    }
  }
  return false;
}

// Maps 5 to 8 onto the CSn size flag; any other width answers false with *flag unchanged.
bool DataBitsToFlag(int bits, tcflag_t* flag) {
  switch (bits) {
    case 5:
      *flag = CS5;
      return true;
    case 6:
      *flag = CS6;
      return true;
    case 7:
      *flag = CS7;
      return true;
    case 8:
      *flag = CS8;
      return true;
    default:
      return false;
  }
}

// A driver may leave flags as they were; which ones is worth a line for the service engineer
// (the control flags are not compared: drivers adjust them as a matter of course).
void ReportFlagsNotTaken(int fd, const termios& wanted) {
  termios actual{};
  // If the settings cannot be read back, nothing is reported.
  if (::tcgetattr(fd, &actual) < 0) return;
  // Each line prints the wanted value first and the kept value second, for example
  // "c_iflags=0x1400 0x400".
  if (actual.c_lflag != wanted.c_lflag) {
    printf("c_lflags=0x%x 0x%x\n", static_cast<unsigned>(wanted.c_lflag),
           static_cast<unsigned>(actual.c_lflag));
  }
  if (actual.c_iflag != wanted.c_iflag) {
    printf("c_iflags=0x%x 0x%x\n", static_cast<unsigned>(wanted.c_iflag),
           static_cast<unsigned>(actual.c_iflag));
  }
  if (actual.c_oflag != wanted.c_oflag) {
    printf("c_oflags=0x%x 0x%x\n", static_cast<unsigned>(wanted.c_oflag),
           static_cast<unsigned>(actual.c_oflag));
  }
}

class TermiosSerialPort : public SerialPort {
 public:
  // original is the state read at open, which the destructor writes back.
  TermiosSerialPort(UniqueFd fd, const termios& original)
      : fd_(std::move(fd)), original_(original) {}
  ~TermiosSerialPort() override {
    // Unsent output would hold the close up; the device gets back the settings it had.
    ::tcflush(fd_.Get(), TCOFLUSH);
    ::tcsetattr(fd_.Get(), TCSANOW, &original_);
  }

  int Fd() const override { return fd_.Get(); }

  // Every setting is checked before any system call, so a rejected setting leaves the line as it
  // was.
  int Configure(const SerialSettings& settings) override {
    speed_t speed = B0;
    tcflag_t sizeFlag = CS8;
    if (!BaudToSpeed(settings.baud, &speed) || !DataBitsToFlag(settings.dataBits, &sizeFlag) ||
        (settings.stopBits != 1 && settings.stopBits != 2)) {
      return -EINVAL;
    }
    termios options{};
    if (::tcgetattr(fd_.Get(), &options) < 0) {
      return -errno;
    }
    ::cfmakeraw(&options);
    // cfmakeraw leaves stop bits, odd parity and RTS/CTS as they were. All framing bits are
    // therefore cleared here before the requested ones are set.
    options.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines, so reading does not depend on carrier detect; CREAD
    // turns the receiver on.
    options.c_cflag |= sizeFlag | CLOCAL | CREAD;
    // Any parity but none enables it: kEven sets PARENB alone, and kOdd adds PARODD.
    if (settings.parity != SerialParity::kNone) {
      options.c_cflag |= PARENB;
      if (settings.parity == SerialParity::kOdd) {
        options.c_cflag |= PARODD;
      }
    }
    if (settings.stopBits == 2) {
      options.c_cflag |= CSTOPB;
    }
    if (settings.hardwareFlowControl) {
      options.c_cflag |= CRTSCTS;
    }
    if (settings.softwareFlowControl) {
      // cfmakeraw cleared IXON and IXOFF, so software flow control is on only when asked for.
      options.c_iflag |= IXON | IXOFF;
    }
    // With VMIN and VTIME at 0, read returns at once with whatever is queued; Read does its
    // waiting with poll instead.
    options.c_cc[VMIN] = 0;
    options.c_cc[VTIME] = 0;
    // Input and output always run at the same rate.
    if (::cfsetispeed(&options, speed) < 0 || ::cfsetospeed(&options, speed) < 0) {
      return -errno;
    }
    // TCSANOW applies the settings at once. tcsetattr reports success when any of the changes
    // took, so the read-back below shows what did not.
    if (::tcsetattr(fd_.Get(), TCSANOW, &options) < 0) return -errno;
    ReportFlagsNotTaken(fd_.Get(), options);
    return 0;
  }

  // As with poll, a negative timeoutMs waits without limit and 0 only checks.
  int Read(void* buffer, size_t size, int timeoutMs) override {
    pollfd waitFor{fd_.Get(), POLLIN, 0};
    int ready = 0;
    // A signal restarts the wait with the full timeoutMs.
    do {
      ready = ::poll(&waitFor, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
      return -errno;
    }
    if (ready == 0) {
      return 0;
    }
    // A single read of at most size bytes; fewer may arrive.
    const ssize_t result = ::read(fd_.Get(), buffer, size);
    if (result < 0) {
      // An EAGAIN on the non-blocking descriptor is answered as 0, the same as a time-out.
      return errno == EAGAIN ? 0 : -errno;
    }
    return static_cast<int>(result);
  }

  int Write(const void* data, size_t size) override {
    ssize_t result = 0;
    // Only EINTR is retried. A partial write answers its count, and writing the rest is left to
    // the caller.
    do {
      result = ::write(fd_.Get(), data, size);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? -errno : static_cast<int>(result);
  }

  int Drain() override { return ::tcdrain(fd_.Get()) < 0 ? -errno : 0; }
  int FlushInput() override { return ::tcflush(fd_.Get(), TCIFLUSH) < 0 ? -errno : 0; }

  int FlushOutput() override { return ::tcflush(fd_.Get(), TCOFLUSH) < 0 ? -errno : 0; }

  int GetModemLines(int* bits) override {
    return ::ioctl(fd_.Get(), TIOCMGET, bits) < 0 ? -errno : 0;
  }
  int SetModemLines(int bits) override {
    // TIOCMSET replaces the whole set of modem control lines with bits.
    return ::ioctl(fd_.Get(), TIOCMSET, &bits) < 0 ? -errno : 0;
  }
  int RaiseModemLines(int mask) override {
    return ::ioctl(fd_.Get(), TIOCMBIS, &mask) < 0 ? -errno : 0;
  }
  int LowerModemLines(int mask) override {
    return ::ioctl(fd_.Get(), TIOCMBIC, &mask) < 0 ? -errno : 0;
  }
  int SendBreak() override { return ::tcsendbreak(fd_.Get(), 0) < 0 ? -errno : 0; }
  int BytesAvailable() override {
    int count = 0;
    // On failure the answer is -errno, so a negative answer is never a byte count.
    return ::ioctl(fd_.Get(), FIONREAD, &count) < 0 ? -errno : count;
  }
  int ReadCounters(SerialCounters* counters) override {
    // The driver's struct is zeroed and then copied field by field in SerialCounters' declaration
    // order, ending with buf_overrun into bufferOverrun.
    serial_icounter_struct raw{};
    if (::ioctl(fd_.Get(), TIOCGICOUNT, &raw) < 0) {
      return -errno;
    }
    *counters = {raw.cts,   raw.dsr,     raw.rng,    raw.dcd, raw.rx,         raw.tx,
                 raw.frame, raw.overrun, raw.parity, raw.brk, raw.buf_overrun};
    return 0;
  }

 private:
  UniqueFd fd_;
  termios original_;
};

}  // namespace

std::unique_ptr<SerialPort> OpenTermiosSerialPort(const std::string& path, DeviceError* error) {
  // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK stops open from
  // waiting for carrier and stays set, so reads rely on poll.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) {
    SetDeviceError(error, errno, "Can not open serial port", path);
    return nullptr;
  }
  termios original{};
  // tcgetattr fails on a descriptor that is not a terminal, so this call doubles as a check on the
  // kind of device. On that path UniqueFd closes the descriptor.
  if (::tcgetattr(fd.Get(), &original) < 0) {
    SetDeviceError(error, errno, "Not a serial port:", path);
    return nullptr;
  }
  return std::make_unique<TermiosSerialPort>(std::move(fd), original);
}
