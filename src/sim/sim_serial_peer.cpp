// Pseudo-terminal pair for one simulated serial unit. The terminal end starts raw so that
// nothing the unit sends is echoed or edited before the program configures its port.
#include "sim/sim_serial_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// How long a write waits for the program to make room on a full line before it gives up, so
// that a unit never hangs on a port nobody reads.
constexpr int kWriteTimeoutMs = 1000;

}  // namespace

std::shared_ptr<SimSerialPeer> SimSerialPeer::Create(std::string* error) {
  // Non-blocking, so that writes to a full line time out instead of hanging the unit.
  UniqueFd controller(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  std::string why;
  if (!controller.IsOpen()) {
    why = Failure("posix_openpt");
  } else if (::grantpt(controller.Get()) < 0 || ::unlockpt(controller.Get()) < 0) {
    why = Failure("unlockpt");
  }
  // Long enough for any "/dev/pts/N".
  char name[128] = {};
  if (why.empty() && ::ptsname_r(controller.Get(), name, sizeof(name)) != 0) {
    why = Failure("ptsname_r");
  }
  UniqueFd terminal;
  if (why.empty()) {
    terminal = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios options{};
    if (!terminal.IsOpen() || ::tcgetattr(terminal.Get(), &options) < 0) {
      why = Failure(name);
    } else {
      ::cfmakeraw(&options);
      ::tcsetattr(terminal.Get(), TCSANOW, &options);
    }
  }
  if (!why.empty()) {
    if (error != nullptr) {
      *error = why;
    }
    return nullptr;
  }
  return std::shared_ptr<SimSerialPeer>(
      new SimSerialPeer(std::move(controller), std::move(terminal), name));
}

SimSerialPeer::SimSerialPeer(UniqueFd controller, UniqueFd terminal, std::string terminalPath)
    : controller_(std::move(controller)),
      terminal_(std::move(terminal)),
      terminalPath_(std::move(terminalPath)) {}

int SimSerialPeer::Write(const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t result = ::write(controller_.Get(), bytes + written, size - written);
    if (result > 0) {
      written += static_cast<size_t>(result);
      continue;
    }
    if (result < 0 && errno != EAGAIN && errno != EINTR) {
      return written > 0 ? static_cast<int>(written) : -errno;
    }
    pollfd waitFor{controller_.Get(), POLLOUT, 0};
    if (::poll(&waitFor, 1, kWriteTimeoutMs) <= 0) break;
  }
  return written > 0 || size == 0 ? static_cast<int>(written) : -EAGAIN;
}

int SimSerialPeer::Read(void* buffer, size_t size, int timeoutMs) {
  pollfd waitFor{controller_.Get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&waitFor, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    return ready < 0 ? -errno : 0;
  }
  const ssize_t result = ::read(controller_.Get(), buffer, size);
  if (result < 0) return errno == EAGAIN ? 0 : -errno;
  return static_cast<int>(result);
}
