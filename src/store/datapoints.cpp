// Creation of a task's data-point rows and their measured marks. Synchronising writes the
// protocol's items into a scratch table, moves the new ones into DP_ABMN with one statement
// and reads the ids and marks back; marking writes the marks of one measure in one
// transaction, unless the measure's results stored them already. Database errors are printed
// and rolled back; the marks in memory stay.
#include "store/datapoints.h"

#include <wx/wxsqlite3.h>

#include <atomic>
#include <cstdio>

#include "core/progress.h"
#include "core/locks.h"
#include "layout/geometry.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kModule = "dp";

std::atomic<TaskDataSink*> taskDataSink{nullptr};

constexpr const char* kCreateTempTable =
    "CREATE TEMPORARY TABLE TDP_ABMN (ID INTEGER PRIMARY KEY AUTOINCREMENT,TaskID INTEGER, "
    "DPKEY TEXT,APosX REAL DEFAULT 0, APosY REAL DEFAULT 0, APosZ REAL DEFAULT 0, BPosX REAL "
    "DEFAULT 0, BPosY REAL DEFAULT 0, BPosZ REAL DEFAULT 0, MPosX REAL DEFAULT 0, MPosY REAL "
    "DEFAULT 0, MPosZ REAL DEFAULT 0, NPosX REAL DEFAULT 0, NPosY REAL DEFAULT 0, NPosZ REAL "
    "DEFAULT 0, FocusX REAL,     FocusY REAL,     FocusZ REAL ,     Note TEXT DEFAULT NULL ,  "
    "   Mode INTEGER DEFAULT 0, ModeValue REAL DEFAULT NULL, CONSTRAINT 'DATAPOINT_UNIQUE_' "
    "UNIQUE(TaskID, DPKEY));";
constexpr const char* kInsertTemp =
    "INSERT OR IGNORE INTO \"TDP_ABMN\" VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
constexpr const char* kMoveNewRows =
    "INSERT OR IGNORE INTO DP_ABMN (TaskID, DPKEY,APosX, APosY, APosZ,BPosX, BPosY, BPosZ,MPosX, "
    "MPosY, MPosZ,NPosX, NPosY, NPosZ,FocusX, FocusY,FocusZ, Note, Mode, ModeValue  ) SELECT "
    "TaskID, DPKEY,APosX, APosY, APosZ,BPosX, BPosY, BPosZ,MPosX, MPosY, MPosZ,NPosX, NPosY, "
    "NPosZ,FocusX, FocusY,FocusZ, Note, Mode, ModeValue  from TDP_ABMN;";
constexpr const char* kMatchRows =
    "SELECT dp_abmn.id,dp_abmn.dpkey,dp_abmn.ready  from dp_abmn, tdp_abmn where "
    "dp_abmn.taskid=? AND tdp_abmn.taskid=dp_abmn.taskid  and tdp_abmn.dpkey=dp_abmn.dpkey ;";
constexpr const char* kUpdateReady = "UPDATE DP_ABMN SET Ready = ? WHERE ID=?;";
// A data point handed in twice for one measure is linked to it once; the unique pair
// (DPID, MeasureID) must not undo the other marks of the measure.
constexpr const char* kInsertMeasureMark = "INSERT OR IGNORE INTO DP_MEASURE VALUES(NULL,?,?,1);";

// Whether a data point already holds a mark: its Ready value, and its link to the measure.
constexpr const char* kSelectReady = "SELECT COUNT(*) FROM DP_ABMN WHERE ID=? AND Ready=?;";
constexpr const char* kSelectMeasureMark =
    "SELECT COUNT(*) FROM DP_MEASURE WHERE DPID=? AND MeasureID=?;";

// Remote electrodes are stored with this text in their X column.
constexpr const char* kRemoteMarker = "R";

void Pulse(const wxString& text) {
  if (LoadProgress* progress = GetCurrentProgress()) progress->Pulse(text);
}

wxSQLite3Statement& Prepared(Project& project, Project::StatementSlot slot, const char* sql) {
  DbStatement& holder = project.GetStatement(slot);
  if (!holder.prepared) {
    holder.statement = project.GetDatabase().PrepareStatement(sql);
    holder.prepared = true;
  } else {
    holder.statement.Reset();
    holder.statement.ClearBindings();
  }
  return holder.statement;
}

// Metres for the data model: grid × spacing; the base reference is not added.
WorldPoint ToWorld(const GridPoint& grid, const WorldPoint& spacing) {
  if (grid.remote) return WorldPoint(grid.x, grid.y, grid.z, true);
  if (spacing.remote) return spacing;
  return WorldPoint(grid.x * spacing.x, grid.y * spacing.y, grid.z * spacing.z, false);
}

struct Geometry {
  GridPoint a, b, m, n;
  WorldPoint focus;
};

// Resolves A, B, M, N from a fresh start, stores K and the focus point on the item.
Geometry ComputeGeometry(Task& task, DatapointItem& item) {
  Geometry g;
  item.GetElectrodePositions(&task, g.a, g.b, g.m, g.n);
  const GeoPoint spacing = GeoPoint(task.ElectrodeSpacing);
  const GeoPoint a = GeoPoint(g.a), b = GeoPoint(g.b), m = GeoPoint(g.m), n = GeoPoint(g.n);
  item.geometricFactor = GeometricFactor(a, b, m, n, spacing);
  const GeoPoint focus = ComputeFocusPoint(a, b, m, n, spacing);
  g.focus = WorldPoint(focus.x, focus.y, focus.z, focus.remote);
  item.SetFocusPoint(&task, g.focus);
  return g;
}

void FeedDatapoint(Task& task, const DatapointItem& item, const Geometry& g) {
  TaskDataSink* sink = GetTaskDataSink();
  if (sink == nullptr) return;
  const WorldPoint& spacing = task.ElectrodeSpacing;
  sink->AddDatapoint(item.datapointId, ToWorld(g.a, spacing), ToWorld(g.b, spacing),
                     ToWorld(g.m, spacing), ToWorld(g.n, spacing), item.GetFocusPoint(&task),
                     item.status != 0, item.GetMode(), item.GetModeValue());
}

void BindElectrode(wxSQLite3Statement& statement, int firstColumn, const GridPoint& point) {
  if (point.remote)
    statement.Bind(firstColumn, wxString(kRemoteMarker));
  else
    statement.Bind(firstColumn, point.x);
  statement.Bind(firstColumn + 1, point.y);
  statement.Bind(firstColumn + 2, point.z);
}

}  // namespace

void SetTaskDataSink(TaskDataSink* sink) { taskDataSink.store(sink); }
TaskDataSink* GetTaskDataSink() { return taskDataSink.load(); }

int Task::CreateDatapoints(XMLProtocol* protocol) {
  datapointsStored_ = true;
  if (protocol == nullptr) return 0;
  const DatapointKeyMap& map = protocol->Items();
  Pulse("Initialize");
  LockedInstrument(__FILE__, __LINE__);
  Project* project = GetProject();
  if (project == nullptr) return static_cast<int>(map.size());
  size_t notCreated = 0;
  try {
    Database* db = &project->GetDatabase();
    {
      DbTransaction scratch(*db, kModule);
      db->ExecuteUpdate("DROP TABLE IF EXISTS TDP_ABMN;");
      db->ExecuteUpdate(kCreateTempTable);
      scratch.Commit();
    }
    DbTransaction transaction(*db, kModule);
    Pulse(wxString::Format("Creating datapoints %u", static_cast<unsigned>(map.size())));

    // Reset and cleared once per synchronisation: each row binds all of its parameters, so
    // clearing them again per row would only cost time.
    wxSQLite3Statement& insert = Prepared(*project, Project::kStatementTdpAbmnInsert, kInsertTemp);
    for (const auto& entry : map.Items()) {
      DatapointItem& item = *entry;
      const std::string key = item.Key(this);
      item.datapointId = 0;
      item.status = 0;
      // Without its electrodes an item has no positions to store (they would read as the
      // origin, with a focus made up from it) and is never measured: it gets no row.
      if (!item.ElectrodesInSpread(this)) {
        std::fprintf(stderr, "**Electrodes not in spread: %s\n", key.c_str());
        ++notCreated;
        continue;
      }
      const Geometry g = ComputeGeometry(*this, item);
      wxString note;
      for (const ElectrodePair& pair : item.pairs) note += pair.text;
      const int mode = item.GetMode();

      insert.Reset();
      insert.Bind(1, ID);
      insert.Bind(2, key.c_str());  // UTF-8 text, bound as it is
      BindElectrode(insert, 3, g.a);
      BindElectrode(insert, 6, g.b);
      BindElectrode(insert, 9, g.m);
      BindElectrode(insert, 12, g.n);
      insert.Bind(15, g.focus.x);
      insert.Bind(16, g.focus.y);
      insert.Bind(17, g.focus.z);
      if (note.empty())
        insert.BindNull(18);
      else
        insert.Bind(18, note);
      insert.Bind(19, mode);
      if (mode == 0)
        insert.BindNull(20);
      else
        insert.Bind(20, item.GetModeValue());
      insert.ExecuteUpdate();
    }

    Pulse("Insert into project");
    const int added = db->ExecuteUpdate(kMoveNewRows);
    Pulse(wxString::Format("Syncronize with current task (new %d)", added));

    wxSQLite3Statement match = db->PrepareStatement(kMatchRows);
    match.Bind(1, ID);
    wxSQLite3ResultSet rows = match.ExecuteQuery();
    while (rows.NextRow()) {
      // The key's stored UTF-8 bytes, read without a round trip through wxString.
      int keyLength = 0;
      const unsigned char* keyBytes = rows.GetBlob(1, keyLength);
      const std::string key =
          keyBytes ? std::string(reinterpret_cast<const char*>(keyBytes), keyLength) : std::string();
      DatapointItem* item = map.Find(key);
      if (item == nullptr) {
        std::fprintf(stderr, "**Key not found\n");
        continue;
      }
      item->datapointId = rows.GetInt(0);
      const int ready = rows.GetInt(2, 0);
      if (ready != 0) item->status = ready;
      Geometry g;
      item->GetElectrodePositions(this, g.a, g.b, g.m, g.n);
      FeedDatapoint(*this, *item, g);
    }
    rows.Finalize();
    if (TaskDataSink* sink = GetTaskDataSink()) sink->PostDataChanged();
    db->ExecuteUpdate("DROP TABLE IF EXISTS TDP_ABMN;");
    transaction.Commit();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    datapointsStored_ = false;
  }
  return static_cast<int>(map.size() - notCreated);
}

void Task::ComputeDatapointGeometry() {
  LockedInstrument(__FILE__, __LINE__);
  XMLProtocol* protocol = GetProtocol();
  if (protocol == nullptr) return;
  if (protocol->Items().empty()) protocol->ResolveItems(this);
  for (const auto& entry : protocol->Items().Items()) {
    const Geometry g = ComputeGeometry(*this, *entry);
    FeedDatapoint(*this, *entry, g);
  }
}

void WriteDatapointMarks(Project& project, const std::vector<int>& datapointIds, int status,
                         int measureId) {
  wxSQLite3Statement& update =
      Prepared(project, Project::kStatementDpAbmnReadyUpdate, kUpdateReady);
  wxSQLite3Statement& insert =
      Prepared(project, Project::kStatementDpMeasureInsert, kInsertMeasureMark);
  for (int datapointId : datapointIds) {
    update.Reset();
    update.Bind(1, status);
    update.Bind(2, datapointId);
    update.ExecuteUpdate();
    if ((status & kStatusNotMeasured) == 0) {
      insert.Reset();
      insert.Bind(1, datapointId);
      insert.Bind(2, measureId);
      insert.ExecuteUpdate();
    }
  }
}

namespace {

// True when every data point already holds the mark in the database (the measure's results
// stored it with its values): writing it again would change nothing and only cost a commit
// on the measure's road. A failed read answers false, and the marks are written.
bool MarksAlreadyStored(Project& project, const std::vector<int>& datapointIds, int status,
                        int measureId) {
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement ready = db.PrepareStatement(kSelectReady);
    wxSQLite3Statement linked = db.PrepareStatement(kSelectMeasureMark);
    for (int datapointId : datapointIds) {
      ready.Reset();
      ready.Bind(1, datapointId);
      ready.Bind(2, status);
      if (ready.ExecuteScalar() == 0) return false;
      if ((status & kStatusNotMeasured) != 0) continue;
      linked.Reset();
      linked.Bind(1, datapointId);
      linked.Bind(2, measureId);
      if (linked.ExecuteScalar() == 0) return false;
    }
    return true;
  } catch (const wxSQLite3Exception&) {
    return false;
  }
}

}  // namespace

// The marks are stored first and set in memory only once they are: a mark that did not reach
// the database must not count the point as measured, or the next run would pass it by and the
// exports would miss it.
bool Task::MarkDatapointsMeasured(const std::vector<DatapointItem*>& items, int status,
                                  int measureId, wxString& failure) {
  if (items.empty()) return true;
  LockedInstrument(__FILE__, __LINE__);
  Project* project = GetProject();
  if (project == nullptr) {
    failure = "no project";
    return false;
  }
  std::vector<int> ids;
  for (const DatapointItem* item : items) ids.push_back(item->datapointId);
  try {
    if (!MarksAlreadyStored(*project, ids, status, measureId)) {
      DbTransaction transaction(project->GetDatabase(), kModule);
      WriteDatapointMarks(*project, ids, status, measureId);
      transaction.Commit();
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    failure = DescribeDbFailure(e);
    return false;
  }
  for (DatapointItem* item : items) item->MarkStatus(this, status);
  if (TaskDataSink* sink = GetTaskDataSink()) {
    for (DatapointItem* item : items) sink->SetDatapointReady(item->datapointId, measureId, status);
    sink->RefreshCurrentDataset();
  }
  return true;
}
