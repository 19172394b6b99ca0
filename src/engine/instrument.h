// What the operator works on: the acquisition settings in force, the open project and the
// loaded task. One instance exists from start-up to exit; every operation but the getters
// expects the caller to hold the Instrument lock.
#pragma once

#include <memory>

#include "core/progress.h"
#include "engine/readiness.h"
#include "store/instrument_peers.h"

class AcqSettings;
class Project;
class Spread;
class Task;

class Instrument {
 public:
  Instrument();
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  Project* GetProject() const { return project_.get(); }
  Task* GetTask() const { return task_.get(); }
  // The loaded task's spread, built on first use; null without a task.
  Spread* GetSpread();

  // Creates the settings from the stored defaults when there are none; with a task, reads
  // the task's stored settings over them.
  void LoadAcqSettings();
  AcqSettings* GetAcqSettings();
  // key2 -1: also stores the settings as the defaults; with a task, stores them for the task
  // under key2 (-1 or the session just started).
  void SaveAcqSettings(int key2);
  bool IsTransmitterNeeded();

  // The first obstacle to measuring now, kReady when there is none. It waits for the boards
  // at most kBoardsReadLimit; while another thread holds them their last reading answers
  // (ready before the first one: the run's own checks stand behind it).
  int CheckReady(int needDatapoints, int requiredKind);

  // Takes ownership; loads the project's active task.
  void SetProject(Project* project);
  // Takes ownership; reads protocol and spread, makes sure of a station and synchronises the
  // data points.
  void LoadTask(Task* task);
  void SetStation(int stationId);

 private:
  std::unique_ptr<AcqSettings> acqSettings_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<Task> task_;
  // The hardware's part of the last readiness check that had the boards.
  int lastHardwareReadiness_ = kHardwareReady;
};

void CreateInstrument();
Instrument* GetInstrument();
void DestroyInstrument();
