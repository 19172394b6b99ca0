// Values are bound; what is stored matches the row's usual texts: PosX the text R for a
// remote electrode or the number rounded to three decimals, the others six decimals, the
// resistance and current as texts (the column's affinity stores them as numbers).
#include "store/electrode_test_rows.h"

#include <wx/wxsqlite3.h>

#include <cstdio>

#include "core/database.h"
#include "core/locks.h"
#include "layout/electrode.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kModule = "electrode";
constexpr int kPosXDecimals = 3;
constexpr int kValueDecimals = 6;

// A value as the text of the given decimals would store it.
double Rounded(double value, int decimals) {
  double rounded = 0;
  return wxString::FromCDouble(value, decimals).ToCDouble(&rounded) ? rounded : 0.0;
}

}  // namespace

bool SaveElectrodeTestResult(const Electrode& electrode, wxSQLite3Database& db, int taskId,
                             int stationId) {
  LockedInstrument(__FILE__, __LINE__);
  const GridPoint p = electrode.GetGridPosition(false);
  try {
    wxSQLite3Statement stmt = db.PrepareStatement(
        "INSERT INTO ElectrodeTestData (TaskID,StationID, SwitchNumber,SwitchAddress,PosX,PosY,"
        "PosZ,ResistanceValue,CurrentValue,TestStatus,UserSetting,TxStatus,PositionId)  VALUES "
        "( ?,?, ?,?,?,?,?,?,?,?,?,?,?);");
    stmt.Bind(1, taskId);
    stmt.Bind(2, stationId);
    stmt.Bind(3, electrode.GetSwitchAddress().switchId);
    stmt.Bind(4, electrode.GetSwitchAddress().address);
    if (p.remote) {
      stmt.Bind(5, wxString("R"));
    } else {
      stmt.Bind(5, Rounded(p.x, kPosXDecimals));
    }
    stmt.Bind(6, Rounded(p.y, kValueDecimals));
    stmt.Bind(7, Rounded(p.z, kValueDecimals));
    stmt.Bind(8, wxString::FromCDouble(electrode.GetResistance(), kValueDecimals));
    stmt.Bind(9, wxString::FromCDouble(electrode.GetCurrent(), kValueDecimals));
    stmt.Bind(10, electrode.GetTestStatus());
    stmt.Bind(11, electrode.GetUserSetting());
    stmt.Bind(12, electrode.GetTxStatus());
    stmt.Bind(13, electrode.GetTestPositionId());
    stmt.ExecuteUpdate();
    return true;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
  return false;
}

bool SaveElectrodeTestResult(const Electrode& electrode, Project& project, int taskId,
                             int stationId) {
  try {
    return SaveElectrodeTestResult(electrode, project.GetDatabase(), taskId, stationId);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
  return false;
}

bool SaveElectrodeTestResult(const Electrode& electrode, Task& task) {
  LockedInstrument(__FILE__, __LINE__);
  Project* project = task.GetProject();
  if (project == nullptr) {
    fprintf(stderr, "*** Electrode test result of %s not stored: no open project\n",
            (const char*)electrode.GetName().utf8_str());
    return false;
  }
  return SaveElectrodeTestResult(electrode, *project, task.ID, task.GetCurrentStationId(false));
}
