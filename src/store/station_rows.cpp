// The id is taken only with its row: otherwise a second call with the same id would answer
// true for a station that was never read.
#include "store/station_rows.h"

#include <wx/wxsqlite3.h>

#include "core/database.h"
#include "layout/electrode.h"
#include "store/project.h"

namespace {
constexpr const char* kModule = "electrode";
}  // namespace

bool LoadStation(Station& station, wxSQLite3Database& db, int stationId) {
  if (stationId == station.GetId()) return true;
  if (stationId == -1) {
    station.SetId(-1);
    return false;
  }
  try {
    wxSQLite3Statement stmt = db.PrepareStatement(
        "SELECT   ID,  PosX,  PosY,  PosZ,  SpreadPositionID  FROM Stations WHERE ID = ? ;");
    stmt.Bind(1, stationId);
    wxSQLite3ResultSet rows = stmt.ExecuteQuery();
    bool read = false;
    while (rows.NextRow()) {
      station.SetPosition(
          GridPoint(rows.GetDouble(1), rows.GetDouble(2), rows.GetDouble(3), false));
      station.SetSpreadPositionId(rows.GetInt(4));
      read = true;
    }
    if (read) station.SetId(stationId);
    return read;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
  return false;
}

bool LoadStation(Station& station, Project& project, int stationId) {
  // The answers that need no query come first, so they need no open connection either.
  if (stationId == station.GetId()) return true;
  if (stationId == -1) {
    station.SetId(-1);
    return false;
  }
  try {
    return LoadStation(station, project.GetDatabase(), stationId);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
  return false;
}
