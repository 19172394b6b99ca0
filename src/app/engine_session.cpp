// The pages' session on the engine and the store (see engine_session.h).
#include "app/engine_session.h"

#include <cstdlib>
#include <iterator>

#include "core/database.h"
#include "core/message.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "frontend/receiver.h"
#include "gui/pages/progress_page.h"
#include "layout/actions.h"
#include "layout/electrode.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "platform/device_provider.h"
#include "store/data_mgr.h"
#include "store/dataset.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/switch.h"

// ---- Measuring

bool EngineSession::IsMeasuring() { return ::IsMeasuring(); }

bool EngineSession::StartMeasuring(MeasuringStart from) {
  // Task, station, session and the settings stored for it, under one hold of the Instrument
  // lock; nothing without a project.
  const MeasureRequestSource source = from == MeasuringStart::kBoreholeLog
                                          ? MeasureRequestSource::kBoreholePage
                                          : MeasureRequestSource::kPage;
  std::unique_ptr<MeasureRequest> request = BuildMeasureRequest(source);
  if (!request) return false;
  PostMeasureRequest(std::move(request));
  return true;
}

void EngineSession::RestartMeasuring() {
  ::PostToMeasureMgr(new Message(MSG_MEASURE_RESTART, 0, 0.0));
}

void EngineSession::StopMeasuring() { ::StopMeasuring(); }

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
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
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
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  Spread* spread = instrument != nullptr ? instrument->GetSpread() : nullptr;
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
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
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
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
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
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  if (project == nullptr || task == nullptr) return false;
  DatasetRecord created;
  CreateDatasetFromMeasures(created, *project, task->ID, measureId);
  MarkDatasetDeleted(created, *project);
  return true;
}

void EngineSession::SynchroniseLoadedTask() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  if (task == nullptr) return;
  if (XMLProtocol* protocol = task->GetProtocol()) protocol->UpdateForTask(task);
}

std::optional<InstrumentSession::NewStationPlan> EngineSession::PlanNewStation() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  if (project == nullptr || task == nullptr || project->GetActiveTaskId() == -1)
    return std::nullopt;
  NewStationPlan plan;
  plan.task = task;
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
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  if (task == nullptr) return InstrumentSession::LoadedTaskGridToWorld(grid);
  return task->GridToWorld(grid);
}

namespace {

// The open project while the plan's task is still the loaded one, on the station it was on
// when planned; else null. The caller holds the Instrument lock.
Project* ProjectOfPlan(const InstrumentSession::NewStationPlan& plan) {
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  const bool unchanged = project != nullptr && task != nullptr && task == plan.task &&
                         project->GetDirectory() == plan.projectDirectory &&
                         task->ID == plan.taskId &&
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

// The loaded task and its spread; the caller holds the Instrument lock.
Spread* LoadedSpread() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetSpread() : nullptr;
}
Task* LoadedTask() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetTask() : nullptr;
}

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

InstrumentSession::SpreadItemRow RowOf(const SpreadItem& item, const Task* task, int columnCount) {
  InstrumentSession::SpreadItemRow row;
  row.item = &item;
  for (int c = 0; c < columnCount; ++c) row.columns.push_back(item.GetColumnText(c, task));
  return row;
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
  for (const SpreadItem* item : items) rows.push_back(RowOf(*item, task, columnCount));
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
  return RowOf(*electrode, LoadedTask(), columnCount);
}

InstrumentSession::SpreadItemUse EngineSession::ReadSpreadItemUse(const SpreadItem* item) {
  SpreadItemUse use;
  if (item == nullptr) return use;
  InstrumentLocker lock(__FILE__, __LINE__);
  Spread* spread = LoadedSpread();
  SpreadItem* found = spread != nullptr ? spread->FindDescendant(item) : nullptr;
  if (const Electrode* electrode = AsKindOf<Electrode>(found)) {
    use.kind = SpreadItemKind::kElectrode;
    use.userSetting = electrode->GetUserSetting();
  } else if (AsKindOf<Cable>(found) != nullptr) {
    use.kind = SpreadItemKind::kCable;
  }
  return use;
}

InstrumentSession::SpreadItemUse EngineSession::SetSpreadItemUse(const SpreadItem* item,
                                                                 int userSetting) {
  SpreadItemUse use;
  if (item == nullptr) return use;
  InstrumentLocker lock(__FILE__, __LINE__);
  Spread* spread = LoadedSpread();
  // The address is only compared, never followed, until the spread has it.
  SpreadItem* found = spread != nullptr ? spread->FindDescendant(item) : nullptr;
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

std::optional<wxString> EngineSession::RelayBoardDescription() {
  POLocker lock(__FILE__, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  if (objects == nullptr || objects->GetSwitch() == nullptr) return std::nullopt;
  return objects->GetSwitch()->GetDescription();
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
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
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
  if (task == nullptr || task != origin.task || task->ID != origin.taskId) return nullptr;
  ActionList* positions = task->GetUserSelect();
  return positions != nullptr && positions == origin.list ? positions : nullptr;
}

}  // namespace

std::optional<InstrumentSession::UserSelectRows> EngineSession::ReadUserSelectRows() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  if (instrument == nullptr || instrument->GetSpread() == nullptr || task == nullptr)
    return std::nullopt;
  UserSelectRows rows;
  ActionList* positions = task->GetUserSelect();
  rows.origin.taskId = task->ID;
  rows.origin.task = task;
  rows.origin.list = positions;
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
  Instrument* instrument = GetInstrument();
  ActionList* positions =
      ListOfRows(instrument != nullptr ? instrument->GetTask() : nullptr, origin);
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
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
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
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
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

InstrumentSession::BoardInfo EngineSession::ReadBoardInfo() {
  BoardInfo info;
  POLocker lock(__FILE__, __LINE__);
  PhaseObjects* boards = GetPhaseObjects();
  if (boards == nullptr) return info;
  if (S2Receiver* receiver = boards->GetReceiver()) {
    const int channels = receiver->WorkingChannelCount(false);
    if (channels >= 0) info.receiverChannels = static_cast<unsigned>(channels);
  }
  if (S2Transmitter* transmitter = boards->GetTransmitter())
    info.transmitterSoftware = transmitter->SoftwareText();
  return info;
}

// ---- Projects, tasks and templates; the borehole log

// ---- Acquisition settings; the instrument and result pages
