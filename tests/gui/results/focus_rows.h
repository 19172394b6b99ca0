// Writes measured values of a task at chosen focus positions into a real project database:
// one data point, its measured mark and its value row each, through the project's connection
// and the store's value insert. Small on purpose: the result views' tests share it.
#pragma once

#include <gtest/gtest.h>
#include <wx/wxsqlite3.h>

#include <string>

#include "store/project.h"
#include "store/value_rows.h"

struct FocusValue {
  double x;
  double z;
  double value;
  int datatypeId = 2;  // apparent resistivity
  bool ready = true;   // the data point's measured mark
};

// Adds the values as data points of the task; each gets a measure of its own. One
// transaction: a commit per row would take seconds for a line of a few hundred points.
inline void AddFocusValues(Project& project, int taskId, const std::vector<FocusValue>& values) {
  wxSQLite3Database& db = project.GetDatabase();
  wxSQLite3Transaction transaction(&db);
  const int first = db.ExecuteScalar("SELECT IFNULL(MAX(ID), 0) FROM DP_ABMN") + 1;
  for (size_t i = 0; i < values.size(); ++i) {
    const FocusValue& v = values[i];
    wxSQLite3Statement point = db.PrepareStatement(
        "INSERT INTO DP_ABMN (TaskID, DPKEY, FocusX, FocusY, FocusZ, Ready) "
        "VALUES (?, ?, ?, 0, ?, ?)");
    point.Bind(1, taskId);
    point.Bind(2, wxString::Format("focus %d", first + int(i)));
    point.Bind(3, v.x);
    point.Bind(4, v.z);
    point.Bind(5, v.ready ? 1 : 0);
    point.ExecuteUpdate();
    const int dpid = static_cast<int>(db.GetLastRowId().GetValue());
    const int measureId = dpid;
    wxSQLite3Statement mark =
        db.PrepareStatement("INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (?, ?, ?)");
    mark.Bind(1, dpid);
    mark.Bind(2, measureId);
    mark.Bind(3, v.ready ? 1 : 0);
    mark.ExecuteUpdate();
    ValueRow row;
    row.TaskID = taskId;
    row.MeasureID = measureId;
    row.DPID = dpid;
    row.Channel = 1;
    row.DatatypeID = v.datatypeId;
    row.DataValue = v.value;
    ASSERT_GT(InsertValueRow(row, project, false), 0);
  }
  transaction.Commit();
}
