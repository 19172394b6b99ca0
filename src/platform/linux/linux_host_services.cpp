// Host services. Programs start with posix_spawnp and an argument vector, so no shell ever
// reads an argument; the interface list uses the SIOCGIF requests on a datagram socket.
#include "platform/linux/linux_host_services.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

ProcessResult LinuxProcessRunner::Run(const std::vector<std::string>& argv) {
  ProcessResult outcome;
  if (argv.empty() || argv[0].empty()) {
    outcome.error = "no program given";
    return outcome;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawnError = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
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

std::vector<NetworkInterface> LinuxNetworkInterfaces::List() {
  std::vector<NetworkInterface> interfaces;
  UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock.IsOpen()) {
    return interfaces;
  }
  // Room for more interfaces than an instrument has; SIOCGIFCONF reports how much it used.
  constexpr size_t kMaxInterfaces = 64;
  std::vector<ifreq> requests(kMaxInterfaces);
  ifconf config{};
  config.ifc_len = static_cast<int>(requests.size() * sizeof(ifreq));
  config.ifc_req = requests.data();
  if (::ioctl(sock.Get(), SIOCGIFCONF, &config) < 0) {
    return interfaces;
  }
  const size_t count = static_cast<size_t>(config.ifc_len) / sizeof(ifreq);
  for (size_t i = 0; i < count; ++i) {
    ifreq request = requests[i];
    NetworkInterface entry;
    entry.name.assign(request.ifr_name, strnlen(request.ifr_name, IFNAMSIZ));
    if (::ioctl(sock.Get(), SIOCGIFFLAGS, &request) < 0 || (request.ifr_flags & IFF_UP) == 0) {
      continue;
    }
    request = requests[i];
    if (::ioctl(sock.Get(), SIOCGIFADDR, &request) == 0 && request.ifr_addr.sa_family == AF_INET) {
      char text[INET_ADDRSTRLEN] = {};
      sockaddr_in address{};
      std::memcpy(&address, &request.ifr_addr, sizeof(address));
      if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) != nullptr) {
        entry.ipv4Address = text;
      }
    }
    request = requests[i];
    if (::ioctl(sock.Get(), SIOCGIFHWADDR, &request) == 0) {
      const auto* mac = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
      bool allZero = true;
      for (int b = 0; b < 6; ++b) {
        allZero = allZero && mac[b] == 0;
      }
      if (!allZero) {
        char text[18];
        std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                      mac[3], mac[4], mac[5]);
        entry.macAddress = text;
      }
    }
    interfaces.push_back(entry);
  }
  return interfaces;
}
