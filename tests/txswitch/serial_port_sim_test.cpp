// The serial-port class against a simulated unit on a pseudo-terminal: the line settings the
// termios record really gets, reading up to an end-of-line sequence (asleep while nothing
// comes), and a closed port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_serial_peer.h"
#include "support/temp_dir.h"
#include "support/thread_wakeups.h"
#include "txswitch/serial_port.h"

namespace {

constexpr const char* kDevice = "/dev/ttyS3";
// Generous: only a broken line ever waits this long.
constexpr int kPatienceMs = 2000;
// The wait of a read that is meant to time out.
constexpr int kTimeOutMs = 200;

class SerialPortTest : public testing::Test {
 protected:
  void SetUp() override {
    SimOptions options;
    options.storageRoot = dir_.path();
    auto provider = std::make_unique<SimDeviceProvider>(options);
    sim_ = provider.get();
    InstallDeviceProvider(std::move(provider));
    std::string why;
    peer_ = sim_->Registry().AttachSerialPeer(kDevice, &why);
    ASSERT_TRUE(peer_) << why;
  }

  // The termios record of the line as the device holds it.
  termios LineSettings(const std::string& path) {
    termios options{};
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(0, ::tcgetattr(fd, &options));
    ::close(fd);
    return options;
  }

  TempDir dir_;
  SimDeviceProvider* sim_ = nullptr;
  std::shared_ptr<SimSerialPeer> peer_;
};

// A pseudo-terminal keeps rates and stop bits but forces 8 data bits without parity, so the
// word format is checked on what the line is asked for, the rest on the line itself.
TEST_F(SerialPortTest, RequestedSettingsBecomeWhatTheLineCanRun) {
  struct Case {
    const char* legend;
    int baud;
    int parity;
    uint8_t dataBits;
    uint8_t stopBits;
    speed_t speed;
    int lineDataBits;
    SerialParity lineParity;
    bool twoStops;
  };
  const Case cases[] = {
      {"GPS line 4800 8N1", 4800, kSerialParityNone, 8, 1, B4800, 8, SerialParity::kNone, false},
      {"19200 as asked", 19200, kSerialParityNone, 8, 1, B19200, 8, SerialParity::kNone, false},
      {"unlisted 14400 runs at 19200", 14400, kSerialParityNone, 8, 1, B19200, 8,
       SerialParity::kNone, false},
      {"baud 0 runs at 19200", 0, kSerialParityNone, 8, 1, B19200, 8, SerialParity::kNone, false},
      {"921600", 921600, kSerialParityNone, 8, 1, B921600, 8, SerialParity::kNone, false},
      {"odd parity, 7 bits, 2 stops", 9600, kSerialParityOdd, 7, 2, B9600, 7, SerialParity::kOdd,
       true},
      {"mark parity opens as even", 9600, kSerialParityMark, 8, 1, B9600, 8, SerialParity::kEven,
       false},
      {"space parity opens as even", 9600, kSerialParitySpace, 5, 1, B9600, 5, SerialParity::kEven,
       false},
      {"data and stop bits 0 give 8 and 1", 9600, kSerialParityNone, 0, 0, B9600, 8,
       SerialParity::kNone, false},
  };
  const std::string terminal = peer_->TerminalPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    wxSerialPort port;
    wxSerialPort::SerialSettings settings;
    settings.baud = c.baud;
    settings.parity = c.parity;
    settings.dataBits = c.dataBits;
    settings.stopBits = c.stopBits;
    const ::SerialSettings asked = LineSettingsFor(settings);
    EXPECT_EQ(c.lineDataBits, asked.dataBits);
    EXPECT_EQ(c.lineParity, asked.parity);
    ASSERT_GE(port.Open(kDevice, &settings), 0);
    const termios line = LineSettings(terminal);
    EXPECT_EQ(c.speed, cfgetospeed(&line));
    EXPECT_EQ(c.speed, cfgetispeed(&line));
    EXPECT_EQ(c.twoStops, (line.c_cflag & CSTOPB) != 0);
    EXPECT_EQ(0u, line.c_lflag & (ICANON | ECHO | ISIG));
  }
}

TEST_F(SerialPortTest, SpeedSetBeforeOpenIsUsedByTheOpen) {
  wxSerialPort port;
  EXPECT_EQ(-1, port.SetSpeed(4800));  // nothing open yet to apply it to
  ASSERT_GE(port.Open(kDevice), 0);
  termios line = LineSettings(peer_->TerminalPath());
  EXPECT_EQ(B4800, cfgetospeed(&line));
  EXPECT_EQ(CS8, line.c_cflag & CSIZE);
  EXPECT_EQ(0, port.SetSpeed(9600));
  line = LineSettings(peer_->TerminalPath());
  EXPECT_EQ(B9600, cfgetospeed(&line));
}

TEST_F(SerialPortTest, SettingsTextAndLongDeviceName) {
  const std::string longPath = "/dev/serial/by-path/quorvane-bus-line-01";  // 40 characters
  ASSERT_EQ(40u, longPath.size());
  std::string why;
  ASSERT_TRUE(sim_->Registry().AttachSerialPeer(longPath, &why)) << why;
  wxSerialPort port;
  wxSerialPort::SerialSettings settings;
  settings.baud = 9600;
  settings.dataBits = 8;
  settings.stopBits = 1;
  ASSERT_GE(port.Open(longPath, &settings), 0);  // opened with the whole path
  EXPECT_EQ(longPath.substr(0, 31), port.DeviceName());
  char text[80];
  port.SettingsText(text, sizeof(text));
  EXPECT_EQ("1N8 9600 " + longPath.substr(0, 31), std::string(text));
}

TEST_F(SerialPortTest, ReadUntilCutsAtTheTerminator) {
  struct Case {
    const char* legend;
    std::string sent;
    int result;
    std::string text;
  };
  const Case cases[] = {
      {"a sentence with CR LF", "$GPVTG,0.0,T*hh\r\n", 1, "$GPVTG,0.0,T*hh"},
      {"a lone CR inside is lost", "AB\rC\r\n", 1, "ABC"},
      {"a doubled CR before LF still ends the line", "ABC\r\r\n", 1, "ABC"},
      {"bytes above 127 become UTF-8, NUL adds nothing", std::string("A\xE9\0B\r\n", 6), 1,
       "A\xC3\xA9"
       "B"},
      {"no line end: time-out keeps the partial text", "ABC", 0, "ABC"},
  };
  wxSerialPort port;
  wxSerialPort::SerialSettings settings;
  settings.baud = 4800;
  ASSERT_GE(port.Open(kDevice, &settings), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(static_cast<int>(c.sent.size()), peer_->Write(c.sent.data(), c.sent.size()));
    std::string text;
    EXPECT_EQ(c.result,
              port.ReadUntil(text, "\r\n", c.result == 0 ? kTimeOutMs : kPatienceMs, '\0'));
    EXPECT_EQ(c.text, text);
  }
  // Between quote characters the terminator is text.
  const std::string quoted = "'a\r\nb'\r\n";
  peer_->Write(quoted.data(), quoted.size());
  std::string text;
  EXPECT_EQ(1, port.ReadUntil(text, "\r\n", kPatienceMs, '\''));
  EXPECT_EQ("'a\r\nb'", text);
}

// A reader on a quiet line sleeps until its time is up instead of waking to poll.
TEST_F(SerialPortTest, ReadUntilOnAQuietLineSleepsThroughItsTimeOut) {
  wxSerialPort port;
  ASSERT_GE(port.Open(kDevice), 0);
  const long before = OwnVoluntarySwitches();
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  EXPECT_EQ(0, port.ReadUntil(text, "\r\n", kTimeOutMs, '\0'));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeOutMs));
  // One wait, and a few for the odd wake-up; polls of 10 ms would be 20.
  EXPECT_LE(OwnVoluntarySwitches() - before, 4);
}

TEST_F(SerialPortTest, WriteReachesThePeerAndClosedPortsAnswerQuietly) {
  wxSerialPort port;
  EXPECT_EQ(kSerialCloseNotOpen, port.Close());
  EXPECT_LT(port.Open("/dev/ttyNOTHERE"), 0);
  EXPECT_FALSE(port.IsOpen());
  char byte = 0;
  EXPECT_EQ(0, port.Read(&byte, 1, 10));
  EXPECT_EQ(-1, port.Write("x", 1));

  ASSERT_GE(port.Open(kDevice), 0);
  EXPECT_TRUE(port.IsOpen());
  ASSERT_EQ(3, port.Write("abc", 3));
  char got[8] = {};
  std::string received;
  while (received.size() < 3) {
    const int count = peer_->Read(got, sizeof(got), kPatienceMs);
    ASSERT_GT(count, 0);
    received.append(got, static_cast<size_t>(count));
  }
  EXPECT_EQ("abc", received);
  EXPECT_EQ(0, port.Close());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(kSerialCloseNotOpen, port.Close());
}

}  // namespace
