// Recording host services of the simulator.
#include "sim/sim_host_services.h"

#include <cerrno>
#include <cstdio>
#include <string>

// Every recorder takes mutex_, so calls from several threads are stored whole and in call order.
// The getters below return by value under the same lock, so a caller can inspect a record while
// the program keeps adding to it.
void SimHostRecord::AddRun(const std::vector<std::string>& argv) {
  std::lock_guard<std::mutex> lock(mutex_);
  runs_.push_back(argv);
}

void SimHostRecord::AddStart(const std::vector<std::string>& argv) {
  std::lock_guard<std::mutex> lock(mutex_);
  starts_.push_back(argv);
}

void SimHostRecord::AddClockSetting(const timespec& utc) {
  std::lock_guard<std::mutex> lock(mutex_);
  clockSettings_.push_back(utc);
}

void SimHostRecord::AddPowerOff() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++powerOffs_;
}

// Replaces rather than appends: a second call overwrites the earlier name and key codes.
void SimHostRecord::SetKeypad(const std::string& name, const std::vector<int>& keyCodes) {
  std::lock_guard<std::mutex> lock(mutex_);
  keypadName_ = name;
  keypadKeys_ = keyCodes;
}

void SimHostRecord::AddKeyEvent(const SimKeyEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  keyEvents_.push_back(event);
}

std::vector<std::vector<std::string>> SimHostRecord::Runs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runs_;
}

std::vector<std::vector<std::string>> SimHostRecord::Starts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return starts_;
}

std::vector<timespec> SimHostRecord::ClockSettings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clockSettings_;
}

int SimHostRecord::PowerOffCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return powerOffs_;
}

std::string SimHostRecord::KeypadName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keypadName_;
}

std::vector<SimKeyEvent> SimHostRecord::KeyEvents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keyEvents_;
}

ProcessResult SimProcessRunner::Run(const std::vector<std::string>& argv) {
  ProcessResult outcome;
  // An empty argv or an empty program name is refused before anything is recorded, so Runs() holds
  // only requests that were answered as started.
  if (argv.empty() || argv[0].empty()) {
    outcome.error = "no program given";
    return outcome;
  }
  record_.AddRun(argv);
  outcome.started = true;
  outcome.exitCode = 0;
  return outcome;
}

ProcessResult SimProcessRunner::Start(const std::vector<std::string>& argv) {
  ProcessResult outcome;
  if (argv.empty() || argv[0].empty()) {
    outcome.error = "no program given";
    return outcome;
  }
  record_.AddStart(argv);
  // Quoted one by one, so that the console shows where the words were split.
  std::string line = "SIM: start";
  // For argv {"ls", "-l"} the console line is SIM: start "ls" "-l".
  for (const std::string& arg : argv) line += " \"" + arg + "\"";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  outcome.started = true;
  return outcome;
}

// Every setting is recorded and answered with 0; nothing else is done with the time.
int SimSystemClock::SetTime(const timespec& utc) {
  record_.AddClockSetting(utc);
  return 0;
}

bool SimPowerControl::PowerOff() {
  record_.AddPowerOff();
  // The host keeps running; the console shows that the instrument would have gone off.
  std::printf("SIM: power off requested\n");
  std::fflush(stdout);
  return true;
}

int SimInputSink::Create(const std::string& name, const std::vector<int>& keyCodes) {
  // Only the first Create succeeds. Later calls return -EBUSY and leave the recorded keypad name
  // and keys as they were.
  if (created_) {
    return -EBUSY;
  }
  created_ = true;
  record_.SetKeypad(name, keyCodes);
  return 0;
}

int SimInputSink::EmitKey(int keyCode, int value) {
  // Keys sent before Create are refused with -ENODEV and are not recorded.
  if (!created_) {
    return -ENODEV;
  }
  record_.AddKeyEvent({keyCode, value});
  return 0;
}
