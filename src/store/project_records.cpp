// The project's records of what is measured and when: tasks with the one active task,
// stations, sessions and measures. Every value reaches SQL as a bound parameter, texts from
// files and devices included. Writers run in their own transaction, except AddMeasure, which
// joins a transaction already open on the connection.
#include <wx/wxsqlite3.h>

#include <cstdio>
#include <optional>

#include "core/instrument_identity.h"
#include "core/locks.h"
#include "core/message.h"
#include "core/settings.h"
#include "core/status_value.h"
#include "core/translation.h"
#include "store/datapoints.h"
#include "store/gps_info.h"
#include "store/instrument_peers.h"
#include "store/project.h"
#include "store/task.h"

namespace {

// Stores and reads the project's tasks, sessions, stations and measures through the project
// database, with each writer wrapped in a DbTransaction guard that rolls back unless Commit is
// reached. Creating or activating a task clears Active on every other row in the same transaction.
// The active id is mirrored in a cache that is reset to -1 before a task insert and set again only
// after commit, and each change is then announced to the instrument peer and broadcast. Session
// ids are cached per task in lastSessionIds_, and AddMeasure takes the active task's last session
// for every new measure. Database exceptions are printed and turned into -1, false, 0 or an empty
// result.
constexpr const char* kModule = "project";
constexpr const char* kTaskSettingsTable = "TaskSettings";
constexpr int kTaskScopeKey2 = -1;

// The instrument peer is told first, and only when it has registered a selectTask callback; every
// other listener hears through the broadcast. Both callers reach this only after their transaction
// has committed.
void AnnounceTask(int taskId) {
  const InstrumentPeers& peers = GetInstrumentPeers();
  if (peers.selectTask) peers.selectTask(taskId);
  Message(MSG_TASK_CHANGED, taskId, 0).Broadcast();
}

// The first free name: "<name>_<i>" for i = 1, 2, ... (the bare name is never used), or the
// translated "Task <i>" for an empty name.
wxString UniqueTaskName(Database& db, const wxString& name) {
  // One prepared statement serves every candidate, and Reset before each Bind lets it run again.
  // For the name "Line" in a table already holding "Line_1" and "Line_2", the loop queries three
  // times and returns "Line_3".
  wxSQLite3Statement count = db.PrepareStatement("SELECT COUNT(*) FROM Tasks WHERE Name=?");
  for (int i = 1;; ++i) {
    // For an empty name the number is formatted with a leading space and passed as the
    // "unique_number" argument of the translated default text.
    const wxString candidate =
        name.empty()
            ? TranslateFormat(kDefaultTaskNameTextId, "unique_number", wxString::Format(" %d", i))
            : wxString::Format("%s_%d", name, i);
    count.Reset();
    count.Bind(1, candidate);
    if (count.ExecuteScalar() == 0) return candidate;
  }
}

int InsertTask(Database& db, const wxString& name, bool active, const WorldPoint& spacing,
               int arrayCode) {
  // PosX, PosY, PosZ and Time are not bound, so the row takes the column defaults, or NULL for the
  // positions.
  wxSQLite3Statement insert = db.PrepareStatement(
      "INSERT INTO Tasks (Name,Active,SpacingX,SpacingY,SpacingZ,ArrayCode) VALUES(?,?,?,?,?,?);");
  insert.Bind(1, name);
  insert.Bind(2, active ? 1 : 0);
  insert.Bind(3, spacing.x);
  insert.Bind(4, spacing.y);
  insert.Bind(5, spacing.z);
  insert.Bind(6, arrayCode);
  insert.ExecuteUpdate();
  // The id is the connection's last inserted row id narrowed to int, so it must be read before any
  // other insert runs on this connection.
  return static_cast<int>(db.GetLastRowId().GetValue());
}

void DeactivateOthers(Database& db, int taskId) {
  // Every row except taskId loses Active. Callers run this inside their own transaction, so the
  // deactivation commits or rolls back together with the insert or activation.
  wxSQLite3Statement update = db.PrepareStatement("UPDATE Tasks SET Active=0 WHERE ID<>?;");
  update.Bind(1, taskId);
  update.ExecuteUpdate();
}

// A status value that cannot be read is stored as 0 instead of failing the measure insert.
double StatusValueOrZero(int id) {
  StatusValue value;
  return GetStatusValues()->Get(id, &value) ? value.value : 0.0;
}

}  // namespace

int Project::CreateTask(Task& task, bool makeActive) {
  try {
    Database* db = &GetDatabase();
    int newId = -1;
    {
      // The row, its settings (spread and protocol files among them) and the activation
      // are one transaction: a task is never stored without its files. Immediate, so a
      // writer on another connection is waited for once, up front.
      DbTransaction transaction(*db, kModule, WXSQLITE_TRANSACTION_IMMEDIATE);
      const wxString name = UniqueTaskName(*db, task.Name);
      // The cache is cleared before the write so it does not answer with an id while this
      // transaction is open or after a rollback. It stays -1 when makeActive is false.
      SetActiveTaskIdCache(-1);
      newId = InsertTask(*db, name, makeActive, task.GetSpacing(), task.ArrayCode);
      // The settings are scoped to the new row's id, so they can only be built once the insert has
      // produced it.
      SettingsTable settings(db, kTaskSettingsTable, newId, kTaskScopeKey2);
      task.ID = newId;
      task.StoreSettings(settings);
      // The task's settings always hold keys to write, so a save that stores none failed.
      if (settings.Save(true) == 0) {
        // Resetting the id keeps the caller's Task from naming a row that the guard is about to
        // roll back.
        task.ID = -1;
        return -1;  // the guard rolls the row back
      }
      // Deactivation runs after the insert, so the new id is known and is the one row kept active.
      if (makeActive) DeactivateOthers(*db, newId);
      transaction.Commit();
    }
    if (makeActive) SetActiveTaskIdCache(newId);
    // The defaults for the next new task live in the system database: they follow once the
    // task is stored.
    task.SaveDefaultSettings();
    AnnounceTask(newId);
    return newId;
  } catch (const wxSQLite3Exception& e) {
    // The guard has rolled back while unwinding, so the id is reset just as in the failed-save
    // path.
    task.ID = -1;
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

// Unlike the Task overload, this stores no settings, opens the transaction in the default mode and
// leaves the cache alone when the task is not active.
int Project::CreateTask(const wxString& name, bool active, const WorldPoint& spacing,
                        int arrayCode) {
  try {
    Database* db = &GetDatabase();
    DbTransaction transaction(*db, kModule);
    const int newId = InsertTask(*db, UniqueTaskName(*db, name), active, spacing, arrayCode);
    if (active) {
      DeactivateOthers(*db, newId);
      SetActiveTaskIdCache(newId);
    }
    transaction.Commit();
    AnnounceTask(newId);
    return newId;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

int CreateNewTask(Project& project, const wxString& name, const wxString& spreadFile,
                  const wxString& protocolFile, bool makeActive, const WorldPoint& spacing,
                  int arrayCode, const WorldPoint& baseReference) {
  // The -1 id marks the task as not stored yet. The defaults are loaded first, so every field not
  // passed here keeps its default value.
  Task task(&project, -1);
  LoadDefaultTaskSettings(task);
  task.SpreadFile = spreadFile;
  task.ProtocolFile = protocolFile;
  task.Name = name;
  task.ArrayCode = arrayCode;
  task.SetSpacing(spacing);
  task.BaseReference = baseReference;
  return project.CreateTask(task, makeActive);
}

int Project::StartSession(int taskId) {
  wxString transmitterProduct;
  wxString transmitterSoftware;
  {
    // The transmitter texts are read under POLocker, whose scope ends before the transaction
    // opens. Without a registered callback both texts stay empty and are stored as empty strings.
    POLocker lock(__FILE__, __LINE__);
    const InstrumentPeers& peers = GetInstrumentPeers();
    if (peers.transmitterTexts) peers.transmitterTexts(&transmitterProduct, &transmitterSoftware);
  }
  try {
    Database* db = &GetDatabase();
    DbTransaction transaction(*db, kModule);
    wxSQLite3Statement insert = db->PrepareStatement(
        "INSERT INTO Sessions (TaskID, InstrumentSerial,InstrumentSoftware, "
        "TransmitterSerial,TransmitterSoftware) VALUES(?,?,?,?,?);");
    insert.Bind(1, taskId);
    insert.Bind(2, GetSerialNumber());
    insert.Bind(3, GetVersionText(0));
    insert.Bind(4, transmitterProduct);
    insert.Bind(5, transmitterSoftware);
    insert.ExecuteUpdate();
    const int sessionId = static_cast<int>(db->GetLastRowId().GetValue());
    transaction.Commit();
    // The per-task cache is updated only after the commit succeeds, so GetLastSessionId is never
    // handed a rolled-back id.
    lastSessionIds_[taskId] = sessionId;
    return sessionId;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

int Project::GetLastSessionId(int taskId) {
  auto cached = lastSessionIds_.find(taskId);
  // A cached id of 0 or below is treated as absent and read again from the database.
  if (cached != lastSessionIds_.end() && cached->second > 0) return cached->second;
  try {
    Database& db = GetDatabase();
    wxSQLite3Statement count = db.PrepareStatement("SELECT COUNT(*) FROM Sessions WHERE TaskID=?;");
    count.Bind(1, taskId);
    // The COUNT check returns -1 for a task without sessions before MAX(ID) is asked, since MAX
    // over no rows is NULL.
    if (count.ExecuteScalar() <= 0) return -1;
    wxSQLite3Statement max = db.PrepareStatement("SELECT MAX(ID) FROM Sessions WHERE TaskID=?;");
    max.Bind(1, taskId);
    const int id = max.ExecuteScalar();
    // Once cached, this id is returned without a query, so a session added to the table other than
    // through StartSession is not seen here.
    lastSessionIds_[taskId] = id;
    return id;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

int Project::GetSessionOfMeasure(int measureId) {
  try {
    wxSQLite3Statement select =
        GetDatabase().PrepareStatement("SELECT SessionID FROM Measures WHERE ID=?;");
    select.Bind(1, measureId);
    return select.ExecuteScalar();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

int Project::GetTasks(std::vector<std::unique_ptr<Task>>& tasks, bool statistics) {
  // The list is rebuilt from scratch. On a database error the tasks read before the failure stay
  // in the vector, and their number is returned.
  tasks.clear();
  try {
    wxSQLite3ResultSet rows = GetDatabase().ExecuteQuery(
        "SELECT ID,Name,datetime(Time,'localtime'),Active,PosX,PosY,PosZ,SpacingX,SpacingY,"
        "SpacingZ,ArrayCode FROM Tasks;");
    while (rows.NextRow()) {
      auto task = std::make_unique<Task>(this, -1);
      task->ID = rows.GetInt(0);
      task->Name = rows.GetAsString(1);
      // SQL converts Time to local time and datetime() returns "YYYY-MM-DD HH:MM:SS", hence the
      // space given as the date–time separator.
      task->Time.ParseISOCombined(rows.GetAsString(2), ' ');
      task->Active = rows.GetInt(3) != 0;
      // NULL positions and spacings read as 0, and a NULL ArrayCode reads as -1, through the
      // default arguments.
      task->BaseReference =
          WorldPoint(rows.GetDouble(4, 0), rows.GetDouble(5, 0), rows.GetDouble(6, 0));
      task->SetSpacing(
          WorldPoint(rows.GetDouble(7, 0), rows.GetDouble(8, 0), rows.GetDouble(9, 0)));
      task->ArrayCode = rows.GetInt(10, -1);
      if (statistics) task->GetStatistics();
      tasks.push_back(std::move(task));
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
  return static_cast<int>(tasks.size());
}

bool Project::DeleteTask(const Task& task) {
  try {
    Database* db = &GetDatabase();
    DbTransaction transaction(*db, kModule);
    wxSQLite3Statement remove = db->PrepareStatement("DELETE FROM Tasks WHERE ID=?;");
    remove.Bind(1, task.ID);
    const int deleted = remove.ExecuteUpdate();
    transaction.Commit();
    // The count is only adjusted while it holds a positive value, so a negative one keeps meaning
    // that no count has been read yet.
    if (taskCount_ > 0) taskCount_ -= deleted;
    // A deleted task must not stay the active one the cache answers with.
    if (deleted > 0 && GetActiveTaskIdCache() == task.ID) SetActiveTaskIdCache(-1);
    return deleted > 0;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return false;
  }
}

namespace {

// Activates the task row; false (rolled back, nothing else changed) for an unknown id.
bool Activate(Database& db, int taskId, Task* record) {
  // The target row is updated first, so an unknown id returns before any other row has lost
  // Active.
  DbTransaction transaction(db, kModule);
  wxSQLite3Statement activate = db.PrepareStatement("UPDATE Tasks SET Active=1 WHERE ID=?;");
  activate.Bind(1, taskId);
  if (activate.ExecuteUpdate() == 0) return false;  // rolled back by the guard
  if (record != nullptr) record->Active = true;
  DeactivateOthers(db, taskId);
  transaction.Commit();
  // The cache and the announcement follow the commit, so neither reports an activation that was
  // rolled back.
  SetActiveTaskIdCache(taskId);
  AnnounceTask(taskId);
  return true;
}

}  // namespace

bool Project::SetActiveTask(int taskId) {
  try {
    return Activate(GetDatabase(), taskId, nullptr);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return false;
  }
}

bool Project::SetActiveTaskOf(Task& task) {
  try {
    return Activate(GetDatabase(), task.ID, &task);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return false;
  }
}

wxString Project::GetActiveTaskName() {
  const int id = GetActiveTaskId();
  // -1 means no active task, and an empty name is returned without a query.
  if (id == -1) return wxString();
  try {
    wxSQLite3Statement select =
        GetDatabase().PrepareStatement("SELECT Name FROM Tasks WHERE ID=?;");
    select.Bind(1, id);
    wxSQLite3ResultSet rows = select.ExecuteQuery();
    return rows.NextRow() ? rows.GetAsString(0) : wxString();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return wxString();
  }
}

int Project::CountTasks() {
  // The cached count is used only while IsActive() is false and a count has been read. Otherwise
  // every call counts again and refreshes the cache.
  if (!IsActive() && taskCount_ >= 0) return taskCount_;
  try {
    taskCount_ = GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Tasks;");
    return taskCount_;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return 0;
  }
}

int Project::AddStation(int taskId, int spreadPositionId, const GridPoint& station) {
  try {
    Database* db = &GetDatabase();
    DbTransaction transaction(*db, kModule);
    wxSQLite3Statement insert = db->PrepareStatement(
        "INSERT INTO Stations (TaskID,SpreadPositionID,PosX,PosY,PosZ) VALUES (?,?,?,?,?)");
    insert.Bind(1, taskId);
    insert.Bind(2, spreadPositionId);
    insert.Bind(3, station.x);
    insert.Bind(4, station.y);
    insert.Bind(5, station.z);
    insert.ExecuteUpdate();
    const int stationId = static_cast<int>(db->GetLastRowId().GetValue());
    transaction.Commit();
    const InstrumentPeers& peers = GetInstrumentPeers();
    // The new station becomes the peer's current station only after the insert has committed.
    if (peers.setCurrentStation) peers.setCurrentStation(stationId);
    return stationId;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

int Project::AddMeasure(int stationId, Task& task) {
  NmeaInfo fix;
  GetGpsInfo(&fix);
  double latitude = 0;
  double longitude = 0;
  int fixKind = 0;
  // fixKind is stored in PosQuality next to the latitude and longitude taken from the last GPS
  // info.
  NmeaInfoLatLon(fix, &latitude, &longitude, &fixKind);

  const int positionId = task.GetPositions()->StoreCurrent(*this);
  try {
    Database* db = &GetDatabase();
    // A measure stored inside the caller's transaction joins it.
    std::optional<DbTransaction> transaction;
    // GetAutoCommit is true only when no transaction is open on the connection. Only then is a
    // guard created, and only that guard is committed below.
    if (db->GetAutoCommit()) transaction.emplace(*db, kModule);
    const double internalVolt = StatusValueOrZero(STATUS_INTERNAL_BATTERY);
    const double externalVolt = StatusValueOrZero(STATUS_EXTERNAL_POWER);
    const double temperature = StatusValueOrZero(STATUS_TEMPERATURE);
    const int light = static_cast<int>(StatusValueOrZero(STATUS_LIGHT));

    // The insert is prepared once in its GetStatement slot and kept. Later calls reset it and
    // clear the old bindings before all ten values are bound again.
    DbStatement& holder = GetStatement(kStatementMeasuresInsert);
    if (!holder.prepared) {
      holder.statement = db->PrepareStatement(
          "INSERT INTO Measures (PosLatitude,PosLongitude,PosQuality,IntPowerVolt,ExtPowerVolt,"
          "Temp,Light,SessionID, StationID, PositionID) VALUES(?,?,?,?,?,?,?,?,?,?);");
      holder.prepared = true;
    } else {
      holder.statement.Reset();
      holder.statement.ClearBindings();
    }
    wxSQLite3Statement& insert = holder.statement;
    insert.Bind(1, latitude);
    insert.Bind(2, longitude);
    insert.Bind(3, fixKind);
    insert.Bind(4, internalVolt);
    insert.Bind(5, externalVolt);
    insert.Bind(6, temperature);
    insert.Bind(7, light);
    // The session belongs to the active task, not to the task argument. When that task has no
    // session, -1 is stored.
    insert.Bind(8, GetLastSessionId(GetActiveTaskId()));
    insert.Bind(9, stationId);
    insert.Bind(10, positionId);
    insert.ExecuteUpdate();
    const int measureId = static_cast<int>(db->GetLastRowId().GetValue());
    if (transaction) transaction->Commit();
    // The sink hears of the measure after this method's own commit. When the measure joined the
    // caller's transaction, that transaction is still open at this point.
    if (TaskDataSink* sink = GetTaskDataSink()) sink->AddMeasure(measureId, positionId);
    return measureId;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}
