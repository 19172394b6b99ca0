// Instrument-wide helpers and the instrument object. The board value is written once by the
// receiver's construction and read from other threads, hence atomic; the serial-number cache
// has a mutex of its own, since any thread may ask for the number first. The instrument's
// task, project and settings change only under the Instrument lock held by the caller.
#include "core/instrument.h"

#include <wx/config.h>
#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "core/config.h"
#include "core/locks.h"
#include "core/phase_objects.h"
#include "core/version.h"
#include "engine/acqsettings.h"
#include "layout/actions.h"
#include "platform/device_provider.h"
#include "store/project.h"
#include "store/task.h"

namespace {

std::atomic<int> boardValue{0};

std::mutex serialNumberMutex;
wxString serialNumberCache;  // guarded by serialNumberMutex

// Reads a text value, recording the default when the key is missing. The caller holds
// ConfigMutex.
wxString ReadConfigText(const wxString& key, const wxString& defaultValue) {
  // wxConfigBase::Read puts defaultValue into value when the key is absent, so the result is never
  // left unset.
  wxString value;
  wxConfigBase::Get()->Read(key, &value, defaultValue);
  return value;
}

}  // namespace

wxString GetXmlDirectory() {
  const wxString defaultDirectory = wxStandardPaths::Get().GetDocumentsDir() + "/protocols";
  wxMutexLocker lock(ConfigMutex);
  return ReadConfigText("/Instrument/xml_directory", defaultDirectory);
}

wxString GetSerialNumber() {
  {
    std::lock_guard<std::mutex> cacheLock(serialNumberMutex);
    // Only a non-empty number counts as cached: after a missing or unreadable file, the file is
    // looked up again on every call.
    if (!serialNumberCache.empty()) {
      return serialNumberCache;
    }
  }
  wxString serialNumber;
  {
    // ConfigMutex stays held through the file read but the cache mutex does not, so two first
    // callers may both read the file and then store the same text.
    wxMutexLocker lock(ConfigMutex);
    const wxString fileName = ReadConfigText("/Instrument/SerialNumberFileName", "/etc/hostname");
    std::error_code ec;
    // The error_code overload does not throw: a missing or unreadable path is simply not a regular
    // file and leaves the number empty.
    if (std::filesystem::is_regular_file(fileName.utf8_string(), ec)) {
      wxFFile file(fileName, "rb");
      if (!file.IsOpened() || !file.ReadAll(&serialNumber, wxConvAuto())) {
        serialNumber.clear();
      }
    }
  }
  // Trim(true) strips the right side only, so "unit42\n" becomes "unit42"; a file holding only
  // white space ends empty.
  serialNumber.Trim(true);
  std::lock_guard<std::mutex> cacheLock(serialNumberMutex);
  serialNumberCache = serialNumber;
  return serialNumber;
}

wxString FormatVersionText(const char* version, const char* revision, int shortForm) {
  if (shortForm != 0) {
    int major = 0;
    int minor = 0;
    int patch = 0;
    // Any text that starts with three dot-separated numbers passes, so "1.15.4" or "1.15.4-rc" is
    // returned whole, while "1.15" matches only two and falls through to "1.15(2662)".
    if (std::sscanf(version, "%d.%d.%d", &major, &minor, &patch) == 3) {
      return wxString(version);
    }
  }
  return wxString::Format("%s(%s)", version, revision);
}

wxString GetVersionText(int shortForm) {
  return FormatVersionText(GetVersion(), GetRevision(), shortForm);
}

void SetBoardValue(int value) { boardValue.store(value); }

int GetBoardValue() { return boardValue.load(); }

// ---- The instrument object ------------------------------------------------------------

namespace {

// Measure mode of self potential alone: no current is driven.
constexpr int kMeasureModeSpOnly = 3;
// The settings scope of a task itself, not of one of its sessions.
constexpr int kTaskScopeKey2 = -1;
// Progress dialogs run from 0 to 100 and are only pulsed.
constexpr const char* kLoadTaskTitle = "Load Task";
constexpr const char* kSynchronizeTitle = "Syncronize task";

std::mutex peersMutex;
InstrumentPeers instrumentPeers;  // guarded by peersMutex for replacement only

std::atomic<LoadProgress*> currentProgress{nullptr};

// Null before CreateInstrument and after DestroyInstrument, and GetInstrument then returns that
// null.
Instrument* instrumentSingleton = nullptr;

// The current progress dialog for the lifetime of a scope.
class ProgressRegistration {
 public:
  explicit ProgressRegistration(LoadProgress* progress) { SetCurrentProgress(progress); }
  // Clears to null rather than restoring any dialog that was registered before.
  ~ProgressRegistration() { SetCurrentProgress(nullptr); }
  ProgressRegistration(const ProgressRegistration&) = delete;
  ProgressRegistration& operator=(const ProgressRegistration&) = delete;
};

std::unique_ptr<LoadProgress> OpenProgress(const char* title, const char* message) {
  const InstrumentPeers& peers = GetInstrumentPeers();
  // Off the GUI thread, or with no opener installed, there is no dialog; every caller checks the
  // pointer for null before pulsing it.
  if (!wxThread::IsMain() || peers.openProgress == nullptr) return nullptr;
  return peers.openProgress(title, message);
}

}  // namespace

void SetInstrumentPeers(const InstrumentPeers& peers) {
  std::lock_guard<std::mutex> lock(peersMutex);
  instrumentPeers = peers;
}

const InstrumentPeers& GetInstrumentPeers() { return instrumentPeers; }

void SetCurrentProgress(LoadProgress* progress) { currentProgress.store(progress); }
LoadProgress* GetCurrentProgress() { return currentProgress.load(); }

void CreateInstrument() { instrumentSingleton = new Instrument(); }
Instrument* GetInstrument() { return instrumentSingleton; }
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
  // The settings exist after this line, so GetAcqSettings never returns null; without a task or
  // project they keep what construction gave them.
  if (!acqSettings_) acqSettings_ = std::make_unique<AcqSettings>(true);
  if (!task_ || !project_) return;
  try {
    acqSettings_->LoadFromProject(&project_->GetDatabase(), task_->ID, kTaskScopeKey2);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "instrument", __LINE__);
  }
}

AcqSettings* Instrument::GetAcqSettings() {
  if (!acqSettings_) LoadAcqSettings();
  return acqSettings_.get();
}

void Instrument::SaveAcqSettings(int key2) {
  // A session key without a task saves nothing at all, while key -1 still stores the defaults
  // without a task.
  if (key2 != kTaskScopeKey2 && !task_) return;
  AcqSettings* settings = GetAcqSettings();
  if (key2 == kTaskScopeKey2) settings->SaveDefaults();
  if (!task_ || !project_) return;
  try {
    settings->SaveToProject(&project_->GetDatabase(), task_->ID, key2);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "instrument", __LINE__);
  }
}

bool Instrument::IsTransmitterNeeded() {
  return GetAcqSettings()->GetMeasureMode() != kMeasureModeSpOnly;
}

int Instrument::CheckReady(int needDatapoints, int requiredKind) {
  const InstrumentPeers& peers = GetInstrumentPeers();
  // The checks run in a fixed order and the first failing one is reported, so measuring wins over
  // every other obstacle.
  if (peers.isMeasuring && peers.isMeasuring()) return kMeasuring;
  const bool transmitterNeeded = IsTransmitterNeeded();
  int hardware = kNoSwitch;
  {
    // The hardware check runs under the PO lock, taken here without a file or line; hardware stays
    // kNoSwitch when there are no phase objects.
    POLocker lock(nullptr, 0);
    if (PhaseObjects* objects = GetPhaseObjects())
      hardware = objects->CheckReady(transmitterNeeded);
  }
  if (hardware != kHardwareReady) return hardware;
  if (!project_) return kNoProject;
  if (!task_) return kNoTask;
  if (task_->GetCurrentStationId(false) <= 0) return kNoStation;
  if (requiredKind != 0 && requiredKind != task_->GetKind()) return kWrongTaskKind;
  // With needDatapoints set, this check comes before the protocol check, so kNoDatapointsLeft is
  // reported whenever HasProtocol(true) is false.
  if (needDatapoints != 0 && !task_->HasProtocol(true)) return kNoDatapointsLeft;
  if (!task_->HasProtocol(false)) return kNoProtocol;
  if (!HasRoomToMeasure(GetDeviceProvider().Mounts())) return kDiskSpaceLow;
  return kReady;
}

void Instrument::SetProject(Project* project) {
  // Replacing the project always drops the old task, even when the new project is null.
  project_.reset(project);
  task_.reset();
  if (!project_) {
    acqSettings_.reset();
    return;
  }
  const int taskId = project_->GetActiveTaskId();
  // -1 means the project has no active task; the settings are dropped so that the next
  // GetAcqSettings rebuilds them from the defaults.
  if (taskId == -1) {
    acqSettings_.reset();
    return;
  }
  LoadTask(new Task(project_.get(), taskId));
}

void Instrument::LoadTask(Task* task) {
  // Dropped first so that the next GetAcqSettings reads the new task's stored settings and not the
  // previous task's.
  acqSettings_.reset();
  task_.reset(task);
  if (!task_) return;
  task_->Dump();

  std::unique_ptr<LoadProgress> progress = OpenProgress(kLoadTaskTitle, "Loading...");
  if (progress) progress->Pulse("Read protocol and spread files");

  XMLProtocol* protocol = task_->GetProtocol();
  task_->SetCurrentStation(task_->GetCurrentStationId(true));
  Spread* spread = task_->GetSpread();

  // A task with no station and a spread without positions gets a station at the origin; if
  // AddStation returns -1, the task stays without one.
  if (task_->CurrentStationID == -1 && !spread->HasPositions() && project_) {
    const int stationId = project_->AddStation(task_->ID, 0, GridPoint(0, 0, 0, false));
    if (stationId != -1) task_->SetCurrentStation(stationId);
  }
  if (protocol) protocol->Load();
  if (task_->IsUserSelect()) {
    ActionList* actions = task_->GetUserSelect();
    // Rewinding first makes the spread take the moves of the first action.
    actions->Rewind();
    spread->ApplyMoveActions(actions->Current());
  }
  if (task_->CurrentStationID != -1) {
    spread->ClearTestStatus(true);
    spread->SetStation(task_->GetStation());
    task_->ComputeDatapointGeometry();
    if (protocol) {
      std::unique_ptr<LoadProgress> sync = OpenProgress(kSynchronizeTitle, "Update data points");
      // Registered for the scope of the update, so database work inside UpdateForTask can pulse
      // this dialog; the registration is null when no dialog opened.
      ProgressRegistration registration(sync.get());
      protocol->UpdateForTask(task_.get());
    }
  }
  if (progress) {
    progress->Pulse("Load collected data...");
    progress.reset();
  }
  // Collected data is reloaded when there is a protocol, or when the task still has no station.
  if (protocol || task_->CurrentStationID == -1) task_->ReloadData();
}

void Instrument::SetStation(int stationId) {
  // This only checks the lock: if the caller does not hold the Instrument lock, a fatal error is
  // logged.
  LockedInstrument(__FILE__, __LINE__);
  if (!task_) return;
  task_->SetCurrentStation(stationId);
  Spread* spread = task_->GetSpread();
  if (spread) {
    spread->ClearTestStatus(true);
    spread->SetStation(task_->GetStation());
  }
  if (task_->CurrentStationID == -1) return;
  // Unlike LoadTask, the geometry is recomputed here only for user-selected tasks.
  if (spread && task_->IsUserSelect()) task_->ComputeDatapointGeometry();
  if (XMLProtocol* protocol = task_->GetProtocol()) protocol->UpdateForTask(task_.get());
}
