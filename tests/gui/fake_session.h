// A session for page and dialog tests without the simulated program: it answers a measuring
// flag the test sets, counts stop requests and records, as the message types the measurement
// manager would get, every start and restart asked of it. Installed for its lifetime; what it
// does not answer itself it answers as the idle session does, from which it derives.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/message.h"
#include "gui/framework/instrument_session.h"
#include "layout/acquisition_settings.h"

class FakeSession : public IdleInstrumentSession {
 public:
  FakeSession() { InstallInstrumentSession(this); }
  ~FakeSession() override { InstallInstrumentSession(nullptr); }
  FakeSession(const FakeSession&) = delete;
  FakeSession& operator=(const FakeSession&) = delete;

  bool IsMeasuring() override { return measuring; }
  MeasuringStartAnswer StartMeasuring(MeasuringStart from) override {
    posted.push_back(MSG_MEASURE_REQUEST);
    starts.push_back(from);
    startsUnderAMark.push_back(operatorDialogs > 0);
    return startAnswer;
  }
  void BeginOperatorDialog() override { ++operatorDialogs; }
  void EndOperatorDialog() override { --operatorDialogs; }
  void RestartMeasuring() override { posted.push_back(MSG_MEASURE_RESTART); }
  void StopMeasuring() override { ++stops; }

  // ---- The loaded task, its stations, positions and electrodes; readiness; the frame

  // The readiness answers progress.readiness with or without data points.
  int MeasuringReadiness(bool) override {
    readinessUnderAMark.push_back(operatorDialogs > 0);
    return progress.readiness;
  }
  LoadedTaskProgress ReadLoadedTaskProgress(int logRows) override {
    LoadedTaskProgress read = progress;
    if (logRows >= 0 && read.log.size() > static_cast<size_t>(logRows)) read.log.resize(logRows);
    return read;
  }
  LoadedStationInfo ReadLoadedStationInfo() override { return stationInfo; }

  // ---- Projects, tasks and templates; the borehole log
  std::vector<ListedProject> ListedProjects() override { return projects; }
  // Forgets the project of that directory, when deletes succeed.
  bool DeleteListedProject(const wxString& directory) override {
    deletedProjects.push_back(directory);
    if (!deleteAnswer) return false;
    projects.erase(std::remove_if(projects.begin(), projects.end(),
                                  [&](const ListedProject& p) { return p.directory == directory; }),
                   projects.end());
    return true;
  }
  bool RenameListedProject(const wxString& directory, const wxString& name) override {
    renamedProjects.emplace_back(directory, name);
    return true;
  }

  // ---- Acquisition settings; the instrument and result pages

  // The record stands for the instrument's: none, no instrument.
  bool ReadAcquisitionSettings(AcqSettings& into) override {
    if (!acquisition) return false;
    into = *acquisition;
    return true;
  }
  void StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& change) override {
    if (!acquisition) return;
    change(*acquisition);
    ++acquisitionStores;
  }
  TransmitterSettingRows TransmitterOptionalSettingRows() override { return transmitterRows; }

  std::optional<AcqSettings> acquisition;
  int acquisitionStores = 0;
  TransmitterSettingRows transmitterRows;

  bool measuring = false;
  // What a start answers: whether a request was made.
  MeasuringStartAnswer startAnswer{MeasuringStartAnswer::Outcome::kAsked, wxString(), nullptr};
  int stops = 0;
  std::vector<int> posted;
  std::vector<MeasuringStart> starts;
  // The operator's dialogs marked now, and whether one was as each start and each readiness
  // check was asked.
  int operatorDialogs = 0;
  std::vector<bool> startsUnderAMark;
  std::vector<bool> readinessUnderAMark;
  // The projects listed, the directories asked to be deleted and the renames asked (directory,
  // name); what a delete answers.
  std::vector<ListedProject> projects;
  std::vector<wxString> deletedProjects;
  std::vector<std::pair<wxString, wxString>> renamedProjects;
  bool deleteAnswer = true;
  LoadedTaskProgress progress;
  LoadedStationInfo stationInfo;
};
