// GPIO lines through the simulated configuration device and, with the device missing, through
// the named-line files: the polarity of each line on both paths and the refused long names.
#include <gtest/gtest.h>

#include <string>

#include "core/instrument_identity.h"
#include "frontend/gpio.h"
#include "sim/sim_device_provider.h"
#include "sim_board_fixture.h"

namespace {

// Puts the simulated board value back to 0 before the base tear-down, so a revision one test set
// through SetBoardValue does not carry into the next test.
class GpioLinesTest : public SimBoardTest {
 protected:
  void TearDown() override {
    SetBoardValue(0);
    SimBoardTest::TearDown();
  }
};

TEST_F(GpioLinesTest, ExternalIoEnableIsInvertedOnRevisionTwoThroughTheDeviceOnly) {
  struct Case {
    const char* legend;
    int revision;
    bool device;
  };
  // Two cases use the configuration device and one uses the named-line files. Revision 2 appears
  // on both paths, so the inversion is shown to belong to the device path alone.
  const Case cases[] = {
      {"device, revision 0", 0, true},
      {"device, revision 2: the byte is inverted", 2, true},
      {"files, revision 2: never inverted", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The revision is set both as the board value and as the board revision. Both are set before
    // the Gpio object is built and opened.
    SetBoardValue(c.revision);
    board().SetBoardRevision(c.revision);
    Gpio gpio;
    testing::internal::CaptureStdout();
    // Detaching the device path makes Open fail and return false, so this Gpio falls back to the
    // named-line files.
    if (!c.device) sim().Registry().Detach(kFpgaConfigDevicePath);
    EXPECT_EQ(c.device, gpio.Open(kFpgaConfigDevicePath));
    // The captured text is thrown away: on the files path Open prints an error that would
    // otherwise clutter the test output.
    testing::internal::GetCapturedStdout();
    // Both levels are written in turn, so a Gpio that ignored its argument, or inverted on the
    // wrong path, fails one of the two checks.
    for (bool on : {true, false}) {
      EXPECT_EQ(0, gpio.SetExtIoEn(on));
      EXPECT_EQ(on ? 1 : 0, board().LineLevel("ext_io_en"));  // the logical level
    }
    EXPECT_EQ(0, gpio.SetRs485Sel(true));
    EXPECT_EQ(1, board().LineLevel("rs485_sel"));
    EXPECT_EQ(0, gpio.SetRelayEn(true));
    EXPECT_EQ(1, board().LineLevel("relay_en"));
  }
}

// One Gpio is opened on the device before the detach, the other after it, so each board state
// below is read through both paths at once.
TEST_F(GpioLinesTest, TransmitterReadyAndWakeKeyOnBothPaths) {
  Gpio device;
  ASSERT_TRUE(device.Open(kFpgaConfigDevicePath));
  sim().Registry().Detach(kFpgaConfigDevicePath);
  Gpio files;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(files.Open(kFpgaConfigDevicePath));
  // ErrNo=2 is the errno the failed open reports for the detached device path. It is printed once,
  // by the Open of files.
  EXPECT_EQ("gpio:*** Error: Can not open device /dev/fpga_config.0 ErrNo=2\n",
            testing::internal::GetCapturedStdout());

  for (bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "transmitter ready" : "transmitter busy");
    board().SetTransmitterReady(ready);
    EXPECT_EQ(ready, device.GetSpi0Int());
    EXPECT_EQ(ready, files.GetSpi0Int());
  }
  for (bool down : {true, false}) {
    SCOPED_TRACE(down ? "wake key down" : "wake key up");
    board().SetWakeKeyDown(down);
    EXPECT_EQ(down, device.IsWakeKeyDown());
    EXPECT_EQ(down, files.IsWakeKeyDown());
  }
  // Neither path may have touched the simulated board in a way it records as a violation.
  EXPECT_TRUE(board().Violations().empty());
}

TEST_F(GpioLinesTest, AFailedPinReadCountsAsReady) {
  Gpio gpio;
  ASSERT_TRUE(gpio.Open(kFpgaConfigDevicePath));
  board().SetTransmitterReady(false);
  // The transmitter is set not ready first. The true result below can then only come from the
  // failed read, not from the pin.
  board().SetPinReadFails(true);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(gpio.GetSpi0Int());
  EXPECT_EQ("ioctl GET_PIN -5\n", testing::internal::GetCapturedStdout());
}

// Both the named-line root and the device are detached, so every read and write below fails. The
// test checks what each failure returns.
TEST_F(GpioLinesTest, MissingFilesAndOverlongNames) {
  sim().Registry().Detach(kGpioSysfsRoot);
  sim().Registry().Detach(kFpgaConfigDevicePath);
  Gpio gpio;
  testing::internal::CaptureStdout();
  gpio.Open(kFpgaConfigDevicePath);
  EXPECT_TRUE(gpio.GetSpi0Int());      // a missing file counts as ready
  EXPECT_FALSE(gpio.IsWakeKeyDown());  // and as a key that is up
  EXPECT_EQ(-1, gpio.SetRs485Sel(true));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      std::string::npos,
      printed.find("sysfs: Can not open /sys/devices/platform/quorvane-gpio/rs485_sel/value"));

  // The path "<root>/<name>/value" reaches 128 characters: refused without any file access.
  const std::string root = kGpioSysfsRoot;
  // The path is root, "/", the name and "/value" (6 characters), so this name gives a
  // 127-character path. With a 40-character root, for example, the name is 80 characters and the
  // path is 40 + 1 + 80 + 6 = 127.
  const std::string fits(128 - root.size() - 1 - 6 - 1, 'x');
  const std::string tooLong = fits + "x";
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, GpioGetByName(tooLong.c_str()));
  EXPECT_EQ(-1, GpioSetByName(tooLong.c_str(), true));
  // Nothing is printed for the overlong name. This shows the refusal happens before any attempt to
  // open a file, unlike the missing file below.
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  // One character shorter passes the length check, so the open is tried against the detached root
  // and its error is printed.
  EXPECT_EQ(-1, GpioGetByName(fits.c_str()));  // tried, and missing
  EXPECT_NE("", testing::internal::GetCapturedStdout());
}

}  // namespace
