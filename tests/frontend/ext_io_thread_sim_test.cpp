// Test label: threads
// The external I/O thread on the simulated board: a key held on the keypad matrix reaches the
// recording input sink as a press, the sensors become status values, and ending the thread
// releases a key that is still held.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/status_value.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "frontend/ext_io.h"
#include "frontend/fpga_reg.h"
#include "sim/sim_device_provider.h"
#include "sim_board_fixture.h"

namespace {

// Generous: the machine may be loaded; only a broken thread ever waits this long.
constexpr auto kPatience = std::chrono::seconds(10);

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

bool HasEvent(const SimHostRecord& record, int code, int value) {
  for (const SimKeyEvent& event : record.KeyEvents()) {
    if (event.keyCode == code && event.value == value) return true;
  }
  return false;
}

class ExtIOThread : public SimBoardTest {};

TEST_F(ExtIOThread, KeysBecomeEventsAndSensorsStatusValues) {
  FPGARegTiming timing;
  timing.afterLoad = std::chrono::milliseconds(0);
  testing::internal::CaptureStderr();
  FPGAReg fpga(kFpgaRegisterDevicePath, timing);
  fpga.Init(true);
  testing::internal::GetCapturedStderr();

  ExtIOSettings settings;
  settings.sensorEveryPasses = 5;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(StartExtIO(50, &settings));
  std::shared_ptr<ExtIO> thread = GetExtIO();
  ASSERT_NE(nullptr, thread);
  ASSERT_TRUE(WaitFor([&] { return thread->GetLinuxThreadId() != 0; }));
  thread.reset();

  sim().SensorAdc().SetBatteryV(11.0);
  EXPECT_TRUE(WaitFor([] {
    StatusValue battery;
    return GetStatusValues()->Get(STATUS_INTERNAL_BATTERY, &battery) && battery.valueValid &&
           std::abs(battery.value - 11.0) < 0.01;
  }));

  board().PressKey(KEYPAD_KEY_ENTER);
  EXPECT_TRUE(WaitFor([&] { return HasEvent(sim().HostRecord(), KEYPAD_KEY_ENTER, 1); }));
  board().ReleaseKey(KEYPAD_KEY_ENTER);
  EXPECT_TRUE(WaitFor([&] { return HasEvent(sim().HostRecord(), KEYPAD_KEY_ENTER, 0); }));

  board().SetWakeKeyDown(true);
  EXPECT_TRUE(WaitFor([&] { return HasEvent(sim().HostRecord(), KEYPAD_KEY_F12, 1); }));

  StopExtIO();
  EXPECT_EQ(nullptr, GetExtIO());
  JoinStoppedThreads();
  testing::internal::GetCapturedStdout();
  // The wake-up key was still down: its release is sent as the thread ends.
  EXPECT_TRUE(HasEvent(sim().HostRecord(), KEYPAD_KEY_F12, 0));
  EXPECT_EQ("Nodra Quorvane keypad", sim().HostRecord().KeypadName());
  EXPECT_TRUE(board().Violations().empty());
  EXPECT_TRUE(sim().SensorAdc().Violations().empty());
}

}  // namespace
