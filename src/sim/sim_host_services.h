// The host actions of the simulated instrument: external programs, clock setting, power-off
// and the keypad's input device are recorded for inspection and never reach the host. The
// network interface list is the host's own (it only reads).
#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input_event_sink.h"
#include "platform/process_runner.h"
#include "platform/system_services.h"

struct SimKeyEvent {
  int keyCode = 0;
  int value = 0;  // InputEventSink::kRelease, kPress or kRepeat

  bool operator==(const SimKeyEvent& other) const {
    return keyCode == other.keyCode && value == other.value;
  }
};

// What the program asked of the host, in order.
class SimHostRecord {
 public:
  void AddRun(const std::vector<std::string>& argv);
  void AddStart(const std::vector<std::string>& argv);
  void AddClockSetting(const timespec& utc);
  void AddPowerOff();
  void SetKeypad(const std::string& name, const std::vector<int>& keyCodes);
  void AddKeyEvent(const SimKeyEvent& event);

  // Programs run to their end, and programs started without waiting, each in order.
  std::vector<std::vector<std::string>> Runs() const;
  std::vector<std::vector<std::string>> Starts() const;
  std::vector<timespec> ClockSettings() const;
  int PowerOffCount() const;
  std::string KeypadName() const;
  std::vector<SimKeyEvent> KeyEvents() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> runs_;
  std::vector<std::vector<std::string>> starts_;
  std::vector<timespec> clockSettings_;
  int powerOffs_ = 0;
  std::string keypadName_;
  std::vector<int> keypadKeys_;
  std::vector<SimKeyEvent> keyEvents_;
};

class SimProcessRunner : public ProcessRunner {
 public:
  explicit SimProcessRunner(SimHostRecord& record) : record_(record) {}
  // Records the run and answers it as started and ended with exit code 0.
  ProcessResult Run(const std::vector<std::string>& argv) override;
  // Records the start, answers it as started and prints it on the console as
  // SIM: start "<argv[0]>" "<argv[1]>" ..., so that a run of the whole program shows it.
  ProcessResult Start(const std::vector<std::string>& argv) override;

 private:
  SimHostRecord& record_;
};

class SimSystemClock : public SystemClock {
 public:
  explicit SimSystemClock(SimHostRecord& record) : record_(record) {}
  int SetTime(const timespec& utc) override;

 private:
  SimHostRecord& record_;
};

class SimPowerControl : public PowerControl {
 public:
  explicit SimPowerControl(SimHostRecord& record) : record_(record) {}
  // Records the request and prints "SIM: power off requested" on the console.
  bool PowerOff() override;

 private:
  SimHostRecord& record_;
};

class SimInputSink : public InputEventSink {
 public:
  explicit SimInputSink(SimHostRecord& record) : record_(record) {}
  int Create(const std::string& name, const std::vector<int>& keyCodes) override;
  int EmitKey(int keyCode, int value) override;

 private:
  SimHostRecord& record_;
  bool created_ = false;
};
