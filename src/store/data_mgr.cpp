// The data manager: loading a task into memory, the live additions while measuring and the
// forwarding dataset. A load fills a content of its own without the lock and swaps it in
// under the lock, so readers see either the old task or the whole new one.
#include "store/data_mgr.h"

#include <wx/wxsqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "core/database.h"
#include "core/message.h"
#include "core/ui_message_server.h"
#include "layout/geometry.h"
#include "store/value_rows.h"
#include "store/project.h"
#include "store/task.h"

namespace {

// Tag passed with every caught exception, so its report names this module.
constexpr const char* kModule = "dp";

// Two coordinates closer than this (2^-22 m) are the same electrode position.
constexpr double kPositionTolerance = 2.384185791015625e-7;
// Weights of the electrode hash: x dominates, so the positions along a line spread out.
constexpr double kHashWeightX = 121314.0;
constexpr double kHashWeightY = 12.0;

// Channels in this range, together with the four chart data types, are copied into the chart
// values while measuring, matching the channel filter of the value query below.
constexpr int kFirstReceiverChannel = 1;
constexpr int kLastMeasuringChannel = 12;

// Columns read by LoadDatapoints: 0 id, 1-3 A, 4-6 B, 7-9 M, 10-12 N, 13-15 focus, 16 ready, 18
// mode, 19 mode value; Note (17) is selected but not read.
const char* const kSelectDatapoints =
    "SELECT ID,  APosX,APosY,APosZ,   BPosX,BPosY,BPosZ,   MPosX,MPosY,MPosZ,   "
    "NPosX,NPosY,NPosZ,  FocusX, FocusY, FocusZ,  Ready, Note, Mode, ModeValue  FROM DP_ABMN "
    "WHERE TaskID = %d ;";
const char* const kSelectElectrodes =
    "SELECT ID, PosX,PosY,PosZ, StationID, SwitchNumber,SwitchAddress, "
    "ResistanceValue,CurrentValue, TestStatus,UserSetting,TxStatus  FROM ElectrodeTestData "
    "WHERE TaskID = %d ;";
const char* const kSelectMeasures =
    "Select measures.id, PositionID from measures, sessions where "
    "(sessions.id=measures.sessionid) and sessions.taskid= %d;";
// Only rows with a matching DP_MEASURE row come back; columns 0-10 are read, and ADRange (11) is
// not.
const char* const kSelectValues =
    "SELECT dpv.ID, dpv.DPID, dpv.MeasureID, channel, SeqNum, DatatypeID, DataValue, DataSDev, "
    "dp_measure.ready, dpv.dpid, dpv.status, dpv.ADRange FROM DPV , DP_MEASURE WHERE TaskID = %d "
    "AND  (DatatypeID=2 OR DATATYPEID=3 OR DATATYPEID=1 OR DATATYPEID=13) AND  (channel>=1 AND "
    "channel<=12) AND  (dpv.DPID=dp_measure.DPID AND dpv.MeasureID=dp_measure.MeasureID);";

// A vector from P to Q as the spacing rule reads it: a remote end makes the vector remote.
WorldPoint Vector(const WorldPoint& p, const WorldPoint& q) {
  // A remote end keeps its own coordinates and the remote flag instead of a difference, so a
  // configuration with a remote electrode can be recognised from this vector.
  if (q.remote) return WorldPoint(q.x, q.y, q.z, true);
  if (p.remote) return WorldPoint(p.x, p.y, p.z, true);
  return WorldPoint(q.x - p.x, q.y - p.y, q.z - p.z, false);
}

bool SameCoordinate(double a, double b) { return a == b || std::fabs(a - b) < kPositionTolerance; }

// Whether a value of the data point is kept: a temperature data point keeps temperatures only.
bool Keeps(const RDatapoint& dp, int datatypeId) {
  // Every data point of another mode keeps values of any data type.
  return dp.mode != kModeLogTemperature || datatypeId == kDatatypeTemperature;
}

wxString Query(const char* format, int taskId) { return wxString::Format(format, taskId); }

}  // namespace

// ---- Records ------------------------------------------------------------------------------

void ComputeSpacing(const WorldPoint& A, const WorldPoint& B, const WorldPoint& M,
                    const WorldPoint& N, double& spacing, double& separation) {
  // v ends as the shortest of AM, AN, BM and BN; on equal lengths the earlier candidate stays.
  WorldPoint v = Vector(A, M);
  for (const WorldPoint& candidate : {Vector(A, N), Vector(B, M), Vector(B, N)}) {
    if (candidate.Length() < v.Length()) v = candidate;
  }
  // A pole configuration has no potential dipole, so the separation is fixed at 1 and the spacing
  // is the current-to-potential distance, or 1 when even that is remote.
  if (M.remote || N.remote) {
    spacing = v.remote ? 1.0 : v.Length();
    separation = 1.0;
    return;
  }
  const WorldPoint d = Vector(M, N);
  const WorldPoint w = Vector(A, B);
  // The shorter of the two dipoles, falling back to MN when AB is remote. Example on the x axis
  // with A=0, B=1, M=3, N=4: AB and MN are both 1, so the spacing is 1; the shortest cross
  // distance is BM=(2,0,0), giving a separation of 2/1 = 2, positive because its x is positive.
  spacing = (!w.remote && d.Length() > w.Length()) ? w.Length() : d.Length();
  if (v.remote) {
    separation = 1.0;
    return;
  }
  separation = v.Length() / spacing;
  if (v.x < 0) separation = -separation;
}

RDatapoint::RDatapoint(int id, RElectrodePtr A, RElectrodePtr B, RElectrodePtr M, RElectrodePtr N,
                       const WorldPoint& focus, bool ready, int mode, double modeValue)
    : id(id),
      A(std::move(A)),
      B(std::move(B)),
      M(std::move(M)),
      N(std::move(N)),
      focus(focus),
      ready(ready),
      mode(mode),
      modeValue(modeValue) {
  // The spacing is computed once here, from the electrode positions; the electrode pointers are
  // dereferenced, so none may be empty.
  ComputeSpacing(this->A->position, this->B->position, this->M->position, this->N->position,
                 spacing, separation);
}

void RDatapoint::AddValue(const ValueEntry& e) {
  values.push_back(e);
  // The latest apparent resistivity replaces any earlier one, stored as a magnitude; the IP value
  // is taken only from window 1.
  if (e.DatatypeID == kDatatypeApparentResistivity) apparentResistivity = std::fabs(e.DataValue);
  if (e.DatatypeID == kDatatypeIp && e.SeqNum == 1) firstIpWindow = e.DataValue;
}

double RDatapoint::GetGeometricFactor() const {
  // A non-zero mode means the stored mode value already is the geometric factor, and positions are
  // not consulted.
  if (mode != 0) return modeValue;
  GeoPoint unit;
  unit.x = unit.y = unit.z = 1.0;
  return GeometricFactor(GeoPoint(A->position), GeoPoint(B->position), GeoPoint(M->position),
                         GeoPoint(N->position), unit);
}

void RDatapoint::ForEachValue(
    const std::function<void(int datatypeId, double dataValue, int measureId)>& visit) const {
  // Values are visited in the order they were added, whether they came from the load or arrived
  // while measuring.
  for (const ValueEntry& e : values) visit(e.DatatypeID, e.DataValue, e.MeasureID);
}

bool CompareDatapoints(const RDatapointPtr& p, const RDatapointPtr& q) {
  return CompareChartDatapoints(p, q);
}

size_t ElectrodeKeyHash::operator()(const WorldPoint& p) const {
  // The weighted sum overflows an int for large world coordinates (and is NaN for infinite
  // ones): clamp it into range, so equal positions still hash alike.
  const double h = p.x * kHashWeightX + p.y * kHashWeightY + p.z;
  // Clamping maps every NaN to 0 and every value beyond the int range to its bound, so huge or
  // infinite coordinates all land in the same few buckets rather than in undefined conversions.
  int truncated;
  if (std::isnan(h))
    truncated = 0;
  else if (h >= static_cast<double>(INT_MAX))
    truncated = INT_MAX;
  else if (h <= static_cast<double>(INT_MIN))
    truncated = INT_MIN;
  else
    truncated = static_cast<int>(h);
  return static_cast<size_t>(truncated);
}

bool ElectrodeKeyEqual::operator()(const WorldPoint& p, const WorldPoint& q) const {
  // A remote and a local point never match, even at equal coordinates.
  return p.remote == q.remote && SameCoordinate(p.x, q.x) && SameCoordinate(p.y, q.y) &&
         SameCoordinate(p.z, q.z);
}

// ---- Data manager -------------------------------------------------------------------------

DataMgr::DataMgr() : ves_(new VESXYDataset(*this)), borehole_(new BoreholeXYDataset(*this)) {
  // The data manager holds one reference to each dataset for its whole life; the destructor
  // releases it, and the charts hold their own.
  ves_->AddRef();
  borehole_->AddRef();
  borehole_->ResetRanges();
  // A reference of our own: a chart that releases the data manager never destroys it.
  AddRef();
}

DataMgr::~DataMgr() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The content and the current pointer are dropped under the lock before the datasets may be
    // destroyed by the releases below.
    current_ = nullptr;
    content_ = Content();
  }
  ves_->Release();
  borehole_->Release();
}

RDatapointPtr DataMgr::FindIn(const Content& c, int id) {
  // Ids of 0 or below are never looked up, so they always read as absent.
  if (id <= 0) return nullptr;
  const auto found = c.datapoints.find(id);
  return found == c.datapoints.end() ? nullptr : found->second;
}

RMeasurePtr DataMgr::GetMeasureIn(Content& c, int id, bool create) {
  const auto found = c.measures.find(id);
  if (found != c.measures.end()) return found->second;
  if (!create) return nullptr;
  auto measure = std::make_shared<RMeasure>(id);
  c.measures.emplace(id, measure);
  // A change is counted only when a measure is created; finding an existing one changes nothing.
  ++c.changes;
  return measure;
}

RElectrodePtr DataMgr::ElectrodeIn(Content& c, const WorldPoint& p) {
  const auto found = c.electrodes.find(p);
  if (found != c.electrodes.end()) return found->second;
  auto electrode = std::make_shared<RElectrode>(p);
  c.electrodes.emplace(p, electrode);
  ++c.changes;
  return electrode;
}

void DataMgr::AddChartValue(Content& c, const ValueEntry& e) {
  std::vector<ValueEntry>& v = c.chartValues;
  // An unstored value (id -1) is appended unsorted; once the list exceeds the limit, its front
  // entry is dropped.
  if (e.ID == -1) {
    v.push_back(e);
    if (v.size() > kMaxChartValues) v.erase(v.begin());
    return;
  }
  if (v.size() > kMaxChartValues && e.ID <= v.front().ID) return;
  v.push_back(e);
  // A stable insertion sort: values waiting for their row id keep their arrival order, and
  // the few entries, nearly sorted already, need no buffer (this runs for every loaded value).
  for (size_t i = 1; i < v.size(); ++i) {
    // Because -1 is below every stored id, unstored entries move ahead of the stored ones here and
    // are the first to be dropped. Example: ids 5, 7, 9 plus 6 become 5, 6, 7, 9.
    for (size_t j = i; j > 0 && v[j - 1].ID > v[j].ID; --j) std::swap(v[j - 1], v[j]);
  }
  if (v.size() > kMaxChartValues) v.erase(v.begin());
}

void DataMgr::LoadTask(Project* project, Task* task) {
  // A null project or task does nothing, and no change is posted.
  if (project != nullptr && task != nullptr) LoadTask(*project, *task, true);
}

void DataMgr::LoadTask(Project& project, Task& task, bool force) {
  try {
    // Clear empties the content and rebuilds both datasets under the lock before the slow database
    // reads start.
    Clear();
    XYDataMgrDataset* chosen = nullptr;
    // A user-select task takes the sounding dataset even if its array code is the borehole code.
    if (task.IsUserSelect())
      chosen = ves_;
    else if (task.ArrayCode == kBoreholeArrayCode)
      chosen = borehole_;
    const bool load = chosen != nullptr || force;

    Content fresh;
    // The loaders run in dependency order: values look up data points, and measures copy positions
    // that LoadPositions stored first.
    if (load) {
      LoadDatapoints(project, task, fresh);
      LoadElectrodes(project, task, fresh);
      LoadPositions(project, task, fresh);
      LoadMeasures(project, task, fresh);
      LoadValues(project, task, fresh);
    }
    // The freshly filled content is moved in and the current dataset rebuilt in one locked step;
    // if anything above threw, the content stays as Clear left it.
    std::lock_guard<std::mutex> lock(mutex_);
    content_ = std::move(fresh);
    taskId_ = task.ID;
    current_ = chosen;
    loaded_ = load;
    RebuildLocked();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
  // Posted on every path, including after an exception, so the GUI always redraws after a load
  // attempt.
  PostDataChanged();
}

// Reads the position of columns column..column+2; an X text of "R" marks a remote electrode,
// other positions are grid points of the task.
static WorldPoint ReadPosition(wxSQLite3ResultSet& rows, int column, const Task& task) {
  const double x = rows.GetDouble(column);
  const double y = rows.GetDouble(column + 1);
  const double z = rows.GetDouble(column + 2);
  // Only a text value can read "R"; numbers skip the text conversion.
  if (rows.GetColumnType(column) == WXSQLITE_TEXT && rows.GetAsString(column) == "R")
    return WorldPoint(x, y, z, true);
  // Stored positions are grid coordinates of the task; only non-remote ones are converted to world
  // coordinates.
  return task.GridToWorld(GridPoint(x, y, z, false));
}

void DataMgr::LoadDatapoints(Project& project, Task& task, Content& c) {
  try {
    wxSQLite3ResultSet rows = project.GetDatabase().ExecuteQuery(Query(kSelectDatapoints, task.ID));
    while (rows.NextRow()) {
      const int id = rows.GetInt(0);
      RElectrodePtr a = ElectrodeIn(c, ReadPosition(rows, 1, task));
      RElectrodePtr b = ElectrodeIn(c, ReadPosition(rows, 4, task));
      RElectrodePtr m = ElectrodeIn(c, ReadPosition(rows, 7, task));
      RElectrodePtr n = ElectrodeIn(c, ReadPosition(rows, 10, task));
      // The focus is not an electrode, so it is not added to the electrode map.
      const WorldPoint focus = ReadPosition(rows, 13, task);
      auto dp = std::make_shared<RDatapoint>(id, std::move(a), std::move(b), std::move(m),
                                             std::move(n), focus, rows.GetInt(16) != 0,
                                             rows.GetInt(18), rows.GetDouble(19));
      // A repeated id keeps the first row, since emplace does not overwrite.
      c.datapoints.emplace(id, std::move(dp));
      ++c.changes;
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void DataMgr::LoadElectrodes(Project& project, Task& task, Content& c) {
  try {
    wxSQLite3ResultSet rows = project.GetDatabase().ExecuteQuery(Query(kSelectElectrodes, task.ID));
    while (rows.NextRow()) {
      // Test rows attach to the electrode at their position, creating one if no data point used
      // it; several rows at one position accumulate in its tests.
      RElectrodePtr electrode = ElectrodeIn(c, ReadPosition(rows, 1, task));
      ElectrodeTestEntry t;
      t.ID = rows.GetInt(0);
      t.StationID = rows.GetInt(4);
      t.SwitchNumber = rows.GetInt(5);
      t.SwitchAddress = rows.GetInt(6);
      t.ResistanceValue = rows.GetDouble(7);
      t.CurrentValue = rows.GetDouble(8);
      t.TestStatus = rows.GetInt(9);
      t.UserSetting = rows.GetInt(10);
      t.TxStatus = rows.GetInt(11);
      electrode->tests.push_back(t);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void DataMgr::LoadPositions(Project& project, Task& task, Content& c) {
  try {
    std::map<int, PositionRecord> rows;
    GetPositionTypeRows(project, task.ID, kPositionTypeCurrent, rows);
    // Ids already present keep their first record.
    for (const auto& row : rows) c.positions.emplace(row.first, row.second);
    if (TaskPositions* positions = task.GetPositions()) positions->LoadCurrent(project);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void DataMgr::LoadMeasures(Project& project, Task& task, Content& c) {
  try {
    wxSQLite3ResultSet rows = project.GetDatabase().ExecuteQuery(Query(kSelectMeasures, task.ID));
    while (rows.NextRow()) {
      RMeasurePtr measure = GetMeasureIn(c, rows.GetInt(0), true);
      measure->PositionID = rows.GetInt(1);
      const auto position = c.positions.find(measure->PositionID);
      // A measure whose position id is not among the positions keeps position 0, 0, 0, so its
      // depth reads 0.
      if (position != c.positions.end()) measure->position = position->second.position;
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void DataMgr::LoadValues(Project& project, Task& task, Content& c) {
  try {
    wxSQLite3ResultSet rows = project.GetDatabase().ExecuteQuery(Query(kSelectValues, task.ID));
    while (rows.NextRow()) {
      RDatapointPtr dp = FindIn(c, rows.GetInt(1));
      // The measure record is created even when the value is then skipped.
      GetMeasureIn(c, rows.GetInt(2), true);
      const int datatypeId = rows.GetInt(5);
      // Values of unknown data points are dropped, as are non-temperature values of a temperature
      // data point.
      if (!dp || !Keeps(*dp, datatypeId)) continue;
      ValueEntry e;
      e.ID = rows.GetInt(0);
      e.DatatypeID = datatypeId;
      e.DataValue = rows.GetDouble(6);
      e.DataSDev = rows.GetDouble(7);
      e.Channel = rows.GetInt(3);
      e.SeqNum = rows.GetInt(4);
      e.MeasureID = rows.GetInt(2);
      e.Ready = rows.GetInt(8) != 0;
      e.DPID = rows.GetInt(9);
      e.Status = rows.GetInt(10);
      dp->AddValue(e);
      AddChartValue(c, e);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void DataMgr::ClearLocked() {
  current_ = nullptr;
  content_ = Content();
  // loaded_ is left as it was; only LoadTask sets it.
  taskId_ = -1;
  // Ranges are reset before the rebuilds so the datasets start from an empty range.
  borehole_->ResetRanges();
  ves_->ResetRanges();
  borehole_->Rebuild();
  ves_->Rebuild();
}

void DataMgr::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
}

RDatapointPtr DataMgr::FindDatapoint(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FindIn(content_, id);
}

RMeasurePtr DataMgr::GetMeasure(int id, bool create) {
  std::lock_guard<std::mutex> lock(mutex_);
  return GetMeasureIn(content_, id, create);
}

RElectrodePtr DataMgr::FindOrAddElectrode(const WorldPoint& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ElectrodeIn(content_, p);
}

void DataMgr::AddDatapoint(int id, const WorldPoint& A, const WorldPoint& B, const WorldPoint& M,
                           const WorldPoint& N, const WorldPoint& focus, bool ready, int mode,
                           double modeValue) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An existing id is left untouched, so a data point already loaded is not replaced by the live
  // one.
  if (!loaded_ || FindIn(content_, id)) return;
  auto dp = std::make_shared<RDatapoint>(id, ElectrodeIn(content_, A), ElectrodeIn(content_, B),
                                         ElectrodeIn(content_, M), ElectrodeIn(content_, N), focus,
                                         ready, mode, modeValue);
  content_.datapoints.emplace(id, std::move(dp));
  // Either count makes changes non-zero, which is all that RefreshCurrentDataset tests.
  content_.changes += 2;  // the insert, and the addition
}

int DataMgr::InsertDatapoint(const RDatapointPtr& dp) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loaded_ && dp) {
    content_.datapoints.emplace(dp->id, dp);
    ++content_.changes;
  }
  // Returns 1 whether or not the data point was inserted.
  return 1;
}

void DataMgr::AddValue(const ValueRow& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!loaded_) return;
  RDatapointPtr dp = FindIn(content_, r.DPID);
  if (!dp || !Keeps(*dp, r.DatatypeID)) return;
  // The change is counted for any kept value, even one that does not reach the chart values.
  ++content_.changes;
  ValueEntry e;
  e.ID = r.ID;
  e.DatatypeID = r.DatatypeID;
  e.DataValue = r.DataValue;
  e.DataSDev = r.DataSDev;
  e.Channel = r.Channel;
  e.SeqNum = r.SeqNum;
  e.MeasureID = r.MeasureID;
  // A live value is never ready or flagged; those fields are only read from the database on a
  // load.
  e.Ready = false;
  e.DPID = r.DPID;
  e.Status = 0;
  dp->AddValue(e);
  const bool chartChannel =
      r.Channel >= kFirstReceiverChannel && r.Channel <= kLastMeasuringChannel;
  const bool chartType = r.DatatypeID == kDatatypeSp ||
                         r.DatatypeID == kDatatypeApparentResistivity ||
                         r.DatatypeID == kDatatypeIp || r.DatatypeID == kDatatypeTemperature;
  if (chartChannel && chartType) AddChartValue(content_, e);
}

void DataMgr::SetDatapointReady(int datapointId, int /*measureId*/, int ready) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!loaded_) return;
  // Any non-zero ready marks the data point ready; the measure id plays no part.
  if (RDatapointPtr dp = FindIn(content_, datapointId)) dp->ready = ready != 0;
}

void DataMgr::AddMeasure(int measureId, int positionId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unlike data points and values, measures are added even when no task is loaded.
  RMeasurePtr measure = GetMeasureIn(content_, measureId, true);
  measure->PositionID = positionId;
  const auto position = content_.positions.find(positionId);
  // When the position id is unknown, an existing measure keeps its previous position.
  if (position != content_.positions.end()) measure->position = position->second.position;
  ++content_.changes;
}

void DataMgr::AddPosition(int id, const WorldPoint& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  // No change is counted, so adding a position alone does not make RefreshCurrentDataset rebuild.
  content_.positions.emplace(id, PositionRecord{id, kPositionTypeCurrent, p});
}

int DataMgr::GetChartValues(std::vector<ValueEntry>& list) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, so the caller can read it without the lock while values keep arriving.
  list = content_.chartValues;
  return static_cast<int>(list.size());
}

int DataMgr::GetTaskId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taskId_;
}

bool DataMgr::IsLoaded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_;
}

size_t DataMgr::GetElectrodeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_.electrodes.size();
}

XYDataMgrDataset* DataMgr::GetCurrentDataset() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void DataMgr::RebuildLocked() {
  // The counter is cleared even when no dataset is current, so later refreshes skip until new data
  // arrives.
  content_.changes = 0;
  if (current_ != nullptr) current_->Rebuild();
}

void DataMgr::Rebuild() {
  std::lock_guard<std::mutex> lock(mutex_);
  RebuildLocked();
}

void DataMgr::RefreshCurrentDataset() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (content_.changes != 0) RebuildLocked();
}

void DataMgr::NotifyDatasetChanged() {
  // The pointer is read under the lock and the lock released before notifying, because the
  // observers' reads go through the forwarding methods below, and std::mutex is not recursive.
  XYDataMgrDataset* current = GetCurrentDataset();
  // The observers read the dataset while they redraw, which takes the lock.
  if (current != nullptr) current->DatasetChanged();
}

void DataMgr::PostDataChanged() { PostToUI(new Message(MSG_DATA_CHANGED, 0, 0)); }

// Each forwarding read takes the lock for one value only, so a chart reading many points may see a
// rebuild between two calls; the locked reads answer out-of-range indices with 0 or empty.
unsigned DataMgr::GetSerieCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ ? current_->GetSerieCountLocked() : 0;
}

unsigned DataMgr::GetCount(unsigned serie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ ? current_->GetCountLocked(serie) : 0;
}

wxString DataMgr::GetSerieName(unsigned serie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ ? current_->GetSerieNameLocked(serie) : wxString();
}

double DataMgr::GetMinValue(bool vertical) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ ? current_->GetMinValueLocked(vertical) : 0.0;
}

double DataMgr::GetMaxValue(bool vertical) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ ? current_->GetMaxValueLocked(vertical) : 0.0;
}

double DataMgr::GetX(unsigned index, unsigned serie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ ? current_->GetXLocked(index, serie) : 0.0;
}

double DataMgr::GetY(unsigned index, unsigned serie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ ? current_->GetYLocked(index, serie) : 0.0;
}

void DataMgr::ForEachDatapoint(
    const std::function<void(const std::shared_ptr<const ChartDatapoint>&)>& visit) const {
  // No lock is taken here: the datasets call this during Rebuild, while the data manager already
  // holds it.
  for (const auto& entry : content_.datapoints) visit(entry.second);
}

double DataMgr::MeasureDepth(int measureId) const {
  const auto found = content_.measures.find(measureId);
  // A measure that is not held reads depth 0, the same as one whose position was never found.
  return found == content_.measures.end() ? 0.0 : found->second->position.z;
}

wxString DataMgr::DataTypeName(unsigned datatypeId) const { return ::DataTypeName(datatypeId); }

DataMgr& GetDataMgr() {
  // Built on first use; the program installs it as the store's sink for the task's data.
  static DataMgr mgr;
  // A function-local static, so its construction is thread-safe under C++11 and happens on the
  // first call.
  return mgr;
}
