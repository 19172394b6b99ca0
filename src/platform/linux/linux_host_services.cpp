// Host services. Programs run with posix_spawnp, or start with fork and execvp, always from
// an argument vector, so no shell ever reads an argument; the interface list uses the SIOCGIF
// requests on a datagram socket. A program starts as from a shell: every signal the
// program catches, and SIGPIPE, which it ignores, at its default action and none blocked,
// whichever thread starts it.
#include "platform/linux/linux_host_services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/linux/unique_fd.h"

extern char** environ;

namespace {

// The null-terminated argument vector of exec and spawn; it points into `argv`.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

// The signals a started program gets back at their default actions: those this program
// catches (a child that runs their handlers before its exec would act as this program and
// write into its pipes), and SIGPIPE, which this program ignores (an ignored signal stays
// ignored across exec, and a program expects a write to a closed pipe to end it).
sigset_t SignalsToReset() {
  sigset_t reset;
  sigemptyset(&reset);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
        action.sa_handler != SIG_IGN)
      sigaddset(&reset, signal);
  }
  sigaddset(&reset, SIGPIPE);
  return reset;
}

// In a child between fork and exec (async-signal-safe calls only): the signals to reset back
// at their default actions, then nothing blocked.
void ResetSignalsInChild(const sigset_t& reset) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&reset, signal) == 1) sigaction(signal, &fallback, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

ProcessResult LinuxProcessRunner::Run(const std::vector<std::string>& argv) {
  ProcessResult outcome;
  if (argv.empty() || argv[0].empty()) {
    outcome.error = "no program given";
    return outcome;
  }
  std::vector<char*> args = ArgvPointers(argv);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const sigset_t reset = SignalsToReset();
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &reset);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawnError = ::posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawnError != 0) {
    outcome.error = "Can not run " + argv[0] + ": " + std::strerror(spawnError);
    return outcome;
  }
  outcome.started = true;
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    outcome.error = std::string("waiting for ") + argv[0] + " failed: " + std::strerror(errno);
  } else if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else {
    outcome.error = argv[0] + " ended abnormally";
  }
  return outcome;
}

ProcessResult LinuxProcessRunner::Start(const std::vector<std::string>& argv) {
  ProcessResult outcome;
  if (argv.empty() || argv[0].empty()) {
    outcome.error = "no program given";
    return outcome;
  }
  // Everything the children need is made before the fork: between fork and exec only
  // async-signal-safe calls are allowed in a process with threads.
  std::vector<char*> args = ArgvPointers(argv);

  // The pipe tells the parent why the program could not be run; a successful exec closes it
  // (close-on-exec), so end of file means started.
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) < 0) {
    outcome.error = "Can not run " + argv[0] + ": " + std::strerror(errno);
    return outcome;
  }
  // No signal reaches the children before they have put their handlers back.
  const sigset_t reset = SignalsToReset();
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t middle = ::fork();
  if (middle == 0) {
    ResetSignalsInChild(reset);
    ::close(report[0]);
    const pid_t program = ::fork();
    if (program != 0) {
      if (program < 0) {
        const int why = errno;
        (void)!::write(report[1], &why, sizeof(why));
      }
      ::_exit(program < 0 ? 1 : 0);
    }
    ::execvp(args[0], args.data());
    const int why = errno;
    (void)!::write(report[1], &why, sizeof(why));
    ::_exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  if (middle < 0) {
    const int why = errno;
    ::close(report[0]);
    outcome.error = "Can not run " + argv[0] + ": " + std::strerror(why);
    return outcome;
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int why = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &why, sizeof(why));
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof(why))) {
    outcome.error = "Can not run " + argv[0] + ": " + std::strerror(why);
    return outcome;
  }
  outcome.started = true;
  return outcome;
}

std::string LinuxMountTable::ReadMountTable() {
  std::ifstream file(mountTablePath_, std::ios::binary);
  if (!file) {
    return std::string();
  }
  std::ostringstream text;
  text << file.rdbuf();
  return file.bad() ? std::string() : text.str();
}

namespace {

std::optional<std::filesystem::space_info> SpaceOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(path, ec);
  if (ec) {
    return std::nullopt;
  }
  return space;
}

}  // namespace

std::optional<uint64_t> LinuxMountTable::FreeBytes(const std::string& path) {
  const std::optional<std::filesystem::space_info> space = SpaceOf(path);
  if (!space) return std::nullopt;
  return static_cast<uint64_t>(space->available);
}

std::optional<uint64_t> LinuxMountTable::TotalBytes(const std::string& path) {
  const std::optional<std::filesystem::space_info> space = SpaceOf(path);
  if (!space) return std::nullopt;
  return static_cast<uint64_t>(space->capacity);
}

int LinuxSystemClock::SetTime(const timespec& utc) {
  return ::clock_settime(CLOCK_REALTIME, &utc) < 0 ? -errno : 0;
}

bool LinuxPowerControl::PowerOff() { return wxShutdown(wxSHUTDOWN_POWEROFF); }

NetworkInterfaceList LinuxNetworkInterfaces::List() {
  NetworkInterfaceList list;
  UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock.IsOpen()) {
    list.status = NetworkListStatus::kNoSocket;
    return list;
  }
  // Room for more interfaces than an instrument has; SIOCGIFCONF reports how much it used.
  // Each entry is one whole ifreq (40 bytes on 64-bit systems).
  constexpr size_t kMaxInterfaces = 64;
  std::vector<ifreq> requests(kMaxInterfaces);
  ifconf config{};
  config.ifc_len = static_cast<int>(requests.size() * sizeof(ifreq));
  config.ifc_req = requests.data();
  if (::ioctl(sock.Get(), SIOCGIFCONF, &config) < 0) {
    list.status = NetworkListStatus::kNoInterfaceList;
    return list;
  }
  const size_t count = static_cast<size_t>(config.ifc_len) / sizeof(ifreq);
  for (size_t i = 0; i < count; ++i) {
    NetworkInterface entry;
    entry.name.assign(requests[i].ifr_name, strnlen(requests[i].ifr_name, IFNAMSIZ));
    // Each request gets a fresh record holding only the name.
    auto request = [&] {
      ifreq fresh{};
      std::memcpy(fresh.ifr_name, requests[i].ifr_name, IFNAMSIZ);
      return fresh;
    };
    ifreq hardware = request();
    if (::ioctl(sock.Get(), SIOCGIFHWADDR, &hardware) == 0) {
      entry.hasHardwareAddress = true;
      std::memcpy(entry.hardwareAddress.data(), hardware.ifr_hwaddr.sa_data,
                  entry.hardwareAddress.size());
    }
    ifreq flags = request();
    if (::ioctl(sock.Get(), SIOCGIFFLAGS, &flags) == 0) {
      entry.hasFlags = true;
      entry.up = (flags.ifr_flags & IFF_UP) != 0;
      entry.loopback = (flags.ifr_flags & IFF_LOOPBACK) != 0;
      entry.broadcast = (flags.ifr_flags & IFF_BROADCAST) != 0;
      entry.pointToPoint = (flags.ifr_flags & IFF_POINTOPOINT) != 0;
      ifreq address = request();
      address.ifr_addr.sa_family = AF_INET;
      if (::ioctl(sock.Get(), SIOCGIFADDR, &address) == 0 &&
          address.ifr_addr.sa_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = {};
        sockaddr_in inet{};
        std::memcpy(&inet, &address.ifr_addr, sizeof(inet));
        if (::inet_ntop(AF_INET, &inet.sin_addr, text, sizeof(text)) != nullptr) {
          entry.ipv4Address = text;
        }
      }
    }
    list.interfaces.push_back(entry);
  }
  return list;
}
