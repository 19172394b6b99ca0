// Measured value rows. Values reach the database only through bound parameters.
#include "store/value_rows.h"

#include "store/project.h"

namespace {

// Both inserts list the columns in this order; DPID is bound twelfth, after N.
const char* const kInsertDpv =
    "INSERT INTO DPV "
    "(TaskID,MeasureID,Channel,SeqNum,DatatypeID,DataValue,DataSDev,ADValue,ADRange,Status,N,"
    "DPID,MCycles,DataSDevType)  VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
const char* const kInsertDpvRecalc =
    "INSERT INTO DPV_RECALC "
    "(TaskID,MeasureID,Channel,SeqNum,DatatypeID,DataValue,DataSDev,ADValue,ADRange,Status,N,"
    "DPID,MCycles,DataSDevType)  VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

}  // namespace

int InsertValueRow(ValueRow& row, wxSQLite3Database& db, DbStatement& slot, bool recalc) {
  try {
    if (slot.IsOk()) {
      slot.statement.Reset();
      slot.statement.ClearBindings();
    } else {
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
    const int id = static_cast<int>(db.GetLastRowId().GetValue());
    row.ID = id;
    return id;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "dpv", __LINE__);
  } catch (...) {
    PrintCaughtException("dpv", __LINE__);
  }
  return -1;
}

int InsertValueRow(ValueRow& row, Project& project, bool recalc) {
  try {
    Database& db = project.GetDatabase();
    DbStatement& slot = project.GetStatement(recalc ? Project::kStatementDpvRecalcInsert
                                                    : Project::kStatementDpvInsert);
    return InsertValueRow(row, db, slot, recalc);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "dpv", __LINE__);
  } catch (...) {
    PrintCaughtException("dpv", __LINE__);
  }
  return -1;
}
