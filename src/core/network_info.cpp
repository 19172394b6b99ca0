// The network listing (see network_info.h). Line formats and the filter of the address
// lines are those every caller shows: the welcome page's short form and the network page.
#include "core/network_info.h"

#include <algorithm>
#include <cstdio>

#include "platform/device_provider.h"
#include "platform/linux/linux_host_services.h"

namespace {

constexpr const char* kHeadingLine = "Ethernet:\n";
constexpr size_t kLineBytes = 64;

NetworkInterfaces& DefaultSource() {
  if (HasDeviceProvider()) return GetDeviceProvider().Network();
  static LinuxNetworkInterfaces host;
  return host;
}

bool ShowsHardwareAddress(const NetworkInterface& entry) {
  if (!entry.hasHardwareAddress) return false;
  for (unsigned char byte : entry.hardwareAddress) {
    if (byte != 0) return true;
  }
  return false;
}

// An address line only for an interface that is up, not the loopback, and reaches others by
// broadcast or point to point.
bool ShowsAddress(const NetworkInterface& entry) {
  return entry.hasFlags && !entry.ipv4Address.empty() && entry.up && !entry.loopback &&
         (entry.broadcast || entry.pointToPoint);
}

}  // namespace

NetworkInfo::NetworkInfo(bool shortForm, NetworkInterfaces* source)
    : source_(source), shortForm_(shortForm) {}

void NetworkInfo::List() {
  addressText_.clear();
  macText_.clear();
  text_ = kHeadingLine;
  lineCount_ = 1;

  NetworkInterfaces& source = source_ != nullptr ? *source_ : DefaultSource();
  const NetworkInterfaceList list = source.List();
  if (list.status == NetworkListStatus::kNoSocket) {
    // Without a socket the interface list cannot be asked for either.
    std::printf("new socket failed\n");
    std::printf("SIOCGIFCONF:Failed \n");
  } else if (list.status == NetworkListStatus::kNoInterfaceList) {
    std::printf("SIOCGIFCONF:Failed \n");
  }
  std::fflush(stdout);

  for (const NetworkInterface& entry : list.interfaces) {
    if (ShowsHardwareAddress(entry)) {
      const auto& mac = entry.hardwareAddress;
      char line[kLineBytes];
      std::snprintf(line, sizeof(line), "(MAC %02x:%02x:%02x:%02x:%02x:%02x)\n", mac[0], mac[1],
                    mac[2], mac[3], mac[4], mac[5]);
      text_ += line;
      ++lineCount_;
      macText_ = line;
    }
    if (ShowsAddress(entry)) {
      // A name longer than the field widens it: it is never cut.
      std::string line(std::max<size_t>(10, entry.name.size()) - entry.name.size(), ' ');
      line += entry.name + ": " + entry.ipv4Address + "\n";
      addressText_ += line;
      text_ += line;
      ++lineCount_;
    }
  }
  if (lineCount_ < 2) text_ += kNoNetworkConnectionLine;
}

std::string NetworkInfo::GetText() {
  List();
  if (!shortForm_) return text_;
  if (!addressText_.empty()) return addressText_;
  if (!macText_.empty()) return macText_;
  return kNoNetworkShortText;
}
