/*
 * Tests the process-wide device registry that Device construction and destruction keep up to date:
 * lookup by name with FindDevice, the listing printed by DumpDevices, and the self-test status set
 * by ClearStatus. TestedDevice overrides ClearStatus with a pass or fail fixed at construction.
 * The registry is shared by the whole process, so the empty dump at the start of the second test
 * holds only because every device the first test makes is destroyed before it ends.
 */
#include "core/device.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A converter whose register test passes or fails, as the A/D converters test themselves.
class TestedDevice : public Device {
 public:
  TestedDevice(const wxString& name, Device* parent, bool passes)
      : Device(name, parent), passes_(passes) {}
  // The base ClearStatus leaves a plain device at DEVICE_NOT_TESTED, as the last test checks.
  void ClearStatus() override { SetStatus(passes_ ? DEVICE_TEST_PASSED : DEVICE_TEST_FAILED); }

 private:
  bool passes_;
};

TEST(DeviceRegistry, SameNameReplacesAndAnyDestructionRemovesTheName) {
  auto first = std::make_unique<Device>("Rx01", nullptr);
  EXPECT_EQ(first.get(), FindDevice("Rx01"));
  auto second = std::make_unique<Device>("Rx01", nullptr);
  EXPECT_EQ(second.get(), FindDevice("Rx01"));
  // The name goes even though it now maps to second, which is still alive.
  first.reset();
  EXPECT_EQ(nullptr, FindDevice("Rx01"));
  second.reset();
  EXPECT_EQ(nullptr, FindDevice("Rx01"));
  EXPECT_EQ(nullptr, FindDevice("never registered"));
}

TEST(DeviceRegistry, DumpListsDescriptionsInNameOrder) {
  ::testing::internal::CaptureStdout();
  DumpDevices();
  // An empty registry prints only the header and footer, with no newline after DEVICES END.
  EXPECT_EQ("DEVICES:\nDEVICES END", ::testing::internal::GetCapturedStdout());

  Device receiver("Receiver", nullptr);
  Device fpga("FPGA", nullptr);
  Device channel("Adc01", &receiver);
  EXPECT_EQ(&receiver, channel.GetParent());
  ::testing::internal::CaptureStdout();
  DumpDevices();
  // Lines come in name order, not construction order: "Adc01" before "FPGA" before "Receiver".
  EXPECT_EQ(
      "DEVICES:\nDevice: Device:Adc01\nDevice: Device:FPGA\nDevice: Device:Receiver\nDEVICES END",
      ::testing::internal::GetCapturedStdout());
}

TEST(DeviceRegistry, SelfTestSetsTheStatus) {
  Device plain("Switch", nullptr);
  TestedDevice good("Adc02", nullptr, true), bad("Adc03", nullptr, false);
  EXPECT_TRUE(plain.IsEnabled());
  // The casts give the list one element type, Device*, so all three can be walked in one loop.
  for (Device* d :
       {static_cast<Device*>(&plain), static_cast<Device*>(&good), static_cast<Device*>(&bad)}) {
    SCOPED_TRACE(d->GetName());
    EXPECT_EQ(DEVICE_NOT_TESTED, d->GetStatus());
    d->ClearStatus();
  }
  EXPECT_EQ(DEVICE_NOT_TESTED, plain.GetStatus());
  EXPECT_EQ(DEVICE_TEST_PASSED, good.GetStatus());
  EXPECT_EQ(DEVICE_TEST_FAILED, bad.GetStatus());
}

}  // namespace
