// Datasets: their rows, their items and the exclusion of their measured values. The
// operations use the caller's connection without a transaction of their own; a failure
// is printed and leaves what was written so far.
#include "store/dataset.h"

#include "core/database.h"

namespace {

constexpr int kSourceUser = 4;         // EventSources id of the operator
constexpr int kEventClassDataset = 2;  // event-log class of dataset events

void PrintDbError(const wxSQLite3Exception& e, int line) { PrintDbException(e, "dataset", line); }
void PrintOtherError(int line) { PrintCaughtException("dataset", line); }

int ExecuteUpdate(wxSQLite3Database& db, const char* sql, int first, int second) {
  wxSQLite3Statement st = db.PrepareStatement(sql);
  st.Bind(1, first);
  st.Bind(2, second);
  return st.ExecuteUpdate();
}

}  // namespace

bool GetDatasetName(DatasetRecord& record, wxSQLite3Database& db, int id) {
  record.Id = id;
  try {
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

bool CreateDataset(DatasetRecord& record, wxSQLite3Database& db) {
  try {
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

bool RenameDataset(DatasetRecord& record, wxSQLite3Database& db, const wxString& newName) {
  record.Name = newName;
  try {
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

int CreateDatasetFromMeasures(DatasetRecord& record, wxSQLite3Database& db, int taskId,
                              int afterMeasureId) {
  if (!CreateDataset(record, db)) return 0;
  int items = 0;
  try {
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
      RenameDataset(record, db, name);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbError(e, __LINE__);
  } catch (...) {
    PrintOtherError(__LINE__);
  }
  return items;
}

bool SetDatasetReady(DatasetRecord& record, wxSQLite3Database& db, bool ready,
                     const DatasetEventSink& log) {
  const int flag = ready ? 1 : 0;
  bool lastChanged = false;  // whether the last update that completed matched rows
  try {
    const int points = ExecuteUpdate(
        db,
        "UPDATE DP_ABMN SET Ready=?  where exists  (SELECT  MeasureID FROM DatasetItems where"
        "  DatasetItems.DPID=DP_ABMN.ID AND DatasetItems.DataSetsId=?)",
        flag, record.Id);
    lastChanged = points > 0;
    if (points > 0 && log) {
      // Counted by matched rows: deleting twice logs twice.
      log(DatasetLogEvent{kSourceUser, wxString(),
                          (ready ? "Undeleted '" : "Deleted '") + record.Name + "'",
                          kEventClassDataset, wxString::Format("%d", record.Id)});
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

bool MarkDatasetDeleted(DatasetRecord& record, wxSQLite3Database& db, const DatasetEventSink& log) {
  return SetDatasetReady(record, db, false, log);
}

bool MarkDatasetUndeleted(DatasetRecord& record, wxSQLite3Database& db,
                          const DatasetEventSink& log) {
  return SetDatasetReady(record, db, true, log);
}

const char* ToCString(const wxString& text) {
  // The string caches the text converted to the locale's character set, so the pointer
  // lives as long as the string is unchanged; a failed conversion reads as "".
  return text.c_str().AsChar();
}
