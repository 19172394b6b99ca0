// Stand-ins for the measurement manager's services to the instrument and the store. Each
// runs under the caller's Instrument lock except the project opening, which takes it; none
// touches hardware, so the console and the start-up can create tasks and stations before a
// measurement manager exists.

#include "app/measure_mgr_standin.h"

#include <memory>

#include "engine/instrument.h"
#include "core/locks.h"
#include "store/project.h"
#include "store/task.h"

namespace {

void SelectTask(int taskId) {
  LockedInstrument(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  Task* current = instrument->GetTask();
  if (current != nullptr && current->ID == taskId) return;
  Project* project = instrument->GetProject();
  if (project == nullptr) return;
  // The project's active task, which the caller has just made active.
  instrument->LoadTask(new Task(project, project->GetActiveTaskId()));
}

void SetCurrentStation(int stationId) {
  LockedInstrument(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument != nullptr && instrument->GetTask() != nullptr) instrument->SetStation(stationId);
}

}  // namespace

void OpenActiveProjectStandIn() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  instrument->SetProject(OpenStartupProject("MeasureMgr", false).release());
}

void InstallMeasureMgrStandIns() {
  InstrumentPeers peers = GetInstrumentPeers();
  peers.selectTask = SelectTask;
  peers.setCurrentStation = SetCurrentStation;
  SetInstrumentPeers(peers);
  SetOpenActiveProjectHook(OpenActiveProjectStandIn);
}
