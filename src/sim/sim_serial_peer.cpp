// Pseudo-terminal pair for one simulated serial unit. The terminal end starts raw so that
// nothing the unit sends is echoed or edited before the program configures its port. A read
// waits on the line and on an event counter, so a unit's thread sleeps until bytes come or it
// is told to stop.
#include "sim/sim_serial_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
  UniqueFd wake;
  if (why.empty()) {
    wake = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.IsOpen()) why = Failure("eventfd");
  }
  if (!why.empty()) {
    if (error != nullptr) {
      *error = why;
    }
    return nullptr;
  }
  return std::shared_ptr<SimSerialPeer>(
      new SimSerialPeer(std::move(controller), std::move(terminal), std::move(wake), name));
}

SimSerialPeer::SimSerialPeer(UniqueFd controller, UniqueFd terminal, UniqueFd wake,
                             std::string terminalPath)
    : controller_(std::move(controller)),
      terminal_(std::move(terminal)),
      wake_(std::move(wake)),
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
  pollfd waitFor[2] = {{controller_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
  int ready = 0;
  do {
    ready = ::poll(waitFor, 2, timeoutMs < 0 ? -1 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    return ready < 0 ? -errno : 0;
  }
  if (waitFor[0].revents == 0) {
    uint64_t raised = 0;
    if (::read(wake_.Get(), &raised, sizeof raised) < 0) return errno == EAGAIN ? 0 : -errno;
    return 0;
  }
  const ssize_t result = ::read(controller_.Get(), buffer, size);
  if (result < 0) return errno == EAGAIN ? 0 : -errno;
  return static_cast<int>(result);
}

void SimSerialPeer::Interrupt() {
  const uint64_t one = 1;
  // Adding to the counter fails only when it is about to overflow: it is raised already.
  [[maybe_unused]] const ssize_t raised = ::write(wake_.Get(), &one, sizeof one);
}
