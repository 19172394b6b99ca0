// Datasets: their rows, their items and the exclusion of their measured values. The
// operations use the project's connection without a transaction of their own; a failure
// is printed and leaves what was written so far.
#include "store/dataset.h"

#include "core/database.h"
#include "store/log.h"
#include "store/project.h"

namespace {

constexpr int kSourceUser = 4;  // EventSources id of the operator

void PrintDbError(const wxSQLite3Exception& e, int line) { PrintDbException(e, "dataset", line); }
void PrintOtherError(int line) { PrintCaughtException("dataset", line); }

int ExecuteUpdate(Database& db, const char* sql, int first, int second) {
  wxSQLite3Statement st = db.PrepareStatement(sql);
  st.Bind(1, first);
  st.Bind(2, second);
  return st.ExecuteUpdate();
}

}  // namespace

bool GetDatasetName(DatasetRecord& record, Project& project, int id) {
  record.Id = id;
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement st = db.PrepareStatement("SELECT Name FROM Datasets WHERE ID=?;");
    st.Bind(1, id);
    wxSQLite3ResultSet rs = st.ExecuteQuery();
    if (!rs.NextRow()) return false;
    record.Name = rs.GetString(0);
    return true;
  } catch (const wxSQLite3Exception& e) {
    PrintDbError(e, __LINE__);
  } catch (...) {
    PrintOtherError(__LINE__);
  }
  return false;
}

bool CreateDataset(DatasetRecord& record, Project& project) {
  try {
    Database& db = project.GetDatabase();
    // Bound as UTF-8, the text encoding of the database, so any name survives.
    wxSQLite3Statement st =
        db.PrepareStatement("INSERT INTO Datasets (Name,ExcludeSet) VALUES(?,1);");
    st.Bind(1, record.Name);
    if (st.ExecuteUpdate() == 1) record.Id = static_cast<int>(db.GetLastRowId().GetValue());
  } catch (const wxSQLite3Exception& e) {
    PrintDbError(e, __LINE__);
  } catch (...) {
    PrintOtherError(__LINE__);
  }
  return record.IsValid();
}

bool RenameDataset(DatasetRecord& record, Project& project, const wxString& newName) {
  record.Name = newName;
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement st = db.PrepareStatement("UPDATE Datasets SET Name=? WHERE id=?;");
    st.Bind(1, record.Name);
    st.Bind(2, record.Id);
    return st.ExecuteUpdate() == 1;
  } catch (const wxSQLite3Exception& e) {
    PrintDbError(e, __LINE__);
  } catch (...) {
    PrintOtherError(__LINE__);
  }
  return false;
}

int CreateDatasetFromMeasures(DatasetRecord& record, Project& project, int taskId,
                              int afterMeasureId) {
  if (!CreateDataset(record, project)) return 0;
  int items = 0;
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement insert = db.PrepareStatement(
        "INSERT INTO DatasetItems (DataSetsId,MeasureID, DPID) SELECT DISTINCT  ?,  Measures.ID,"
        "  DPV.DPID FROM   Measures,  DPV,  DP_ABMN WHERE  DPV.DPID = DP_ABMN.ID AND"
        "   DPV.MeasureID = Measures.ID AND   DP_ABMN.TaskID = ? AND   Measures.ID > ?;");
    insert.Bind(1, record.Id);
    insert.Bind(2, taskId);
    insert.Bind(3, afterMeasureId);
    items = insert.ExecuteUpdate();

    wxSQLite3Statement span = db.PrepareStatement(
        "SELECT Min(measureid),max(measureid),count(dpid)  from DatasetItems "
        "WHERE DataSetsId=?;");
    span.Bind(1, record.Id);
    wxSQLite3ResultSet rs = span.ExecuteQuery();
    if (rs.NextRow()) {
      // An empty dataset reads NULL minimum and maximum: they count as 0.
      const wxString name = wxString::Format("Measurement M%d,...,M%d n=%d", rs.GetInt(0, 0),
                                             rs.GetInt(1, 0), rs.GetInt(2, 0));
      rs.Finalize();
      RenameDataset(record, project, name);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbError(e, __LINE__);
  } catch (...) {
    PrintOtherError(__LINE__);
  }
  return items;
}

bool SetDatasetReady(DatasetRecord& record, Project& project, bool ready) {
  const int flag = ready ? 1 : 0;
  bool lastChanged = false;  // whether the last update that completed matched rows
  try {
    Database& db = project.GetDatabase();
    const int points = ExecuteUpdate(
        db,
        "UPDATE DP_ABMN SET Ready=?  where exists  (SELECT  MeasureID FROM DatasetItems where"
        "  DatasetItems.DPID=DP_ABMN.ID AND DatasetItems.DataSetsId=?)",
        flag, record.Id);
    lastChanged = points > 0;
    if (points > 0) {
      // Counted by matched rows: deleting twice logs twice.
      LogEventClass eventClass;
      eventClass.EventClass = kLogEventClassDataset;
      eventClass.EventClassId = wxString::Format("%d", record.Id);
      LogText(kSourceUser, wxString(), (ready ? "Undeleted '" : "Deleted '") + record.Name + "'",
              eventClass);
    }
    const int pairs = ExecuteUpdate(
        db,
        "UPDATE DP_MEASURE SET Ready=?  where exists  (SELECT  MeasureID FROM DatasetItems where"
        "  DatasetItems.DataSetsId=? AND  DatasetItems.DPID=DP_MEASURE.DPID AND"
        "  DatasetItems.MeasureID=DP_MEASURE.MeasureID)",
        flag, record.Id);
    lastChanged = pairs > 0;
  } catch (const wxSQLite3Exception& e) {
    PrintDbError(e, __LINE__);
  } catch (...) {
    PrintOtherError(__LINE__);
  }
  return lastChanged;
}

bool MarkDatasetDeleted(DatasetRecord& record, Project& project) {
  return SetDatasetReady(record, project, false);
}

bool MarkDatasetUndeleted(DatasetRecord& record, Project& project) {
  return SetDatasetReady(record, project, true);
}

const char* ToCString(const wxString& text) {
  // The string caches the text converted to the locale's character set, so the pointer
  // lives as long as the string is unchanged; a failed conversion reads as "".
  return text.c_str().AsChar();
}
