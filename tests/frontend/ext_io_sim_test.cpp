// The housekeeping sensor converter and the keypad against their simulated devices: voltages
// on the four channels become status values 2 to 5, a missing converter leaves them unset; key
// presses on the matrix become the events the simulated host's input sink records.
#include <gtest/gtest.h>

#include <cmath>

#include "core/status_value.h"
#include "frontend/ext_io.h"
#include "frontend/fpga_reg.h"
#include "frontend/gpio.h"
#include "sim/sim_device_provider.h"
#include "sim_board_fixture.h"

namespace {

class Sensors : public SimBoardTest {};

double Status(int id, bool* valid = nullptr) {
  StatusValue value;
  EXPECT_TRUE(GetStatusValues()->Get(id, &value));
  if (valid) *valid = value.valueValid;
  return value.value;
}

TEST_F(Sensors, VoltagesBecomeStatusValues) {
  SimSensorAdc& adc = sim().SensorAdc();
  adc.SetExternalSupplyV(14.0);
  adc.SetBatteryV(12.6);
  adc.SetLightPercent(50);
  adc.SetTemperatureC(25);

  testing::internal::CaptureStdout();
  MCP3204 sensors(kSimSensorAdcDevicePath);
  EXPECT_EQ("spi mode: 0\nbits per word: 8\nmax speed: 500000 Hz (500 KHz)\n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(3, sensors.ReadAll());
  EXPECT_EQ(1422, sensors.Value(1));  // 12.6 V / 11 over 3.3 V in 4096 steps
  EXPECT_EQ(2048, sensors.Value(2));
  EXPECT_EQ(683, sensors.Value(3));
  EXPECT_EQ(adc.Code(0), sensors.Value(0));

  DefineSensorStatusValues();
  UpdateSensorStatusValues(sensors);
  // Each within one converter step of the set value.
  EXPECT_NEAR(14.0, Status(STATUS_EXTERNAL_POWER), 3.3 / 4096 * 11);
  EXPECT_NEAR(12.6, Status(STATUS_INTERNAL_BATTERY), 3.3 / 4096 * 11);
  EXPECT_NEAR(50, Status(STATUS_LIGHT), 100.0 / 4096);
  EXPECT_NEAR(25, Status(STATUS_TEMPERATURE), 3.3 / 4096 / 0.0062);
  StatusValue temperature;
  GetStatusValues()->Get(STATUS_TEMPERATURE, &temperature);
  EXPECT_STREQ("Temperature", temperature.name);
  EXPECT_STREQ("C", temperature.unit);
  EXPECT_TRUE(adc.Violations().empty());
}

TEST_F(Sensors, CodesClampAtTheEndsOfTheRange) {
  SimSensorAdc& adc = sim().SensorAdc();
  adc.SetBatteryV(50);
  adc.SetTemperatureC(-100);
  testing::internal::CaptureStdout();
  MCP3204 sensors(kSimSensorAdcDevicePath);
  testing::internal::GetCapturedStdout();
  sensors.ReadAll();
  EXPECT_EQ(4095, sensors.Value(1));
  EXPECT_EQ(0, sensors.Value(3));
}

TEST_F(Sensors, AMissingConverterLeavesTheStatusValuesUnset) {
  sim().Registry().Detach(kSimSensorAdcDevicePath);
  testing::internal::CaptureStdout();
  MCP3204 sensors(kSimSensorAdcDevicePath);
  EXPECT_EQ("**** Error: Can't open device /dev/spidev0.8 2\n",
            testing::internal::GetCapturedStdout());
  testing::internal::CaptureStderr();
  EXPECT_GT(0, sensors.ReadAll());
  const std::string printed = testing::internal::GetCapturedStderr();
  size_t failures = 0;
  for (size_t at = printed.find("MCP3204::Convert failed"); at != std::string::npos;
       at = printed.find("MCP3204::Convert failed", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(4u, failures);

  DefineSensorStatusValues();
  UpdateSensorStatusValues(sensors);
  for (int id :
       {STATUS_INTERNAL_BATTERY, STATUS_EXTERNAL_POWER, STATUS_TEMPERATURE, STATUS_LIGHT}) {
    SCOPED_TRACE(id);
    bool valid = true;
    Status(id, &valid);
    EXPECT_FALSE(valid);
  }
}

TEST_F(Sensors, FailedSettingsReadBackStopsTheSetUp) {
  sim().SensorAdc().Bus().FailSettingReads(true);
  testing::internal::CaptureStdout();
  MCP3204 sensors(kSimSensorAdcDevicePath);
  EXPECT_EQ("can't get spi mode", testing::internal::GetCapturedStdout());
}

TEST_F(Sensors, KeypadDeviceIsAnnouncedWithItsNameAndCodes) {
  Keypad keypad("/dev/input/uinput");
  ASSERT_TRUE(keypad.IsOpen());
  keypad.SendKey(KEYPAD_KEY_ENTER, InputEventSink::kPress);
  keypad.SendKey(KEYPAD_KEY_ENTER, InputEventSink::kRepeat);
  EXPECT_EQ("Nodra Quorvane keypad", sim().HostRecord().KeypadName());
  EXPECT_EQ((std::vector<SimKeyEvent>{{KEYPAD_KEY_ENTER, 1}, {KEYPAD_KEY_ENTER, 2}}),
            sim().HostRecord().KeyEvents());
  keypad.Destroy();
  keypad.SendKey(KEYPAD_KEY_ENTER, InputEventSink::kRelease);  // closed: nothing sent
  EXPECT_EQ(2u, sim().HostRecord().KeyEvents().size());
}

}  // namespace

namespace {

// The keypad pass by pass on the simulated board, as the external I/O thread runs it, into the
// recording input sink: a bounce, a Shift combination and an auto-repeat.
class KeypadOnTheBoard : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    FPGARegTiming timing;
    timing.afterLoad = std::chrono::milliseconds(0);
    testing::internal::CaptureStderr();
    fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, timing);
    fpga_->Init(true);
    testing::internal::GetCapturedStderr();
    wake_.Open(kFpgaConfigDevicePath);
    keypad_ = std::make_unique<Keypad>("/dev/input/uinput");
  }
  void TearDown() override {
    keypad_.reset();
    fpga_.reset();
    SimBoardTest::TearDown();
  }
  void Passes(int count) {
    for (int i = 0; i < count; ++i) {
      scanner_.Pass(ReadKeypadScanByte(fpga_.get(), wake_),
                    [this](int code, int value) { keypad_->SendKey(code, value); });
    }
  }

  std::unique_ptr<FPGAReg> fpga_;
  Gpio wake_;
  std::unique_ptr<Keypad> keypad_;
  KeypadScanner scanner_{20};
};

TEST_F(KeypadOnTheBoard, BounceShiftCombinationAndRepeatReachTheSink) {
  board().PressKey(KEYPAD_KEY_ESC);  // a bounce: one pass only
  Passes(1);
  board().ReleaseKey(KEYPAD_KEY_ESC);
  Passes(5);
  EXPECT_TRUE(sim().HostRecord().KeyEvents().empty());

  board().PressKey(KEYPAD_KEY_LEFTSHIFT);
  Passes(3);
  board().PressKey(KEYPAD_KEY_DOWN);  // Shift (row 2, column 3) and Down (row 1, column 2)
  Passes(40);                         // held long: no repeat of a key that was never sent
  board().ReleaseKey(KEYPAD_KEY_DOWN);
  board().ReleaseKey(KEYPAD_KEY_LEFTSHIFT);
  Passes(3);
  board().PressKey(KEYPAD_KEY_ENTER);
  Passes(3 + 25);
  // Shift and Down span the rectangle of rows 1-2 and columns 2-3: Left and F11 read as down.
  const std::vector<SimKeyEvent> expected = {
      {KEYPAD_KEY_LEFTSHIFT, 1}, {KEYPAD_KEY_PAGEDOWN, 1}, {KEYPAD_KEY_PAGEDOWN, 0},
      {KEYPAD_KEY_LEFT, 0},      {KEYPAD_KEY_DOWN, 0},     {KEYPAD_KEY_LEFTSHIFT, 0},
      {KEYPAD_KEY_F11, 0},       {KEYPAD_KEY_ENTER, 1},    {KEYPAD_KEY_ENTER, 2}};
  EXPECT_EQ(expected, sim().HostRecord().KeyEvents());
  EXPECT_TRUE(board().Violations().empty());
}

}  // namespace
