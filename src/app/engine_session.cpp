// The pages' session on the engine and the store (see engine_session.h).
#include "app/engine_session.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <list>
#include <optional>

#include "core/database.h"
#include "core/exception.h"
#include "core/message.h"
#include "engine/external_switch.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "export/export_file.h"
#include "export/export_las.h"
#include "export/export_res2dinv.h"
#include "export/export_text.h"
#include "export/export_usf.h"
#include "frontend/adc1256.h"
#include "frontend/channel.h"
#include "frontend/range_calibration.h"
#include "frontend/receiver.h"
#include "frontend/transmitter.h"
#include "gui/pages/progress_page.h"
#include "gui/results/gl/pseudo_diagram.h"
#include "gui/results/result_tables.h"
#include "layout/acquisition_settings.h"
#include "layout/actions.h"
#include "layout/channel_assignment.h"
#include "layout/electrode.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "platform/device_provider.h"
#include "store/data_mgr.h"
#include "store/dataset.h"
#include "store/gps_info.h"
#include "store/log.h"
#include "store/network_mode.h"
#include "store/position.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/ssp_bus.h"
#include "txswitch/switch.h"

namespace {

// The connection name of a project the projects list creates.
constexpr const char* kCreateConnectionName = "ProjList::OnSpecialItemActivated";

// A page's read of the boards' state: `read` runs under a hold of the boards that waits at most
// kBoardsReadLimit, and what it gives is kept as the last reading. Without the hold the page
// gets the last reading, or none yet before the first one; it asks again a moment later, and
// the GUI thread never waits out what a holder does under the lock.
template <typename Value, typename Read>
InstrumentSession::BoardsReading<Value> ReadBoardsState(std::optional<Value>& last,
                                                        const Read& read) {
  POTryLocker lock(kBoardsReadLimit);
  if (lock.Held()) last.emplace(read());
  InstrumentSession::BoardsReading<Value> reading;
  reading.pending = !last.has_value();
  if (last) reading.value = *last;
  return reading;
}
// The lock holder's name of the borehole log's verbs.
constexpr const char* kBoreholeLockSource = "boreholelog_page_ui";
// The operator's events in the event log.
constexpr int kUserEventSource = 4;
// The probe's modes of the fluid-level check and the electrode test.
constexpr int kLevelCheckProbeMode = 12;
constexpr int kElectrodeTestProbeMode = 2;
// The start of a probe procedure found no probe on the bus: treated like a missing unit.
constexpr int kProbeSwitchId = 3;

// The loaded task and its spread; none before the Instrument exists. The caller holds the
// Instrument lock.
Task* LoadedTask() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetTask() : nullptr;
}
Spread* LoadedSpread() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetSpread() : nullptr;
}

// A channel assignment carrying the current acquisition settings.
void CopyAcqSettings(ChannelAssignment& assignment) {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  if (Instrument* instrument = GetInstrument())
    assignment.SetAcqSettings(*instrument->GetAcqSettings());
}

// The hardware holder's boards; none before it exists. The caller holds the PO lock.
S2Transmitter* HeldTransmitter() {
  PhaseObjects* objects = GetPhaseObjects();
  return objects != nullptr ? objects->GetTransmitter() : nullptr;
}
S2Receiver* HeldReceiver() {
  PhaseObjects* objects = GetPhaseObjects();
  return objects != nullptr ? objects->GetReceiver() : nullptr;
}
S2Switch* HeldSwitch() {
  PhaseObjects* objects = GetPhaseObjects();
  return objects != nullptr ? objects->GetSwitch() : nullptr;
}
// The receiver's channel, or null when it is missing or disabled; the caller holds the PO lock.
Channel* EnabledChannel(unsigned index) {
  S2Receiver* receiver = HeldReceiver();
  if (receiver == nullptr) return nullptr;
  Channel* channel = receiver->GetChannel(index);
  return channel != nullptr && channel->IsEnabled() ? channel : nullptr;
}

// The Instrument's open project; none before the Instrument exists. The caller holds the
// Instrument lock.
Project* OpenProjectOfInstrument() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetProject() : nullptr;
}

// The open project when it is still the one in that directory; the caller holds the
// Instrument lock.
Project* SameOpenProject(const wxString& directory) {
  Project* project = OpenProjectOfInstrument();
  return project != nullptr && !directory.empty() && project->GetDirectory() == directory ? project
                                                                                          : nullptr;
}

// For what must not meet a run and is done outside the Instrument lock (a change of the
// instrument's project, a probe procedure): no run may be asked for or going now (asked for
// under that lock, a run is seen here), and the hold keeps any from starting until it is
// done. False while a run is on.
bool HoldStartsUnlessMeasuring(std::optional<MeasureStartHold>& hold, const char* reason) {
  InstrumentLocker lock(__FILE__, __LINE__);
  if (::IsMeasuring()) return false;
  hold.emplace(reason);
  return true;
}

// A copy of the listed project of that directory (its own connection); none when none is
// listed there.
std::unique_ptr<Project> ListedProjectIn(const wxString& directory) {
  ProjectArray projects;
  ListProjects(projects, false);
  for (std::unique_ptr<Project>& project : projects) {
    if (project->GetDirectory() == directory) return std::move(project);
  }
  return nullptr;
}

}  // namespace

// ---- Measuring

bool EngineSession::IsMeasuring() { return ::IsMeasuring(); }

InstrumentSession::MeasuringStartAnswer EngineSession::StartMeasuring(MeasuringStart from) {
  const MeasureRequestSource source = from == MeasuringStart::kBoreholeLog
                                          ? MeasureRequestSource::kBoreholePage
                                          : MeasureRequestSource::kPage;
  // Decided and posted under one hold of the lock: a command that changes the instrument under
  // it (the console's) finds the run asked for, or comes before it and is seen by it.
  InstrumentLocker lock(__FILE__, __LINE__);
  const MeasureStart start = PostMeasureStartLocked(source);
  MeasuringStartAnswer answer;
  switch (start.outcome) {
    case MeasureStart::Outcome::kPosted:
      answer.outcome = MeasuringStartAnswer::Outcome::kAsked;
      answer.runStarted = [run = start.answer] {
        return run != nullptr && run->Get() == MeasureAnswer::Outcome::kStarted;
      };
      break;
    case MeasureStart::Outcome::kMeasuring:
      answer.outcome = MeasuringStartAnswer::Outcome::kMeasuring;
      break;
    case MeasureStart::Outcome::kHeld:
      answer.outcome = MeasuringStartAnswer::Outcome::kHeld;
      answer.reason = start.heldReason;
      // The event log says why, as it does for a run the measurement manager refuses.
      LogEvent(kEventSourceInstrument, wxString(), answer.reason, wxString());
      break;
    case MeasureStart::Outcome::kNoProject:
      break;
  }
  return answer;
}

void EngineSession::RestartMeasuring() { PostMeasureRestart(); }

void EngineSession::StopMeasuring() { ::StopMeasuring(); }

void EngineSession::HoldMeasuringForPowerOff(bool hold) {
  if (hold) {
    if (!powerOffHold_) powerOffHold_.emplace(kPowerOffPendingText);
  } else {
    powerOffHold_.reset();
  }
}

wxString EngineSession::TakeStopReason() { return TakeMeasuringStopReason(); }

// ---- The operator's dialogs

void EngineSession::BeginOperatorDialog() {
  operatorDialogs_.push_back(std::make_unique<OperatorDialogMark>());
}

void EngineSession::EndOperatorDialog() {
  if (!operatorDialogs_.empty()) operatorDialogs_.pop_back();
}

// ---- The loaded task, its stations, positions and electrodes; readiness; the frame

namespace {

// Event source of the operator's own actions.
constexpr int kSourceUser = 4;

// The dataset id an entry of the dataset class names: its leading decimal number, 0 for a
// text that is none.
int DatasetIdOf(const wxString& eventClassId) {
  const wxScopedCharBuffer text = eventClassId.utf8_str();
  return static_cast<int>(std::strtol(text.data(), nullptr, 10));
}

// The task's newest log rows, newest first. The caller holds the Instrument lock.
std::vector<InstrumentSession::TaskLogRow> ReadTaskLog(Project& project, int taskId, int rowCount) {
  std::vector<InstrumentSession::TaskLogRow> log;
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement query = db.PrepareStatement(
        "SELECT datetime(Time,'localtime'), What,ID FROM Log WHERE TaskID=? ORDER BY ROWID DESC "
        "LIMIT ?;");
    query.Bind(1, taskId);
    query.Bind(2, rowCount);
    wxSQLite3ResultSet rows = query.ExecuteQuery();
    while (rows.NextRow()) {
      InstrumentSession::TaskLogRow row;
      row.time = rows.GetDateTime(0);
      row.text = rows.GetString(1);
      row.id = rows.GetInt(2);
      log.push_back(row);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "progress_page", __LINE__);
  } catch (...) {
    PrintCaughtException("progress_page", __LINE__);
  }
  return log;
}

}  // namespace

int EngineSession::MeasuringReadiness(bool needDatapoints) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->CheckReady(needDatapoints ? 1 : 0, 0) : kNoProject;
}

InstrumentSession::LoadedTaskProgress EngineSession::ReadLoadedTaskProgress(int logRows) {
  LoadedTaskProgress progress;
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return progress;
  Project* project = instrument->GetProject();
  Task* task = instrument->GetTask();
  progress.hasTask = task != nullptr;
  progress.hasStation = task != nullptr && task->GetCurrentStationId(false) > 0;
  progress.readiness = instrument->CheckReady(1, 0);
  // While measuring the page offers neither a station nor a position: the selection list's
  // cursor is the run's and stays untouched.
  if (task != nullptr && progress.readiness != kMeasuring) {
    Spread* spread = task->GetSpread();
    progress.spreadHasPositions = spread != nullptr && spread->HasPositions();
    if (ActionList* positions = task->GetUserSelect()) {
      progress.selectsPositions = true;
      if (const SelectEntry* current = positions->Current())
        progress.selectedPosition = current->label;
    }
  }
  // Events logged while no task was active carry the task id -1: they are no task's.
  if (project != nullptr && task != nullptr)
    progress.log = ReadTaskLog(*project, task->ID, logRows);
  return progress;
}

std::optional<wxString> EngineSession::StepLoadedTaskPosition(int direction) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Task* task = LoadedTask();
  ActionList* positions = task != nullptr ? task->GetUserSelect() : nullptr;
  if (positions == nullptr) return std::nullopt;
  positions->Step(direction);
  const SelectEntry* current = positions->Current();
  if (current == nullptr) return std::nullopt;
  const wxString label = current->label;
  UpdateTaskFromProtocol();
  return label;
}

InstrumentSession::LoadedStationInfo EngineSession::ReadLoadedStationInfo() {
  LoadedStationInfo info;
  InstrumentLocker lock(__FILE__, __LINE__);
  Task* task = LoadedTask();
  Spread* spread = LoadedSpread();
  if (spread == nullptr || task == nullptr) return info;
  info.hasSpread = true;
  if (const Station* station = task->GetStation()) {
    info.hasStation = true;
    info.station = station->GetPosition();
    GridPoint min;
    GridPoint max;
    spread->GetExtent(min, max);
    info.stationM = task->GridToWorld(info.station);
    info.extentFromM = task->GridToWorld(SumOfPoints(min, info.station));
    info.extentToM = task->GridToWorld(SumOfPoints(max, info.station));
  }
  info.cablesInUse = spread->GetCablesInUseText();
  return info;
}

std::optional<InstrumentSession::TaskLogEntry> EngineSession::ReadTaskLogEntry(int logId) {
  const LogRecord record = ReadLogRecord(logId);
  if (record.ID < 0) return std::nullopt;
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Project* project = OpenProjectOfInstrument();
  if (project == nullptr || instrument->GetTask() == nullptr) return std::nullopt;
  TaskLogEntry entry;
  entry.measureId = record.MeasureID;
  if (record.EventClass == kLogEventClassDataset) {
    entry.aboutDataset = true;
    entry.datasetId = DatasetIdOf(record.EventClassId);
    DatasetRecord dataset;
    entry.datasetExists = GetDatasetName(dataset, *project, entry.datasetId);
    entry.datasetName = dataset.Name;
  }
  return entry;
}

bool EngineSession::MarkLoggedDataset(int datasetId, bool deleted) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  if (project == nullptr) return false;
  DatasetRecord dataset;
  if (!GetDatasetName(dataset, *project, datasetId)) return false;
  if (deleted) {
    MarkDatasetDeleted(dataset, *project);
  } else {
    MarkDatasetUndeleted(dataset, *project);
  }
  return true;
}

bool EngineSession::DeleteLoadedTaskMeasurementsAfter(int measureId) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  Task* task = LoadedTask();
  if (project == nullptr || task == nullptr) return false;
  DatasetRecord created;
  CreateDatasetFromMeasures(created, *project, task->ID, measureId);
  MarkDatasetDeleted(created, *project);
  return true;
}

void EngineSession::SynchroniseLoadedTask() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Task* task = LoadedTask();
  if (task == nullptr) return;
  if (XMLProtocol* protocol = task->GetProtocol()) protocol->UpdateForTask(task);
}

std::optional<InstrumentSession::NewStationPlan> EngineSession::PlanNewStation() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  Task* task = LoadedTask();
  if (project == nullptr || task == nullptr || project->GetActiveTaskId() == -1)
    return std::nullopt;
  NewStationPlan plan;
  plan.task = task->GetIdentity();
  plan.taskId = task->ID;
  plan.projectDirectory = project->GetDirectory();
  plan.currentStation = task->GetCurrentStationId(false);
  plan.firstStation = plan.currentStation < 1;
  plan.proposal = plan.firstStation ? 1 : 2;
  std::vector<std::unique_ptr<Station>> stations;
  task->LoadStations(stations);
  Spread* spread = task->GetSpread();
  if (!stations.empty()) {
    const Station& last = *stations.back();
    plan.lastStation = last.GetPosition();
    plan.proposal = last.GetSpreadPositionId();
    if (spread != nullptr) plan.proposal = spread->GetNextRollalong(plan.proposal);
  }
  if (spread != nullptr) {
    for (int n = 1; n <= spread->GetPositionCount(); ++n) {
      plan.positionTexts.push_back(spread->GetPositionText(n));
      plan.positionOffsets.push_back(spread->GetPosition(n));
    }
    spread->GetExtent(plan.extentMin, plan.extentMax);
  }
  return plan;
}

WorldPoint EngineSession::LoadedTaskGridToWorld(const GridPoint& grid) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Task* task = LoadedTask();
  // Without a task the point itself.
  if (task == nullptr) return WorldPoint(grid.x, grid.y, grid.z, grid.remote);
  return task->GridToWorld(grid);
}

namespace {

// The open project while the plan's task is still the loaded one, on the station it was on
// when planned; else null. The caller holds the Instrument lock.
Project* ProjectOfPlan(const InstrumentSession::NewStationPlan& plan) {
  Project* project = OpenProjectOfInstrument();
  Task* task = LoadedTask();
  const bool unchanged =
      project != nullptr && task != nullptr && task->GetIdentity() == plan.task &&
      project->GetDirectory() == plan.projectDirectory && task->ID == plan.taskId &&
      task->GetCurrentStationId(false) == plan.currentStation;
  return unchanged ? project : nullptr;
}

}  // namespace

bool EngineSession::IsPlannedTaskLoaded(const NewStationPlan& plan) {
  InstrumentLocker lock(__FILE__, __LINE__);
  return ProjectOfPlan(plan) != nullptr;
}

int EngineSession::AddPlannedStation(const NewStationPlan& plan, int spreadPosition,
                                     const GridPoint& position) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = ProjectOfPlan(plan);
  if (project == nullptr) return -1;
  const int stationId = project->AddStation(plan.taskId, spreadPosition, position);
  // A station that was not stored is not logged as created.
  if (stationId != -1) {
    LogEvent(kSourceUser, wxString(),
             wxString::Format("Created a new station  at %s\n", PositionToText(position)),
             wxString());
  }
  return stationId;
}

namespace {

// Each electrode of the loaded spread, under the Instrument lock.
template <typename Change>
void ChangeLoadedElectrodes(Change change) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Spread* spread = LoadedSpread();
  if (spread == nullptr) return;
  for (size_t i = 0; i < spread->GetElectrodeTableSize(); ++i) {
    if (Electrode* electrode = spread->GetElectrode(i)) change(*electrode);
  }
}

InstrumentSession::SpreadItemRow RowOf(const Spread& spread, const SpreadItem& item, int index,
                                       const Task* task, int columnCount) {
  InstrumentSession::SpreadItemRow row;
  row.key = {spread.GetIdentity(), index};
  for (int c = 0; c < columnCount; ++c) row.columns.push_back(item.GetColumnText(c, task));
  return row;
}

// The item the key names in the loaded spread; null when the spread loaded now is not the one
// the key was made of. The caller holds the Instrument lock.
SpreadItem* LoadedSpreadItem(const InstrumentSession::SpreadItemKey& key) {
  Spread* spread = LoadedSpread();
  if (spread == nullptr || spread->GetIdentity() != key.spread || key.index < 0) return nullptr;
  std::vector<SpreadItem*> items;
  spread->ListItems(items);
  const size_t index = static_cast<size_t>(key.index);
  return index < items.size() ? items[index] : nullptr;
}

}  // namespace

std::optional<std::vector<InstrumentSession::SpreadItemRow>> EngineSession::LoadedSpreadRows(
    int columnCount) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Spread* spread = LoadedSpread();
  if (spread == nullptr) return std::nullopt;
  std::vector<SpreadItem*> items;
  spread->ListItems(items);
  const Task* task = LoadedTask();
  std::vector<SpreadItemRow> rows;
  for (size_t i = 0; i < items.size(); ++i)
    rows.push_back(RowOf(*spread, *items[i], static_cast<int>(i), task, columnCount));
  return rows;
}

std::optional<InstrumentSession::SpreadItemRow> EngineSession::LoadedElectrodeRow(int n,
                                                                                  int columnCount) {
  if (n <= 0) return std::nullopt;
  InstrumentLocker lock(__FILE__, __LINE__);
  Spread* spread = LoadedSpread();
  if (spread == nullptr) return std::nullopt;
  const Electrode* electrode = spread->GetElectrode(static_cast<size_t>(n) - 1);
  if (electrode == nullptr) return std::nullopt;
  // The key names the electrode by its place in the list order, as the spread's rows do.
  std::vector<SpreadItem*> items;
  spread->ListItems(items);
  const auto at = std::find(items.begin(), items.end(), electrode);
  if (at == items.end()) return std::nullopt;
  return RowOf(*spread, *electrode, static_cast<int>(at - items.begin()), LoadedTask(),
               columnCount);
}

InstrumentSession::SpreadItemUse EngineSession::ReadSpreadItemUse(const SpreadItemKey& key) {
  SpreadItemUse use;
  InstrumentLocker lock(__FILE__, __LINE__);
  SpreadItem* found = LoadedSpreadItem(key);
  if (const Electrode* electrode = AsKindOf<Electrode>(found)) {
    use.kind = SpreadItemKind::kElectrode;
    use.userSetting = electrode->GetUserSetting();
  } else if (AsKindOf<Cable>(found) != nullptr) {
    use.kind = SpreadItemKind::kCable;
  }
  return use;
}

InstrumentSession::SpreadItemUse EngineSession::SetSpreadItemUse(const SpreadItemKey& key,
                                                                 int userSetting) {
  SpreadItemUse use;
  InstrumentLocker lock(__FILE__, __LINE__);
  SpreadItem* found = LoadedSpreadItem(key);
  if (Electrode* electrode = AsKindOf<Electrode>(found)) {
    electrode->SetUserSetting(userSetting);
    use.kind = SpreadItemKind::kElectrode;
    use.userSetting = electrode->GetUserSetting();
    use.mark = electrode->GetColumnText(0, nullptr);
  } else if (AsKindOf<Cable>(found) != nullptr) {
    found->SetChildElectrodesUserSetting(userSetting);
    use.kind = SpreadItemKind::kCable;
    use.userSetting = userSetting;
  }
  return use;
}

void EngineSession::ExcludeBadElectrodes() {
  ChangeLoadedElectrodes([](Electrode& electrode) {
    const int status = electrode.GetTestStatus();
    if (status == TEST_FATAL || status == TEST_FAIL || status == TEST_BAD)
      electrode.SetUserSetting(USER_EXCLUDE_BAD);
  });
}

void EngineSession::EnableExcludedElectrodes() {
  ChangeLoadedElectrodes([](Electrode& electrode) {
    const int setting = electrode.GetUserSetting();
    if (setting == USER_EXCLUDE || setting == USER_EXCLUDE_BAD) electrode.SetUserSetting(USER_NONE);
  });
}

void EngineSession::ClearElectrodeTests() {
  ChangeLoadedElectrodes([](Electrode& electrode) { electrode.ClearTestStatus(true); });
}

InstrumentSession::BoardsReading<std::optional<wxString>> EngineSession::RelayBoardDescription() {
  return ReadBoardsState(lastRelayDescription_, [] {
    PhaseObjects* objects = GetPhaseObjects();
    std::optional<wxString> description;
    if (objects != nullptr && objects->GetSwitch() != nullptr)
      description = objects->GetSwitch()->GetDescription();
    return description;
  });
}

bool EngineSession::WaitForMeasureManager(int timeoutMs) { return WaitMeasureMgrReady(timeoutMs); }

InstrumentSession::StorageSpace EngineSession::DataStorageSpace() {
  // Through the platform seam, so that simulated storage shows its sizes.
  StorageSpace space;
  if (!HasDeviceProvider()) return space;
  MountTable& mounts = GetDeviceProvider().Mounts();
  const std::string base = GetDefaultBaseDir().utf8_string();
  space.freeBytes = mounts.FreeBytes(base).value_or(0);
  space.totalBytes = mounts.TotalBytes(base).value_or(0);
  return space;
}

int EngineSession::TakeMeasuringPhase() { return GetCurrentPhase(); }

int EngineSession::MeasuringStackNumber() { return GetStackNumber(); }

void EngineSession::NotifyDatasetChanged() { GetDataMgr().NotifyDatasetChanged(); }

bool EngineSession::IsTransmitterNeeded() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  // Without an instrument nothing says that no current flows: warn.
  return instrument == nullptr || instrument->IsTransmitterNeeded();
}

InstrumentSession::HeaderNames EngineSession::ReadHeaderNames() {
  HeaderNames names;
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  Task* task = LoadedTask();
  if (project != nullptr) names.project = project->GetName();
  if (task != nullptr) {
    names.task = task->Name;
  } else if (project != nullptr) {
    names.task = project->GetActiveTaskName();
  }
  return names;
}

namespace {

// The task's UserSelect list when it is still the one the rows were read from; the caller
// holds the Instrument lock.
ActionList* ListOfRows(Task* task, const InstrumentSession::UserSelectOrigin& origin) {
  if (task == nullptr || task->GetIdentity() != origin.task || task->ID != origin.taskId)
    return nullptr;
  ActionList* positions = task->GetUserSelect();
  return positions != nullptr && positions->GetIdentity() == origin.list ? positions : nullptr;
}

}  // namespace

std::optional<InstrumentSession::UserSelectRows> EngineSession::ReadUserSelectRows() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Task* task = LoadedTask();
  if (instrument == nullptr || instrument->GetSpread() == nullptr || task == nullptr)
    return std::nullopt;
  UserSelectRows rows;
  ActionList* positions = task->GetUserSelect();
  rows.origin.taskId = task->ID;
  rows.origin.task = task->GetIdentity();
  rows.origin.list = positions != nullptr ? positions->GetIdentity() : 0;
  if (positions != nullptr) {
    rows.selectsPositions = true;
    const SelectEntry* current = positions->Current();
    for (const SelectEntry* entry : positions->GetEntries()) {
      if (entry == current) rows.selected = static_cast<int>(rows.labels.size());
      rows.labels.push_back(entry->label);
    }
  }
  return rows;
}

void EngineSession::SelectUserPosition(const UserSelectOrigin& origin, int index) {
  InstrumentLocker lock(__FILE__, __LINE__);
  ActionList* positions = ListOfRows(LoadedTask(), origin);
  // Rows of another task or list, or an index the list no longer has: nothing is chosen.
  if (positions == nullptr || index < 0 ||
      static_cast<size_t>(index) >= positions->GetEntries().size())
    return;
  positions->Find(*std::next(positions->GetEntries().begin(), index));
  UpdateTaskFromProtocol();
}

std::optional<InstrumentSession::ElectrodeStarts> EngineSession::ReadElectrodeStarts(
    const UserSelectOrigin& origin) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Task* task = LoadedTask();
  if (task == nullptr || task->GetProtocol() == nullptr || ListOfRows(task, origin) == nullptr)
    return std::nullopt;
  ElectrodeStarts starts;
  Spread* spread = task->GetSpread();
  for (int i = 0; i < 4; ++i) {
    const Electrode* electrode = spread != nullptr ? spread->FindElectrode(i + 1, i + 1) : nullptr;
    if (electrode == nullptr) continue;
    const GridPoint at = electrode->GetGridPosition(false);
    starts[i] = at.remote ? WorldPoint(0, 0, 0, true) : task->GridToWorld(at);
  }
  return starts;
}

void EngineSession::AddUserPosition(const UserSelectOrigin& origin, const wxString& label,
                                    const std::array<WorldPoint, 4>& electrodesM) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Task* task = LoadedTask();
  XMLProtocol* protocol = task != nullptr ? task->GetProtocol() : nullptr;
  if (protocol == nullptr || ListOfRows(task, origin) == nullptr) return;
  auto entry = std::make_unique<SelectEntry>();
  entry->label = label;
  for (int i = 0; i < 4; ++i) {
    const GridPoint target = task->WorldToStationGrid(electrodesM[i]);
    entry->moves.push_back(std::make_unique<MoveElectrodeAction>(i + 1, target));
  }
  SelectEntry* added = protocol->PrependUserSelectEntry(std::move(entry));
  protocol->GetUserSelect()->Find(added);
  UpdateTaskFromProtocol();
}

InstrumentSession::BoardsReading<InstrumentSession::BoardInfo> EngineSession::ReadBoardInfo() {
  return ReadBoardsState(lastBoardInfo_, [] {
    BoardInfo info;
    PhaseObjects* boards = GetPhaseObjects();
    if (boards == nullptr) return info;
    if (S2Receiver* receiver = boards->GetReceiver()) {
      const int channels = receiver->WorkingChannelCount(false);
      if (channels >= 0) info.receiverChannels = static_cast<unsigned>(channels);
    }
    if (S2Transmitter* transmitter = boards->GetTransmitter())
      info.transmitterSoftware = transmitter->SoftwareText();
    return info;
  });
}

// ---- Projects, tasks and templates; the borehole log

std::vector<InstrumentSession::ListedProject> EngineSession::ListedProjects() {
  ProjectArray projects;
  ListProjects(projects, false);
  std::vector<ListedProject> listed;
  listed.reserve(projects.size());
  for (const std::unique_ptr<Project>& project : projects) {
    ListedProject entry;
    entry.name = project->GetName();
    entry.directory = project->GetDirectory();
    entry.active = project->IsActive();
    wxLogNull quiet;  // an unreadable time is only unknown, without a message box
    entry.modifiedKnown = project->GetDatabaseTimes(entry.modified);
    // The list keeps only names and paths, no connections.
    project->Close();
    listed.push_back(entry);
  }
  return listed;
}

bool EngineSession::OpenListedProject(const wxString& directory) {
  // The run's task would go with the project it belongs to.
  std::optional<MeasureStartHold> hold;
  if (!HoldStartsUnlessMeasuring(hold, kInstrumentChangingText)) return false;
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  if (!project) return false;
  // Not under the Instrument lock: the instrument's opening takes it.
  project->SetActive(true);
  return true;
}

bool EngineSession::CreateAndOpenProject() {
  std::optional<MeasureStartHold> hold;
  if (!HoldStartsUnlessMeasuring(hold, kInstrumentChangingText)) return false;
  std::unique_ptr<Project> project = CreateProject(wxEmptyString, kCreateConnectionName);
  if (!project) return false;
  project->SetActive(true);
  return true;
}

bool EngineSession::DeleteListedProject(const wxString& directory) {
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  if (!project) return false;
  if (project->Delete()) return true;
  // The store forgets a project before it removes the directory; what is left on the disk
  // stays listed, so that the operator still sees it (and can try again).
  ListProjectDirectory(directory);
  return false;
}

bool EngineSession::RenameListedProject(const wxString& directory, const wxString& name) {
  if (wxString(name).Trim(true).Trim(false).empty() || name.IsSameAs(kTemplatesProjectName, false))
    return false;
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  if (!project) return false;
  project->SetName(name);
  UpdateListedProjectName(*project, name);
  if (project->IsActive()) {
    InstrumentLocker lock(__FILE__, __LINE__);
    if (Project* open = OpenProjectOfInstrument()) open->SetName(name);
  }
  return true;
}

wxString EngineSession::ProjectExportTarget(const wxString& directory, bool* usable) {
  namespace fs = std::filesystem;
  // The directory ends with a separator: its last component is the parent path's file name.
  const fs::path path = fs::u8path(directory.utf8_string());
  wxString folder = wxString::FromUTF8(path.parent_path().filename().u8string());
  *usable = !folder.empty() && ProjectDirectoryName(folder) == folder;
  if (!*usable) folder.clear();
  return wxFileName::DirName(GetExportDirectory()).GetPath(wxPATH_GET_SEPARATOR) + folder;
}

bool EngineSession::CopyListedProject(const wxString& directory, const wxString& target) {
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  return project && project->CopyTo(target);
}

bool EngineSession::HasOpenProject() {
  InstrumentLocker lock(__FILE__, __LINE__);
  return OpenProjectOfInstrument() != nullptr;
}

wxString EngineSession::OpenProjectDirectory() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  return project != nullptr ? project->GetDirectory() : wxString();
}

std::vector<std::unique_ptr<Task>> EngineSession::OpenProjectTasks() {
  TaskArray tasks;
  InstrumentLocker lock(__FILE__, __LINE__);
  if (Project* project = OpenProjectOfInstrument()) project->GetTasks(tasks, true);
  return tasks;
}

void EngineSession::OpenListedTask(Task& task) {
  // Under the Instrument lock a run is known measuring before it loads its task.
  InstrumentLocker lock(__FILE__, __LINE__);
  if (::IsMeasuring()) return;
  if (Project* project = OpenProjectOfInstrument()) project->SetActiveTaskOf(task);
}

bool EngineSession::DeleteListedTask(const wxString& projectDir, const Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  if (::IsMeasuring()) return false;
  Project* project = SameOpenProject(projectDir);
  return project != nullptr && project->DeleteTask(task);
}

bool EngineSession::RenameListedTask(const wxString& projectDir, Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = SameOpenProject(projectDir);
  if (project == nullptr) return false;
  Task* loaded = GetInstrument()->GetTask();
  if (loaded != nullptr && loaded->ID == task.ID) loaded->Name = task.Name;
  task.Rename(*project);
  return true;
}

bool EngineSession::CreateTask(const wxString& projectDir, Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  if (::IsMeasuring()) return false;
  Project* project = SameOpenProject(projectDir);
  return project != nullptr && project->CreateTask(task, true) >= 0;
}

int EngineSession::ExportTask(const wxString& projectDir, int taskId, TaskExport kind,
                              const wxString& fileName, wxString* path) {
  InstrumentLocker lock(__FILE__, __LINE__);
  // An earlier export of the same name (the same task and second) is never replaced.
  *path = FreeExportPath(GetExportDirectory(), fileName);
  if (path->empty()) return kExportNotOpened;
  Project* project = SameOpenProject(projectDir);
  if (project == nullptr) return kExportFailed;
  switch (kind) {
    case TaskExport::kDat:
      return ExportRes2DInv(*project, taskId, *path);
    case TaskExport::kTxt:
      return ExportText(*project, taskId, *path);
    case TaskExport::kUsf:
      return ExportUSF(*project, taskId, *path);
    case TaskExport::kLas:
      return ExportLAS(*project, taskId, *path);
  }
  return kExportFailed;
}

void EngineSession::SaveTaskAsTemplate(Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  CopyTaskToProject(task, GetTemplatesProject(true), OpenProjectOfInstrument());
}

bool EngineSession::NewTaskFrom(Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  if (::IsMeasuring()) return false;
  Project* project = OpenProjectOfInstrument();
  const int id = CopyTaskToProject(task, project, project);
  if (id < 0 || project == nullptr) return false;
  project->SetActiveTask(id);
  return true;
}

bool EngineSession::NewTaskFromTemplate(Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  if (::IsMeasuring()) return false;
  Project* open = OpenProjectOfInstrument();
  const int id = CopyTaskToProject(task, open, GetTemplatesProject(false));
  if (id < 0 || open == nullptr) return false;
  open->SetActiveTask(id);
  return true;
}

void EngineSession::LoadNewTaskDefaults(Task& task) { LoadDefaultTaskSettings(task); }

void EngineSession::MakeTemplatesProject() { GetTemplatesProject(true); }

std::vector<std::unique_ptr<Task>> EngineSession::TemplateTasks() {
  TaskArray templates;
  if (Project* project = GetTemplatesProject(true)) project->GetTasks(templates, false);
  return templates;
}

void EngineSession::RenameTemplate(Task& task) {
  if (Project* project = GetTemplatesProject(false)) task.Rename(*project);
}

bool EngineSession::DeleteTemplate(const Task& task) {
  Project* project = GetTemplatesProject(false);
  return project != nullptr && project->DeleteTask(task);
}

InstrumentSession::BoreholeReadiness EngineSession::BoreholeLogReadiness() {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  const int ready = instrument != nullptr ? instrument->CheckReady(0, kTaskKindBorehole) : kNoTask;
  switch (ready) {
    case kReady:
      return BoreholeReadiness::kReady;
    case kMeasuring:
      return BoreholeReadiness::kMeasuring;
    case kNoTask:
      return BoreholeReadiness::kNoTask;
    case kEmergencyStopEngaged:
      return BoreholeReadiness::kTransmitterCheckFailed;
    case kWrongTaskKind:
      return BoreholeReadiness::kWrongTaskKind;
    case kDiskSpaceLow:
      return BoreholeReadiness::kDiskSpaceLow;
    default:
      return BoreholeReadiness::kOther;
  }
}

InstrumentSession::BoreholeLevels EngineSession::LoadedTaskBoreholeLevels() {
  BoreholeLevels levels;
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  Task* task = LoadedTask();
  if (task == nullptr) return levels;
  levels.haveTask = true;
  levels.spacingM = task->GetSpacing().z;
  const PositionRecord& current = task->GetPositions()->GetCurrent();
  levels.probeLevelM =
      current.position.remote ? std::numeric_limits<double>::infinity() : current.position.z;
  task->GetPositions()->GetDepth(levels.fluidLevelM);
  levels.mode = task->GetProtocolMode();
  return levels;
}

void EngineSession::StoreBoreholeLevels(double probeLevelM, double fluidLevelM, int mode) {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  Project* project = OpenProjectOfInstrument();
  Task* task = LoadedTask();
  if (project == nullptr || task == nullptr) return;
  TaskPositions* positions = task->GetPositions();
  positions->SetCurrent(WorldPoint(0, 0, probeLevelM, false));
  positions->StoreCurrent(*project);
  if (positions->SetDepth(fluidLevelM)) positions->StoreDepth(*project);
  task->SetProtocolMode(mode);
}

void EngineSession::SetBoreholeProbeLevel(double probeLevelM) {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  if (Task* task = LoadedTask())
    task->GetPositions()->SetCurrent(WorldPoint(0, 0, probeLevelM, false));
}

bool EngineSession::PrepareBoreholeStart(double probeLevelM, double fluidLevelM) {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  Project* project = OpenProjectOfInstrument();
  Task* task = LoadedTask();
  if (project == nullptr || task == nullptr) return false;
  TaskPositions* positions = task->GetPositions();
  positions->SetCurrent(WorldPoint(0, 0, probeLevelM, false));
  if (positions->SetDepth(fluidLevelM)) positions->StoreDepth(*project);
  return true;
}

void EngineSession::SetBoreholeMode(int mode) {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  if (Task* task = LoadedTask()) task->SetProtocolMode(mode);
}

bool EngineSession::BoreholeLevelSteps(int* up, int* down) {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return false;
  const AcqSettings& settings = *instrument->GetAcqSettings();
  *up = settings.BoreholeStepUp;
  *down = settings.BoreholeStepDown;
  return true;
}

int EngineSession::AddBoreholeRunCurves(int mode, std::vector<int>* curves) {
  // The Up mode's code: any other run goes down.
  constexpr int kUpMode = 14;
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return 0;
  const AcqSettings& settings = *instrument->GetAcqSettings();
  settings.AddDataTypes(mode, *curves);
  return mode == kUpMode ? settings.BoreholeStepUp : -settings.BoreholeStepDown;
}

int EngineSession::RewindBoreholeProtocol(const std::vector<int>& curves) {
  InstrumentLocker lock(kBoreholeLockSource, __LINE__);
  Task* task = LoadedTask();
  XMLProtocol* protocol = task != nullptr ? task->GetProtocol() : nullptr;
  if (protocol == nullptr) return 0;
  protocol->SetDataTypeFilter(curves);
  if (task->GetCurrentStationId(false) == -1) return 0;
  // Every level logs the curves again: the items measured at the last level are pending.
  task->RewindProtocol(true);
  protocol->RequestRestart();
  const int count = protocol->GetRemaining();
  protocol->Dump(task);
  return count;
}

std::vector<InstrumentSession::BoreholeValue> EngineSession::NewestBoreholeValues(size_t maximum) {
  DataMgr& data = GetDataMgr();
  std::vector<ValueEntry> values;
  data.GetChartValues(values);
  if (values.size() > maximum) values.resize(maximum);
  std::vector<BoreholeValue> newest;
  newest.reserve(values.size());
  for (const ValueEntry& entry : values) {
    BoreholeValue value;
    if (const RMeasurePtr measure = data.GetMeasure(entry.MeasureID, false))
      value.levelM = measure->position.z;
    if (const RDatapointPtr point = data.FindDatapoint(entry.DPID)) value.pointMode = point->mode;
    value.value = entry.DataValue;
    value.datatypeId = entry.DatatypeID;
    newest.push_back(value);
  }
  return newest;
}

XYDataset* EngineSession::BoreholeLogDataset() { return &GetDataMgr().GetBoreholeDataset(); }

bool EngineSession::BeginProbeProcedure() {
  // A procedure sets the boards up for itself: it does not begin under a run, and no run
  // starts before its end has left them.
  auto procedure = std::make_unique<ProbeProcedure>();
  if (!HoldStartsUnlessMeasuring(procedure->hold, kProbeProcedureText)) return false;
  procedure->standby.emplace();
  probeProcedures_.push_back(std::move(procedure));
  return true;
}

void EngineSession::EndProbeProcedure() {
  if (probeProcedures_.empty()) return;
  const std::unique_ptr<ProbeProcedure> ending = std::move(probeProcedures_.back());
  probeProcedures_.pop_back();
  // The transmitter to standby first, then the external units released; a failure to release
  // them is reported and does not replace an exception on its way. The hold goes last.
  ending->standby.reset();
  try {
    ReleaseExternalSwitch();
  } catch (...) {
    fprintf(stderr, "Exception: releasing the external units %s:%d\n", __FILE__, __LINE__);
  }
}

void EngineSession::PrepareProbe() {
  bool ready = false;
  PrepareExternalSwitch(&ready);
  if (!IsExternalSwitchReady(ready))
    throw SwitchError(EXC_SOURCE_SWITCH, 0, "Borehole probe not ready", kProbeSwitchId, 0, 1);
}

void EngineSession::SetProbeMode(int mode) {
  POLocker lock(kBoreholeLockSource, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  if (SspBus* bus = objects != nullptr ? objects->GetSspBus() : nullptr) bus->SetSondMode(mode);
}

void EngineSession::StartProbeLevelCheck() {
  ChannelAssignment assignment;
  CopyAcqSettings(assignment);
  POLocker lock(kBoreholeLockSource, __LINE__);
  if (S2Switch* relays = HeldSwitch()) {
    relays->SetProbeMode(&assignment, kLevelCheckProbeMode);
    relays->ApplyRelayList(&assignment, false);
  }
  if (S2Transmitter* transmitter = HeldTransmitter())
    transmitter->PrepareElectrodeTest(&assignment);
}

int EngineSession::TestProbeContact() {
  ChannelAssignment assignment;
  CopyAcqSettings(assignment);
  POLocker lock(kBoreholeLockSource, __LINE__);
  Electrode electrode(-1, GridPoint(0, 0, 0, true));
  if (S2Transmitter* transmitter = HeldTransmitter())
    transmitter->ElectrodeTest(&assignment, &electrode, nullptr);
  return electrode.GetTestStatus();
}

void EngineSession::EndProbeLevelCheck() {
  ChannelAssignment assignment;
  CopyAcqSettings(assignment);
  POLocker lock(kBoreholeLockSource, __LINE__);
  if (S2Transmitter* transmitter = HeldTransmitter()) transmitter->EndElectrodeTest(&assignment);
}

void EngineSession::TestProbeElectrode(Electrode* electrode) {
  ChannelAssignment assignment;
  CopyAcqSettings(assignment);
  POLocker lock(kBoreholeLockSource, __LINE__);
  S2Switch* relays = HeldSwitch();
  S2Transmitter* transmitter = HeldTransmitter();
  if (relays == nullptr || transmitter == nullptr)
    throw SwitchError(EXC_SOURCE_SWITCH, 0, "No switch or transmitter", kProbeSwitchId, 0, 1);
  relays->SetProbeMode(&assignment, kElectrodeTestProbeMode);
  relays->ApplyRelayList(&assignment, false);
  transmitter->PrepareElectrodeTest(&assignment);
  transmitter->ElectrodeTest(&assignment, electrode, nullptr);
}

void EngineSession::LogOperatorEvent(const wxString& text) {
  LogEvent(kUserEventSource, wxString(), text, wxString());
}

// ---- Acquisition settings; the instrument and result pages

namespace {
// The source name the settings verbs' locks carry.
constexpr const char* kSettingsLockSource = "acquisition settings";
}  // namespace

bool EngineSession::ReadAcquisitionSettings(AcqSettings& into) {
  InstrumentLocker lock(kSettingsLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return false;
  into = *instrument->GetAcqSettings();
  return true;
}

void EngineSession::StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& change) {
  InstrumentLocker lock(kSettingsLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  change(*instrument->GetAcqSettings());
  instrument->SaveAcqSettings(-1);
}

InstrumentSession::TransmitterSettingRows EngineSession::TransmitterOptionalSettingRows() {
  TransmitterSettingRows rows;
  POLocker lock(kSettingsLockSource, __LINE__);
  if (S2Transmitter* transmitter = HeldTransmitter()) {
    rows.margin = transmitter->UsesMarginSetting();
    rows.powerLoss = transmitter->UsesPowerLossSetting();
  }
  return rows;
}

void EngineSession::ReadGpsFix(NmeaInfo& into) { GetGpsInfo(&into); }

bool EngineSession::IsDhcpServer() { return NetworkMode().GetDhcpServer(); }

void EngineSession::SetDhcpServer(bool on) {
  NetworkMode mode;
  if (on == mode.GetDhcpServer()) return;
  mode.SetDhcpServer(on);
  mode.Apply(false);
}

InstrumentSession::BoardsReading<wxString> EngineSession::ExternalBusStatusText() {
  return ReadBoardsState(lastBusStatus_, [] {
    PhaseObjects* objects = GetPhaseObjects();
    return objects != nullptr && objects->GetSspBus() != nullptr
               ? objects->GetSspBus()->StatusText()
               : wxString();
  });
}

std::optional<std::vector<double>> EngineSession::BatteryVoltageAverages() {
  // One average per 900-second period of the last five months, oldest first.
  static constexpr const char* kAveragesQuery =
      "SELECT datetime((strftime('%s', Time) / 900), 'localtime') AS Timemin, AVG(ExtPowerVolt) "
      "FROM Measures WHERE Time > date('now', '-5 month') GROUP BY Timemin ORDER BY Time ASC;";
  static constexpr const char* kModule = "powerchart";
  // The project belongs to the instrument and is shared with the measuring threads.
  InstrumentLocker lock(kModule, __LINE__);
  Project* project = GetInstrument() != nullptr ? GetInstrument()->GetProject() : nullptr;
  if (project == nullptr) return std::nullopt;
  std::vector<double> averages;
  try {
    wxSQLite3ResultSet rows = project->GetDatabase().ExecuteQuery(kAveragesQuery);
    while (rows.NextRow()) averages.push_back(rows.GetDouble(1));
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    // The averages read so far stay; nothing else is to be done here.
  }
  return averages;
}

XYDataset* EngineSession::SoundingCurveDataset() { return &GetDataMgr().GetVESDataset(); }

bool EngineSession::ReadActiveTaskNewestValues(int limit, std::vector<ResultValueRow>& into) {
  InstrumentLocker lock("result_tables", __LINE__);
  Project* project = OpenProjectOfInstrument();
  if (project == nullptr) return false;
  return ReadResultRows(project->GetDatabase(), ResultTableQuery(project->GetActiveTaskId(), limit),
                        kResultValueColumn, kResultDatatypeColumn, into);
}

void EngineSession::ReadHeldChannelValues(std::map<int, std::list<ChannelValue>>& into) {
  POLocker lock(nullptr, 0);
  if (Transmitter* transmitter = HeldTransmitter()) transmitter->GetValues(into[0]);
  for (unsigned c = 1; c <= static_cast<unsigned>(kReceiverChannelCount); ++c) {
    if (Channel* channel = EnabledChannel(c - 1)) channel->GetValues(into[c]);
  }
}

namespace {

constexpr const char* kCalibrationLockSource = "rx_calibration_page";
// Receiver channels: 12 measuring channels and the transmitter's voltage and current monitors.
constexpr unsigned kChannels = kReceiverChannelCount;
// Channel indexes whose inputs are wired the other way round.
constexpr unsigned kFirstReversedChannel = 4;
constexpr unsigned kLastReversedChannel = 7;
// Differences below one step of the 24-bit converter's half scale carry no factor.
constexpr double kSmallestDiff = 1.0 / (1 << 22);
// The single-reference rows: the SP readings of the shorted input and of the two reference
// polarities.
constexpr size_t kShortcutRow = 0;
constexpr size_t kFirstReferenceRow = 1;
constexpr size_t kSecondReferenceRow = 2;

// Calls `use` with the index and the channel of every enabled receiver channel, the
// Instrument and the PO lock held throughout.
template <typename Use>
void ForEachEnabledChannel(const Use& use) {
  InstrumentLocker lock(kCalibrationLockSource, __LINE__);
  POLocker po(kCalibrationLockSource, __LINE__);
  for (unsigned c = 0; c < kChannels; ++c) {
    if (Channel* channel = EnabledChannel(c)) use(c, channel);
  }
}

}  // namespace

InstrumentSession::ReceiverCalibration EngineSession::CalibrateReceiverFromLoadedTask() {
  ReceiverCalibration result;
  // The receiver reads the task's values from its project under the Instrument lock.
  InstrumentLocker lock(kCalibrationLockSource, __LINE__);
  Task* task = LoadedTask();
  result.haveTask = task != nullptr;
  POLocker po(kCalibrationLockSource, __LINE__);
  S2Receiver* receiver = HeldReceiver();
  if (task == nullptr || receiver == nullptr) return result;
  for (unsigned c = 0; c < kChannels; ++c) {
    Channel* channel = receiver->GetChannel(c);
    if (channel == nullptr) continue;
    for (int i = 0; i < channel->GetRangeCount(); ++i) {
      if (Range* range = channel->GetRange(i)) {
        result.before.push_back(
            {static_cast<int>(c), i, range->conversion.GetFactor(), range->conversion.GetOffset()});
      }
    }
  }
  CalibrationReport report;
  report.task = task;
  receiver->CalibrateAll(&report);
  result.badList = report.badList;
  result.report = report.report;
  result.pointLog = report.pointLog;
  return result;
}

void EngineSession::ResetReceiverRanges(std::uint32_t resetRangeId,
                                        const std::vector<RangeConversion>* restore) {
  for (unsigned c = 0; c < kChannels; ++c) {
    POLocker po(kCalibrationLockSource, __LINE__);
    Channel* channel = EnabledChannel(c);
    if (channel == nullptr) continue;
    Range* current = channel->GetCurrentRange();
    if (current == nullptr) continue;
    std::printf("Set channel %u to AD range 0x%08x \n", c, resetRangeId);
    channel->SelectRange(resetRangeId, true, false);
    std::printf("Resetting channel %u range 0x%08x configuration\n", c, current->rangeId);
    if (restore == nullptr) current->ResetDefaults();
  }
  std::fflush(stdout);
  if (restore == nullptr) return;
  // Every range, enabled channel or not, gets back what it had before the run.
  POLocker po(kCalibrationLockSource, __LINE__);
  S2Receiver* receiver = HeldReceiver();
  if (receiver == nullptr) return;
  for (const RangeConversion& saved : *restore) {
    Channel* channel = receiver->GetChannel(saved.channel);
    Range* range = channel != nullptr ? channel->GetRange(saved.rangeIndex) : nullptr;
    if (range == nullptr) continue;
    range->conversion.SetFactor(saved.factor);
    range->conversion.SetOffset(saved.offset);
  }
}

void EngineSession::StoreReceiverCalibrations(bool printEach) {
  ForEachEnabledChannel([printEach](unsigned c, Channel* channel) {
    for (int i = 0; i < channel->GetRangeCount(); ++i) {
      Range* range = channel->GetRange(i);
      if (range == nullptr) continue;
      if (printEach)
        std::printf("Saving channel %u range 0x%08x configuration\n", c, range->rangeId);
      range->SaveCalibration();
    }
  });
  if (printEach) std::fflush(stdout);
}

void EngineSession::CalibrateReceiverFromHeldValues(double referenceVolts) {
  ForEachEnabledChannel([referenceVolts](unsigned c, Channel* channel) {
    std::printf("Try to calibrate channel %u\n", c);
    Range* range = channel->GetCurrentRange();
    if (range == nullptr) {
      std::printf("Channel %u has no current range. Skip it\n", c);
      return;
    }
    std::list<ChannelValue> values;
    channel->GetValues(values);
    std::vector<ChannelValue> sp;
    for (const ChannelValue& value : values) {
      if (value.dataType == kDatatypeSp) sp.push_back(value);
    }
    std::printf("Channel %u: Found %zu values\n", c, values.size());
    std::printf("Channel %u: Found %zu SP values\n", c, sp.size());
    if (sp.size() <= kSecondReferenceRow) return;
    const size_t index = c;
    std::printf("---- Calibrating channel %zu range 0x%08x\n", index, range->rangeId);
    double diff = sp[kSecondReferenceRow].code - sp[kFirstReferenceRow].code;
    if (c >= kFirstReversedChannel && c <= kLastReversedChannel) diff = -diff;
    std::printf("Channel %zu: (%g-%g) = %g refVoltage=%g\n", index, sp[kSecondReferenceRow].code,
                sp[kFirstReferenceRow].code, diff, referenceVolts);
    if (std::fabs(diff) >= kSmallestDiff) {
      // The two readings lie twice the reference apart.
      const double factor = (referenceVolts + referenceVolts) / diff;
      std::printf("Channel %zu: factor=%g\n", index, factor);
      range->conversion.SetFactor(factor);
    }
    const double offset = sp[kShortcutRow].code;
    std::printf("Channel %zu: shortcut AD value=%g\n", index, offset);
    std::printf("Channel %zu: offset=%g\n", index, offset);
    range->conversion.SetOffset(offset);
  });
  std::printf("All channels calibrated. ");
  std::fflush(stdout);
}

InstrumentSession::SectionRead EngineSession::ReadLoadedTaskSectionValues(
    int datatypeId, std::vector<SectionValue>& into) {
  InstrumentLocker lock("result_pseudo", __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr || instrument->GetProject() == nullptr ||
      instrument->GetTask() == nullptr) {
    return SectionRead::kNoTask;
  }
  return ReadSectionValues(instrument->GetProject()->GetDatabase(), instrument->GetTask()->ID,
                           datatypeId, into)
             ? SectionRead::kRead
             : SectionRead::kFailed;
}
