// A measuring control for the dialog tests: answers a measuring flag the test sets, counts
// stop requests and records the type of every posted message. Installed for its lifetime.
#pragma once

#include <vector>

#include "core/message.h"
#include "gui/framework/measuring_control.h"

class RecordingMeasuringControl : public MeasuringControl {
 public:
  RecordingMeasuringControl() { InstallMeasuringControl(this); }
  ~RecordingMeasuringControl() override { InstallMeasuringControl(nullptr); }
  RecordingMeasuringControl(const RecordingMeasuringControl&) = delete;
  RecordingMeasuringControl& operator=(const RecordingMeasuringControl&) = delete;

  bool IsMeasuring() override { return measuring; }
  void StopMeasuring() override { ++stops; }
  void PostToMeasureMgr(Message* message) override {
    posted.push_back(message->type);
    delete message;
  }

  bool measuring = false;
  int stops = 0;
  std::vector<int> posted;
};
