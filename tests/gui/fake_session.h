// A session for page and dialog tests without the simulated program: it answers a measuring
// flag the test sets, counts stop requests and records, as the message types the measurement
// manager would get, every start and restart asked of it. Installed for its lifetime; what it
// does not answer itself it answers as the idle session does.
#pragma once

#include <vector>

#include "core/message.h"
#include "gui/framework/instrument_session.h"

class FakeSession : public InstrumentSession {
 public:
  FakeSession() { InstallInstrumentSession(this); }
  ~FakeSession() override { InstallInstrumentSession(nullptr); }
  FakeSession(const FakeSession&) = delete;
  FakeSession& operator=(const FakeSession&) = delete;

  bool IsMeasuring() override { return measuring; }
  bool StartMeasuring(MeasuringStart from) override {
    posted.push_back(MSG_MEASURE_REQUEST);
    starts.push_back(from);
    return startAnswer;
  }
  void RestartMeasuring() override { posted.push_back(MSG_MEASURE_RESTART); }
  void StopMeasuring() override { ++stops; }

  // ---- The loaded task, its stations, positions and electrodes; readiness; the frame

  // The readiness answers progress.readiness with or without data points.
  int MeasuringReadiness(bool) override { return progress.readiness; }
  LoadedTaskProgress ReadLoadedTaskProgress(int logRows) override {
    LoadedTaskProgress read = progress;
    if (logRows >= 0 && read.log.size() > static_cast<size_t>(logRows)) read.log.resize(logRows);
    return read;
  }
  LoadedStationInfo ReadLoadedStationInfo() override { return stationInfo; }

  // ---- Projects, tasks and templates; the borehole log

  // ---- Acquisition settings; the instrument and result pages

  bool measuring = false;
  // What a start answers: whether a request was made.
  bool startAnswer = true;
  int stops = 0;
  std::vector<int> posted;
  std::vector<MeasuringStart> starts;
  LoadedTaskProgress progress;
  LoadedStationInfo stationInfo;
};
