// The instrument object: the acquisition settings in force, the open project and the loaded
// task. They change only under the Instrument lock held by the caller.
#include "engine/instrument.h"

#include <wx/thread.h>

#include "core/locks.h"
#include "engine/phase_objects.h"
#include "layout/acquisition_settings.h"
#include "layout/actions.h"
#include "platform/device_provider.h"
#include "store/acquisition_settings_rows.h"
#include "store/project.h"
#include "store/task.h"


namespace {

// Measure mode of self potential alone: no current is driven.
constexpr int kMeasureModeSpOnly = 3;
// The settings scope of a task itself, not of one of its sessions.
constexpr int kTaskScopeKey2 = -1;
// Progress dialogs run from 0 to 100 and are only pulsed.
constexpr const char* kLoadTaskTitle = "Load Task";
constexpr const char* kSynchronizeTitle = "Syncronize task";

// The single instrument, null before CreateInstrument and after DestroyInstrument, which is why
// callers of GetInstrument test for null.
Instrument* instrumentSingleton = nullptr;

}  // namespace

void CreateInstrument() { instrumentSingleton = new Instrument(); }
Instrument* GetInstrument() { return instrumentSingleton; }
// Resetting the pointer after the delete makes later GetInstrument calls return null instead of a
// freed object.
void DestroyInstrument() {
  delete instrumentSingleton;
  instrumentSingleton = nullptr;
}

Instrument::Instrument() = default;

Instrument::~Instrument() {
  // Settings, task, project: the task may still refer to its project.
  acqSettings_.reset();
  task_.reset();
  project_.reset();
}

Spread* Instrument::GetSpread() { return task_ ? task_->GetSpread() : nullptr; }

void Instrument::LoadAcqSettings() {
  // After this line the settings always exist, even with no task or project. The task's stored
  // rows are then read over the defaults, and a database error is printed rather than thrown.
  if (!acqSettings_) acqSettings_ = std::make_unique<AcqSettings>(StoredDefaultAcqSettings());
  if (!task_ || !project_) return;
  try {
    LoadAcqSettingsFromProject(*acqSettings_, &project_->GetDatabase(), task_->ID, kTaskScopeKey2);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "instrument", __LINE__);
  }
}

// Never null: missing settings are built by LoadAcqSettings first.
AcqSettings* Instrument::GetAcqSettings() {
  if (!acqSettings_) LoadAcqSettings();
  return acqSettings_.get();
}

// For example, SaveAcqSettings(-1) with no project stores only the defaults. SaveAcqSettings(7)
// with a task and a project writes only the task's rows under 7. Any key other than -1 without a
// task does nothing.
void Instrument::SaveAcqSettings(int key2) {
  if (key2 != kTaskScopeKey2 && !task_) return;
  AcqSettings* settings = GetAcqSettings();
  if (key2 == kTaskScopeKey2) SaveDefaultAcqSettings(*settings);
  if (!task_ || !project_) return;
  try {
    SaveAcqSettingsToProject(*settings, &project_->GetDatabase(), task_->ID, key2);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "instrument", __LINE__);
  }
}

// In self-potential-only mode no current is driven, so no transmitter is needed.
bool Instrument::IsTransmitterNeeded() {
  return GetAcqSettings()->GetMeasureMode() != kMeasureModeSpOnly;
}

// The checks run in a fixed order and the first one that fails answers. With ready hardware and no
// task, the result is kNoTask even when the disk is full. requiredKind 0 and needDatapoints 0 skip
// their checks.
int Instrument::CheckReady(int needDatapoints, int requiredKind) {
  const InstrumentPeers& peers = GetInstrumentPeers();
  if (peers.isMeasuring && peers.isMeasuring()) return kMeasuring;
  const bool transmitterNeeded = IsTransmitterNeeded();
  int hardware = lastHardwareReadiness_;
  {
    // The pages ask on the GUI thread: while another thread holds the boards (a run's phase,
    // a probe procedure, the link's reset) the last reading answers rather than a wait.
    POTryLocker lock(kBoardsReadLimit);
    // When the lock is not taken in time, hardware keeps the last stored reading, which is
    // kHardwareReady before any reading.
    if (lock.Held()) {
      PhaseObjects* objects = GetPhaseObjects();
      // With no phase objects the answer is kNoSwitch, and it is stored like any other reading.
      hardware = objects != nullptr ? objects->CheckReady(transmitterNeeded) : kNoSwitch;
      lastHardwareReadiness_ = hardware;
    }
  }
  if (hardware != kHardwareReady) return hardware;
  if (!project_) return kNoProject;
  if (!task_) return kNoTask;
  // A station id of zero or below counts as no station.
  if (task_->GetCurrentStationId(false) <= 0) return kNoStation;
  if (requiredKind != 0 && requiredKind != task_->GetKind()) return kWrongTaskKind;
  if (needDatapoints != 0 && !task_->HasProtocol(true)) return kNoDatapointsLeft;
  if (!task_->HasProtocol(false)) return kNoProtocol;
  if (!HasRoomToMeasure(GetDeviceProvider().Mounts())) return kDiskSpaceLow;
  return kReady;
}

// The old task is dropped before anything else. A null project, or an active task id of -1, leaves
// no task and no settings, so the next GetAcqSettings rebuilds them from the defaults.
void Instrument::SetProject(Project* project) {
  project_.reset(project);
  task_.reset();
  if (!project_) {
    acqSettings_.reset();
    return;
  }
  const int taskId = project_->GetActiveTaskId();
  if (taskId == -1) {
    acqSettings_.reset();
    return;
  }
  LoadTask(new Task(project_.get(), taskId));
}

void Instrument::LoadTask(Task* task) {
  // The settings are dropped so that the next GetAcqSettings reads the new task's rows. A null
  // task just clears.
  acqSettings_.reset();
  task_.reset(task);
  if (!task_) return;
  task_->Dump();

  std::unique_ptr<LoadProgress> progress = OpenProgress(kLoadTaskTitle, "Loading...");
  if (progress) progress->Pulse("Read protocol and spread files");

  XMLProtocol* protocol = task_->GetProtocol();
  task_->SetCurrentStation(task_->GetCurrentStationId(true));
  Spread* spread = task_->GetSpread();

  // A task with no station and a spread without positions gets a station at the grid origin. If
  // AddStation returns -1, the task stays without one.
  if (task_->CurrentStationID == -1 && !spread->HasPositions() && project_) {
    const int stationId = project_->AddStation(task_->ID, 0, GridPoint(0, 0, 0, false));
    if (stationId != -1) task_->SetCurrentStation(stationId);
  }
  if (protocol) protocol->Load();
  // The first user selection is applied to the spread before any geometry is computed from it.
  if (task_->IsUserSelect()) {
    ActionList* actions = task_->GetUserSelect();
    actions->Rewind();
    spread->ApplyMoveActions(actions->Current());
  }
  // The test status, the geometry and the data-point synchronisation all need a station.
  if (task_->CurrentStationID != -1) {
    spread->ClearTestStatus(true);
    spread->SetStation(task_->GetStation());
    task_->ComputeDatapointGeometry();
    if (protocol) {
      std::unique_ptr<LoadProgress> sync = OpenProgress(kSynchronizeTitle, "Update data points");
      ProgressRegistration registration(sync.get());
      protocol->UpdateForTask(task_.get());
    }
  }
  if (progress) {
    progress->Pulse("Load collected data...");
    progress.reset();
  }
  // Data is reloaded when there is a protocol or when there is still no station.
  if (protocol || task_->CurrentStationID == -1) task_->ReloadData();
}

void Instrument::SetStation(int stationId) {
  LockedInstrument(__FILE__, __LINE__);
  if (!task_) return;
  task_->SetCurrentStation(stationId);
  Spread* spread = task_->GetSpread();
  if (spread) {
    spread->ClearTestStatus(true);
    spread->SetStation(task_->GetStation());
  }
  // With no station, the spread is reset but the geometry and the protocol are left as they were.
  if (task_->CurrentStationID == -1) return;
  if (spread && task_->IsUserSelect()) task_->ComputeDatapointGeometry();
  if (XMLProtocol* protocol = task_->GetProtocol()) protocol->UpdateForTask(task_.get());
}
