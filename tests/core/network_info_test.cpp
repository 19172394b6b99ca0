// The network listing on interfaces handed to it: which lines each kind of interface gives,
// the short form, the failure messages of a source that cannot be asked, and one run on the
// host's own interfaces.
#include "core/network_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/linux_host_services.h"

namespace {

// A NetworkInterfaces source that returns the same list on every List() call, so NetworkInfo can
// be driven by chosen interfaces and statuses instead of the host's.
class FixedInterfaces : public NetworkInterfaces {
 public:
  explicit FixedInterfaces(NetworkInterfaceList list) : list_(std::move(list)) {}
  NetworkInterfaceList List() override { return list_; }

 private:
  NetworkInterfaceList list_;
};

// Builds an entry whose hardware address and flags are both marked readable. Cases clear hasFlags
// or hasHardwareAddress afterwards to reach the unreadable paths. An empty address gives an
// interface that is listed by its MAC alone.
NetworkInterface Interface(const std::string& name, std::array<unsigned char, 6> mac,
                           const std::string& address, bool up = true, bool loopback = false,
                           bool broadcast = true, bool pointToPoint = false) {
  NetworkInterface entry;
  entry.name = name;
  entry.hasHardwareAddress = true;
  entry.hardwareAddress = mac;
  entry.hasFlags = true;
  entry.up = up;
  entry.loopback = loopback;
  entry.broadcast = broadcast;
  entry.pointToPoint = pointToPoint;
  entry.ipv4Address = address;
  return entry;
}

const std::array<unsigned char, 6> kNoMac = {0, 0, 0, 0, 0, 0};
const std::array<unsigned char, 6> kMacA = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xef};
const std::array<unsigned char, 6> kMacB = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
// Loopback flag set and broadcast cleared. The cases show it never adds a line of its own, and on
// its own it leaves "No active network connection".
const NetworkInterface kLoopback = Interface("lo", kNoMac, "127.0.0.1", true, true, false);

// Each case sets up its own FixedInterfaces source. It checks the full listing, the line count,
// the short form and a second full listing. Names are right-aligned to a width of 10: "wlan0" gets
// 5 leading spaces and "eth0" gets 6. Names of 10 or more characters are printed with no padding.
TEST(NetworkInfoTest, ListingOfInjectedInterfaces) {
  // With hasFlags cleared, the MAC is still listed but the address line is dropped, the same as
  // for a down interface.
  NetworkInterface flagsUnreadable = Interface("eth2", kMacB, "10.0.0.9");
  flagsUnreadable.hasFlags = false;
  // Point to point and not broadcast, so its address is listed. Clearing hasHardwareAddress
  // removes the MAC line that would otherwise come before it.
  NetworkInterface noHardware = Interface("ppp0", kNoMac, "10.64.0.1", true, false, false, true);
  noHardware.hasHardwareAddress = false;
  // The short form comes from a NetworkInfo built with true. lineCount is what LineCount() reports
  // for the full listing: the heading and each MAC or address line count, but the no-connection
  // line does not. For example, "Ethernet:\nNo active network connection\n" gives 1, and the
  // five-line listing gives 5.
  struct Case {
    const char* legend;
    std::vector<NetworkInterface> interfaces;
    std::string text;
    std::string shortText;
    int lineCount;
  };
  const std::vector<Case> cases = {
      {"loopback only", {kLoopback}, "Ethernet:\nNo active network connection\n", "No network", 1},
      {"nothing at all", {}, "Ethernet:\nNo active network connection\n", "No network", 1},
      {"a MAC without an address",
       {kLoopback, Interface("eth0", kMacA, "")},
       "Ethernet:\n(MAC 00:1a:2b:3c:4d:ef)\n",
       "(MAC 00:1a:2b:3c:4d:ef)\n",
       2},
      {"two addresses in system order",
       {Interface("wlan0", kMacB, "192.168.1.5"), kLoopback, Interface("eth0", kMacA, "10.0.0.2")},
       "Ethernet:\n(MAC de:ad:be:ef:00:01)\n     wlan0: 192.168.1.5\n"
       "(MAC 00:1a:2b:3c:4d:ef)\n      eth0: 10.0.0.2\n",
       "     wlan0: 192.168.1.5\n      eth0: 10.0.0.2\n",
       5},
      {"names of 10 and more characters in full",
       {Interface("enp0s31f6x", kNoMac, "10.1.1.1"),
        Interface("enx00e04c680001", kNoMac, "10.1.1.2")},
       "Ethernet:\nenp0s31f6x: 10.1.1.1\nenx00e04c680001: 10.1.1.2\n",
       "enp0s31f6x: 10.1.1.1\nenx00e04c680001: 10.1.1.2\n",
       3},
      {"a down interface gives its MAC only",
       {Interface("eth1", kMacA, "10.0.0.3", false)},
       "Ethernet:\n(MAC 00:1a:2b:3c:4d:ef)\n",
       "(MAC 00:1a:2b:3c:4d:ef)\n",
       2},
      {"unreadable flags give the MAC only",
       {flagsUnreadable},
       "Ethernet:\n(MAC de:ad:be:ef:00:01)\n",
       "(MAC de:ad:be:ef:00:01)\n",
       2},
      {"point to point without hardware address",
       {noHardware},
       "Ethernet:\n      ppp0: 10.64.0.1\n",
       "      ppp0: 10.64.0.1\n",
       2},
      {"up but neither broadcast nor point to point",
       {Interface("dummy0", kNoMac, "10.9.9.9", true, false, false, false)},
       "Ethernet:\nNo active network connection\n",
       "No network",
       1},
      {"the last MAC wins the short form",
       {Interface("eth0", kMacA, ""), Interface("eth1", kMacB, "")},
       "Ethernet:\n(MAC 00:1a:2b:3c:4d:ef)\n(MAC de:ad:be:ef:00:01)\n",
       "(MAC de:ad:be:ef:00:01)\n",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    NetworkInterfaceList list;
    list.interfaces = c.interfaces;
    FixedInterfaces source(list);
    NetworkInfo full(false, &source);
    EXPECT_EQ(c.text, full.GetText());
    EXPECT_EQ(c.lineCount, full.LineCount());
    // The short form drops the heading. When addresses exist it drops the MAC lines too. When none
    // exist it keeps only the last MAC line, or gives "No network" with no newline.
    NetworkInfo brief(true, &source);
    EXPECT_EQ(c.shortText, brief.GetText());
    // Every call lists afresh: nothing accumulates.
    EXPECT_EQ(c.text, full.GetText());
  }
}

// A failing source prints its messages to stdout: kNoSocket prints both, kNoInterfaceList prints
// only the second. The returned text is still the heading with the no-connection line.
TEST(NetworkInfoTest, SourceFailuresArePrintedAndLeaveTheHeading) {
  struct Case {
    const char* legend;
    NetworkListStatus status;
    std::string printed;
  };
  for (const Case& c :
       {Case{"no socket", NetworkListStatus::kNoSocket, "new socket failed\nSIOCGIFCONF:Failed \n"},
        Case{"no interface list", NetworkListStatus::kNoInterfaceList, "SIOCGIFCONF:Failed \n"}}) {
    SCOPED_TRACE(c.legend);
    NetworkInterfaceList list;
    list.status = c.status;
    FixedInterfaces source(list);
    NetworkInfo full(false, &source);
    testing::internal::CaptureStdout();
    const std::string text = full.GetText();
    EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
    EXPECT_EQ("Ethernet:\nNo active network connection\n", text);
    NetworkInfo brief(true, &source);
    testing::internal::CaptureStdout();
    EXPECT_EQ("No network", brief.GetText());
    // The short listing's output is captured only to keep it out of the test log; just its text is
    // checked.
    testing::internal::GetCapturedStdout();
  }
}

// The host's own interfaces, through the real requests and through the default source
// (no device provider installed here): a listing that only the two may differ in by timing.
TEST(NetworkInfoTest, HostInterfacesSmoke) {
  // Asks the running host, so the test accepts any interfaces and checks only relations that hold
  // for every listing.
  LinuxNetworkInterfaces host;
  NetworkInfo info(false, &host);
  testing::internal::CaptureStdout();
  const std::string text = info.GetText();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  // rfind with position 0 returns 0 only when the text begins with the heading.
  ASSERT_EQ(0u, text.rfind("Ethernet:\n", 0)) << text;
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  const bool noConnection = text.find("No active network connection\n") != std::string::npos;
  // Every newline is one counted line, except the no-connection line, which LineCount leaves out.
  EXPECT_EQ(info.LineCount() + (noConnection ? 1 : 0), lines) << text;
  // A listing with only the heading counts 1, so fewer than 2 counted lines means no connection
  // was found.
  EXPECT_EQ(noConnection, info.LineCount() < 2) << text;
  // The loopback never gives an address line.
  EXPECT_EQ(std::string::npos, text.find("127.0.0.1")) << text;
  EXPECT_EQ(text, NetworkInfo(false).GetText());
}

}  // namespace
