// The simulated bench meter as a raw TCP client sees it: one terminated reply per query,
// SCPI errors queued for unknown commands and for a fetch before any trigger, and the
// dialogue recorded line by line.
// Test label: threads
#include "sim/sim_scpi_meter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int kPatienceMs = 10000;

class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool Connected() const { return connected_; }
  void Send(const std::string& line) {
    ASSERT_EQ(static_cast<ssize_t>(line.size()), ::send(fd_, line.data(), line.size(), 0));
  }
  // One reply line with its terminator; empty on time-out.
  std::string Reply() {
    std::string text;
    while (text.empty() || text.back() != '\n') {
      pollfd waitFor{fd_, POLLIN, 0};
      if (::poll(&waitFor, 1, kPatienceMs) <= 0) return std::string();
      char buffer[256];
      const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), 0);
      if (count <= 0) return text;
      text.append(buffer, static_cast<size_t>(count));
    }
    return text;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(SimScpiMeter, AnswersQueriesAndQueuesErrors) {
  SimScpiMeterOptions options;
  options.voltsV = 0.5;
  options.noise = 0;
  SimScpiMeter meter(options);
  std::string why;
  ASSERT_TRUE(meter.Start(&why)) << why;
  RawClient client(meter.Port());
  ASSERT_TRUE(client.Connected());

  client.Send("*IDN?\n");
  EXPECT_EQ("SIMMETER,BENCH-DMM,0001,1.0\n", client.Reply());
  client.Send(":FETCH?\n");  // nothing triggered yet
  EXPECT_EQ("\n", client.Reply());
  client.Send("BOGUS:CMD 1\n");
  client.Send(":CONF:VOLT:DC DEF, DEF\nSAMP:COUN 2\nINIT\n*OPC?\n");
  EXPECT_EQ("1\n", client.Reply());
  client.Send(":FETCH?\n");
  EXPECT_EQ("+5.00000000E-01,+5.00000000E-01\n", client.Reply());

  EXPECT_EQ((std::vector<int>{-230, -113}), meter.Errors());
  EXPECT_EQ("VOLT:DC", meter.Function());
  EXPECT_EQ("AUTO", meter.Range());
  EXPECT_EQ(2, meter.SampleCount());
  EXPECT_EQ(1, meter.InitCount());
  EXPECT_EQ(1, meter.ConnectionCount());
  EXPECT_EQ((std::vector<std::string>{"*IDN?", ":FETCH?", "BOGUS:CMD 1", ":CONF:VOLT:DC DEF, DEF",
                                      "SAMP:COUN 2", "INIT", "*OPC?", ":FETCH?"}),
            meter.ReceivedLines());
}

}  // namespace
