// Positions rows of the active task. Every value reaches SQL as a bound parameter; database
// errors are printed and answered with the documented failure value.
#include "store/position.h"

#include <wx/wxsqlite3.h>

#include <cmath>
#include <limits>

#include "store/datapoints.h"
#include "store/project.h"

namespace {

constexpr const char* kModule = "position";

constexpr const char* kSelectColumns =
    "SELECT Id,PositionType,PosX,PosY,PosZ,IsRemote FROM Positions";

// The column indexes must follow the order of kSelectColumns; any nonzero IsRemote value reads as
// remote.
PositionRecord ReadRecord(wxSQLite3ResultSet& rows) {
  PositionRecord record;
  record.id = rows.GetInt(0);
  record.positionType = rows.GetInt(1);
  record.position =
      WorldPoint(rows.GetDouble(2), rows.GetDouble(3), rows.GetDouble(4), rows.GetInt(5) != 0);
  return record;
}

// Each row is handed to visit in the order the query returns it. A database error is printed, and
// rows already visited stay delivered, so callers cannot tell an error from an empty result.
template <typename Visit>
void ForEachOfType(Project& project, int taskId, int positionType, Visit visit) {
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement statement =
        db.PrepareStatement(wxString(kSelectColumns) + " WHERE TaskID=? and positiontype=?");
    statement.Bind(1, taskId);
    statement.Bind(2, positionType);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    while (rows.NextRow()) visit(ReadRecord(rows));
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
}

}  // namespace

// Resetting the id to -1 makes the next StoreCurrent insert a new row, even when the point equals
// the stored one.
void TaskPositions::SetCurrent(const WorldPoint& point) {
  current_.id = -1;
  current_.positionType = kPositionTypeCurrent;
  current_.position = point;
}

// A second call returns the stored id without inserting again. After a failed insert the id stays
// -1, so the next call retries. The data sink hears only of a successful new insert.
int TaskPositions::StoreCurrent(Project& project) {
  if (current_.id != -1) return current_.id;
  current_.id = Insert(project, current_.position, kPositionTypeCurrent);
  if (current_.id != -1) {
    if (TaskDataSink* sink = GetTaskDataSink()) sink->AddPosition(current_.id, current_);
  }
  return current_.id;
}

// When GetLastId answers -1 (database error), the lookup is skipped. Its "none" answer of 0 still
// goes through LoadById, and a miss there also resets current_ to the default record.
bool TaskPositions::LoadCurrent(Project& project) {
  const int id = GetLastId(project, project.GetActiveTaskId(), kPositionTypeCurrent);
  PositionRecord record;
  if (id != -1 && LoadById(project, id, record)) {
    current_ = record;
    return true;
  }
  current_ = PositionRecord();
  return false;
}

// The tolerance check applies only once the depth has a row id. Example: with 2.0 stored,
// SetDepth(2.0000001) differs by 1e-7, which is below 2^-22 (about 2.4e-7), so it returns false
// and changes nothing. x, y and remote are reset, and the id is kept so StoreDepth updates in
// place.
bool TaskPositions::SetDepth(double z) {
  if (depth_.id != -1 && std::fabs(z - depth_.position.z) < kDepthTolerance) return false;
  depth_.position = WorldPoint(0, 0, z, false);
  depth_.positionType = kPositionTypeDepth;
  depthSet_ = true;
  return true;
}

bool TaskPositions::GetDepth(double& z) const {
  if (!depthSet_) {
    z = 0;
    return false;
  }
  // SetDepth always clears remote, so infinity can only come from a loaded row.
  z = depth_.position.remote ? std::numeric_limits<double>::infinity() : depth_.position.z;
  return true;
}

// A failed insert leaves the id at -1, so the next call tries to insert again; the result of
// Update is ignored.
void TaskPositions::StoreDepth(Project& project) {
  if (depth_.id == -1)
    depth_.id = Insert(project, depth_.position, kPositionTypeDepth);
  else
    Update(project, depth_.position, depth_.id);
}

void TaskPositions::LoadDepth(Project& project) {
  std::vector<PositionRecord> rows;
  ListOfType(project, project.GetActiveTaskId(), kPositionTypeDepth, rows);
  // With no rows, the earlier depth and depthSet_ stay as they were.
  if (rows.empty()) return;
  depth_ = rows.front();
  depthSet_ = true;
}

// On a miss or a database error, out is left untouched.
bool TaskPositions::LoadById(Project& project, int id, PositionRecord& out) {
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement statement = db.PrepareStatement(wxString(kSelectColumns) + " WHERE ID=?");
    statement.Bind(1, id);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    if (!rows.NextRow()) return false;
    out = ReadRecord(rows);
    return true;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return false;
  }
}

int TaskPositions::GetLastId(Project& project, int taskId, int positionType) {
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement statement =
        db.PrepareStatement("SELECT max(Id) FROM Positions WHERE TaskID=? and positiontype=?");
    statement.Bind(1, taskId);
    statement.Bind(2, positionType);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    // MAX over no rows is NULL, which reads as 0: "no such row".
    return rows.NextRow() ? rows.GetInt(0, 0) : 0;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

void TaskPositions::ListOfType(Project& project, int taskId, int positionType,
                               std::vector<PositionRecord>& out) {
  ForEachOfType(project, taskId, positionType,
                [&](const PositionRecord& record) { out.push_back(record); });
}

void GetPositionTypeRows(Project& project, int taskId, int positionType,
                         std::map<int, PositionRecord>& rows) {
  // emplace does not overwrite, so an id already in the map keeps its earlier record.
  ForEachOfType(project, taskId, positionType,
                [&](const PositionRecord& record) { rows.emplace(record.id, record); });
}

// The row is tied to whatever task is active at the moment of insert; MeasureID and MeasurePhase
// are fixed at -1 and MeasureTime at 0. The new id is read from the same connection right after
// the insert.
int TaskPositions::Insert(Project& project, const WorldPoint& point, int positionType) {
  try {
    Database& db = project.GetDatabase();
    const int taskId = project.GetActiveTaskId();
    wxSQLite3Statement statement = db.PrepareStatement(
        "INSERT INTO Positions (TaskID,MeasureID,MeasurePhase,MeasureTime,PositionType,PosX,PosY,"
        "PosZ,IsRemote) VALUES (?,-1,-1,0.0,?,?,?,?,?);");
    statement.Bind(1, taskId);
    statement.Bind(2, positionType);
    statement.Bind(3, point.x);
    statement.Bind(4, point.y);
    statement.Bind(5, point.z);
    statement.Bind(6, point.remote ? 1 : 0);
    statement.ExecuteUpdate();
    return static_cast<int>(db.GetLastRowId().GetValue());
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}

// False covers both an id that matches no row and a database error.
bool TaskPositions::Update(Project& project, const WorldPoint& point, int id) {
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement statement =
        db.PrepareStatement("UPDATE Positions SET PosX=?, PosY=?, PosZ=?, IsRemote=? WHERE id=?;");
    statement.Bind(1, point.x);
    statement.Bind(2, point.y);
    statement.Bind(3, point.z);
    statement.Bind(4, point.remote ? 1 : 0);
    statement.Bind(5, id);
    return statement.ExecuteUpdate() > 0;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return false;
  }
}
