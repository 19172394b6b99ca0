// Measured value rows (table DPV, or DPV_RECALC for re-analysed raw data). The insert reuses
// one prepared statement per table and binds every value.
#pragma once

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <vector>

#include "core/database.h"
#include "layout/data_types.h"
#include "layout/value_format.h"

class Project;

// One value of a measure as stored in DPV; copied whole between containers.
struct ValueRow {
  int ID = -1;  // row id; set by InsertValueRow
  int TaskID = 0;
  int MeasureID = 0;
  int DPID = 0;
  int Channel = 0;  // 1-12 receiver channels, 13/14 transmitter voltage/current monitors
  int SeqNum = 0;   // matches PhaseID of the ExternalData rows of the same measure
  int DatatypeID = 0;
  double DataValue = 0.0;  // in the base unit of its data type
  double DataSDev = 0.0;
  double ADValue = 0.0;  // raw converter reading behind the value
  int ADRange = 0;
  int Status = 0;        // the table's default
  int N = 0;             // single values behind DataValue and DataSDev
  int MCycles = 1;       // the table's default
  int DataSDevType = 0;  // the table's default
};

// Stores the row into DPV (recalc false) or DPV_RECALC (recalc true) on db, inside the
// caller's transaction (it begins none). The slot is the connection owner's statement for
// that table: prepared at its first use, reused while valid, finalised by the owner before
// the connection closes. Returns the new row id, also written to row.ID; -1 on failure,
// with row.ID unchanged and the error printed. A failure leaves the caller's transaction
// open for its next row. A caller that must know why a row failed passes failure: it then
// holds "disk full" or the database's message.
int InsertValueRow(ValueRow& row, wxSQLite3Database& db, DbStatement& slot, bool recalc,
                   wxString* failure = nullptr);
// The same on the project's connection (opened on demand) with the project's slot of the
// table, which closing the project's connection finalises.
int InsertValueRow(ValueRow& row, Project& project, bool recalc, wxString* failure = nullptr);

// One stored value as the console's result listings show it.
struct ListedValue {
  int measureId = 0;
  int channel = 0;
  int seqNum = 0;
  double adValue = 0.0;
  int adRange = 0;
  double value = 0.0;
  unsigned datatypeId = 0;
  double sdev = 0.0;
  int status = 0;
};

// The values of one measure of a task, in table order (measureId is left 0). Database errors
// are thrown to the caller.
std::vector<ListedValue> ReadMeasureValues(wxSQLite3Database& db, int taskId, int measureId);
// The newest `limit` values of a task in table order: every value when there are fewer.
std::vector<ListedValue> ReadNewestTaskValues(wxSQLite3Database& db, int taskId, int limit);
