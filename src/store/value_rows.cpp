// Measured value rows. Values reach the database only through bound parameters.
#include "store/value_rows.h"

#include "store/project.h"

namespace {

// Both inserts list the columns in this order; DPID is bound twelfth, after N.
const char* const kInsertDpv =
    "INSERT INTO DPV "
    "(TaskID,MeasureID,Channel,SeqNum,DatatypeID,DataValue,DataSDev,ADValue,ADRange,Status,N,"
    "DPID,MCycles,DataSDevType)  VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
// Fills DPV_RECALC with the same fourteen columns in the same order as the DPV insert, so one
// binding sequence serves both tables.
const char* const kInsertDpvRecalc =
    "INSERT INTO DPV_RECALC "
    "(TaskID,MeasureID,Channel,SeqNum,DatatypeID,DataValue,DataSDev,ADValue,ADRange,Status,N,"
    "DPID,MCycles,DataSDevType)  VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

// Channel, sequence, converter value and range, value, data type and deviation: the columns
// both listings select in this order, from `first` on.
ListedValue ReadListedColumns(wxSQLite3ResultSet& rows, int first) {
  // Fills only the shared columns; measureId and status keep their defaults unless the caller sets
  // them from its own extra columns.
  ListedValue v;
  v.channel = rows.GetInt(first);
  v.seqNum = rows.GetInt(first + 1);
  v.adValue = rows.GetDouble(first + 2);
  v.adRange = rows.GetInt(first + 3);
  v.value = rows.GetDouble(first + 4);
  v.datatypeId = static_cast<unsigned>(rows.GetInt(first + 5));
  v.sdev = rows.GetDouble(first + 6);
  return v;
}

}  // namespace

int InsertValueRow(ValueRow& row, wxSQLite3Database& db, DbStatement& slot, bool recalc,
                   wxString* failure) {
  try {
    // A reused statement is reset and its bindings cleared, so values from the previous row never
    // carry over into this one.
    if (slot.IsOk()) {
      slot.statement.Reset();
      slot.statement.ClearBindings();
    } else {
      // Marked unprepared before preparing, so a throwing PrepareStatement leaves the slot invalid
      // and the next call prepares again.
      slot.prepared = false;
      slot.statement = db.PrepareStatement(recalc ? kInsertDpvRecalc : kInsertDpv);
      slot.prepared = true;
    }
    wxSQLite3Statement& st = slot.statement;
    st.Bind(1, row.TaskID);
    st.Bind(2, row.MeasureID);
    st.Bind(3, row.Channel);
    st.Bind(4, row.SeqNum);
    st.Bind(5, row.DatatypeID);
    st.Bind(6, row.DataValue);
    st.Bind(7, row.DataSDev);
    st.Bind(8, row.ADValue);  // a double, although the column is declared INTEGER
    st.Bind(9, row.ADRange);
    st.Bind(10, row.Status);
    st.Bind(11, row.N);
    st.Bind(12, row.DPID);
    st.Bind(13, row.MCycles);
    st.Bind(14, row.DataSDevType);
    st.ExecuteUpdate();
    // The connection's last row id, narrowed to int; row.ID changes only here, after the update
    // succeeded.
    const int id = static_cast<int>(db.GetLastRowId().GetValue());
    row.ID = id;
    return id;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "dpv", __LINE__);
    if (failure != nullptr) *failure = DescribeDbFailure(e);
  } catch (...) {
    PrintCaughtException("dpv", __LINE__);
    if (failure != nullptr) *failure = "value row not stored";
  }
  return -1;
}

// Its own try also covers errors from opening the connection or fetching the slot, which the inner
// overload never sees.
int InsertValueRow(ValueRow& row, Project& project, bool recalc, wxString* failure) {
  try {
    Database& db = project.GetDatabase();
    DbStatement& slot = project.GetStatement(recalc ? Project::kStatementDpvRecalcInsert
                                                    : Project::kStatementDpvInsert);
    return InsertValueRow(row, db, slot, recalc, failure);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "dpv", __LINE__);
    if (failure != nullptr) *failure = DescribeDbFailure(e);
  } catch (...) {
    PrintCaughtException("dpv", __LINE__);
    if (failure != nullptr) *failure = "value row not stored";
  }
  return -1;
}

std::vector<ListedValue> ReadMeasureValues(wxSQLite3Database& db, int taskId, int measureId) {
  wxSQLite3Statement query = db.PrepareStatement(
      " SELECT    Channel AS Ch,  SeqNum AS Seq,   ADValue,   ADRange,   DataValue AS 'Value',"
      "   Datatype.ID AS DataType,   DataSDev AS StdDev   FROM DPV, Datatype  WHERE "
      "   (DPV.DatatypeID = Datatype.ID) AND    (DPV.TaskID = ?) AND (DPV.MeasureID = ?);");
  query.Bind(1, taskId);
  query.Bind(2, measureId);
  wxSQLite3ResultSet rows = query.ExecuteQuery();
  std::vector<ListedValue> values;
  while (rows.NextRow()) values.push_back(ReadListedColumns(rows, 0));
  return values;
}

std::vector<ListedValue> ReadNewestTaskValues(wxSQLite3Database& db, int taskId, int limit) {
  wxSQLite3Statement count = db.PrepareStatement(" SELECT COUNT(*) FROM DPV WHERE TaskID = ?");
  count.Bind(1, taskId);
  wxSQLite3ResultSet counted = count.ExecuteQuery();
  // A count query that returns no row counts as an empty task.
  const int total = counted.NextRow() ? counted.GetInt(0) : 0;
  // The count statement is finalised before the listing query is prepared.
  counted.Finalize();
  wxSQLite3Statement query = db.PrepareStatement(
      " SELECT    MeasureID AS ID,  Channel AS Ch,  SeqNum AS Seq,   ADValue,   ADRange,"
      "   DataValue AS 'Value',   Datatype.ID,   DataSDev AS StdDev,   Status  FROM DPV,"
      " Datatype  WHERE    (DPV.DatatypeID = Datatype.ID) AND    (DPV.TaskID = ?) LIMIT ?"
      " OFFSET ? ;");
  query.Bind(1, taskId);
  query.Bind(2, limit);
  // A negative offset counts as 0 in SQLite: fewer values than the limit are all shown.
  query.Bind(3, total - limit);
  wxSQLite3ResultSet rows = query.ExecuteQuery();
  std::vector<ListedValue> values;
  while (rows.NextRow()) {
    // Column 0 holds MeasureID, so the shared columns start at index 1 and Status follows them at
    // index 8.
    ListedValue v = ReadListedColumns(rows, 1);
    v.measureId = rows.GetInt(0);
    v.status = rows.GetInt(8);
    values.push_back(v);
  }
  return values;
}
