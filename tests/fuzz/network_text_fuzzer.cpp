// libFuzzer harness of the network texts: arbitrary bytes as the interface records the kernel
// hands out (names, flags, hardware and IPv4 addresses) listed in full and short form, and as
// a DHCP command line of the configuration split into its argument vector. Checks that the
// listing keeps its heading and line count, and that splitting loses nothing but blanks.
// Built as a libFuzzer harness: link with qv_store and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/network_info.h"
#include "platform/system_services.h"
#include "store/network_mode.h"

namespace {

class FixedInterfaces : public NetworkInterfaces {
 public:
  NetworkInterfaceList list;
  NetworkInterfaceList List() override { return list; }
};

// Takes up to `count` bytes from the input.
std::string Take(const uint8_t*& data, size_t& size, size_t count) {
  const size_t n = count < size ? count : size;
  std::string out(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string command(reinterpret_cast<const char*>(data), size);
  std::string joined;
  for (const std::string& word : SplitCommandAtBlanks(command)) {
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) std::abort();
    joined += word;
  }
  std::string unblanked;
  for (char c : command) {
    if (c != ' ' && c != '\t') unblanked += c;
  }
  if (joined != unblanked) std::abort();

  // Records of 1 flag byte, 6 hardware bytes, a name of up to 15 bytes and an address text
  // of up to 15 bytes, each length taken from the input.
  FixedInterfaces source;
  while (size > 0) {
    const uint8_t flags = static_cast<uint8_t>(Take(data, size, 1)[0]);
    NetworkInterface entry;
    entry.hasHardwareAddress = (flags & 1) != 0;
    entry.hasFlags = (flags & 2) != 0;
    entry.up = (flags & 4) != 0;
    entry.loopback = (flags & 8) != 0;
    entry.broadcast = (flags & 16) != 0;
    entry.pointToPoint = (flags & 32) != 0;
    const std::string mac = Take(data, size, 6);
    for (size_t i = 0; i < mac.size(); ++i) entry.hardwareAddress[i] = mac[i];
    const std::string nameLength = Take(data, size, 1);
    entry.name = Take(data, size, nameLength.empty() ? 0 : nameLength[0] % 16);
    const std::string addressLength = Take(data, size, 1);
    entry.ipv4Address = Take(data, size, addressLength.empty() ? 0 : addressLength[0] % 16);
    source.list.interfaces.push_back(entry);
  }
  NetworkInfo full(false, &source);
  const std::string text = full.GetText();
  if (text.rfind("Ethernet:\n", 0) != 0 || full.LineCount() < 1) std::abort();
  NetworkInfo brief(true, &source);
  const std::string shortText = brief.GetText();
  // The short form is made of lines of the listing (address lines need not be adjacent there).
  if (shortText != "No network") {
    size_t start = 0;
    for (size_t end; (end = shortText.find('\n', start)) != std::string::npos; start = end + 1) {
      if (text.find(shortText.substr(start, end + 1 - start)) == std::string::npos) std::abort();
    }
    if (start != shortText.size()) std::abort();
  }
  return 0;
}
