// The text export: header, session settings, data table (export_text_table.cpp), electrode
// test results and measurement log, in that order. Reads only the project database; the
// task's settings are those it was last measured with.
#include "export/export_text.h"

#include <sys/types.h>
#include <wx/datetime.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/database.h"
#include "core/instrument_identity.h"
#include "core/progress.h"
#include "export/export_text_table.h"
#include "frontend/phase_kinds.h"
#include "layout/acquisition_settings.h"
#include "layout/electrode.h"
#include "store/acquisition_settings_rows.h"
#include "store/project.h"
#include "store/task.h"

namespace {

// Builds a plain-text report of one task with CR LF line ends, made of a header, each session's
// stored settings, the data table, electrode test results and the measurement log. ExportText
// loads the settings of the task's last session and checks which value kinds exist before it opens
// the file. It then derives the IP window count once and passes it both to WriteHeader and,
// through the table context, to WriteTextDataTable, so the header and the table agree on how many
// windows there are. Any database or other exception becomes a result code.
constexpr int kProgressSteps = 10;

// Ruled line, ending in CR LF, printed once before the electrode tests and once before the log.
constexpr const char* kSectionRule =
    "-------------------------------------------------------------------------------\r\n";

// Counts the ready value rows of data type 5 on channels above 0 in the task; ExportText uses the
// count only to space progress updates.
int CountResistanceValues(Database& db, int taskId) {
  wxSQLite3Statement count = db.PrepareStatement(
      "SELECT COUNT(*)FROM DPV, DP_ABMN,DP_MEASURE WHERE   dp_abmn.id = dp_measure.dpid and"
      "   dp_measure.measureid = dpv.measureid and dp_measure.dpid = dpv.dpid and"
      "     dp_measure.ready <> 0 and  Channel > 0 AND  (DatatypeID = 5) AND"
      "   (DP_ABMN.TaskID = ?) ;");
  count.Bind(1, taskId);
  return count.ExecuteScalar();
}

// ipWindows is the number of IP windows after the delay window, and 0 skips the IP block; when it
// is above 0, IP_WindowSecList must hold at least ipWindows + 1 entries, which ExportText
// guarantees.
void WriteHeader(ExportFile& file, Project& project, const Task& task, const wxString& fileName,
                 const ValueKinds& kinds, const AcqSettings& settings, size_t ipWindows) {
  Database& db = project.GetDatabase();
  file.Printf("Filename:                   %s\r\n", Utf8(fileName).c_str());
  file.Printf("Instrument serial number:   %s\r\n", Utf8(GetSerialNumber()).c_str());
  file.Printf("Instrument SW version:      %s\r\n", Utf8(GetVersionText(0)).c_str());
  // The export's own wall-clock time, not the task's time.
  file.Printf("Date and time:              %s\r\n",
              Utf8(wxDateTime::Now().Format("%Y-%m-%d %H:%M:%S")).c_str());
  file.Printf("Project name:               %s\r\n", Utf8(project.GetName()).c_str());
  file.Printf("Task name:                  %s\r\n", Utf8(task.Name).c_str());
  file.Printf("Spread file:                %s\r\n", Utf8(task.SpreadFile).c_str());
  file.Printf("Protocol file:              %s\r\n", Utf8(task.ProtocolFile).c_str());

  // Only the first Stations row of the task is used; with no row the base station prints as
  // 0.000,0.000,0.000.
  double station[3] = {0.0, 0.0, 0.0};
  {
    wxSQLite3Statement select =
        db.PrepareStatement("SELECT PosX,PosY,PosZ FROM Stations WHERE TaskID = ?;");
    select.Bind(1, task.ID);
    wxSQLite3ResultSet rows = select.ExecuteQuery();
    if (rows.NextRow()) {
      for (int i = 0; i < 3; ++i) station[i] = rows.GetDouble(i, 0.0);
    }
  }
  file.Printf("Base station:               %0.3f,%0.3f,%0.3f\r\n", station[0], station[1],
              station[2]);
  file.Printf("Sub array code:             %d\r\n", task.ArrayCode);
  // Concatenates one word per kind present, e.g. resistance plus SP gives "resistance SP".
  file.Printf("Measurement mode:           %s%s%s%s\r\n",
              kinds.voltageDifference ? "resistance dV " : "",
              kinds.resistance ? "resistance " : "",
              kinds.apparentResistivity ? "apparent resistivity " : "", kinds.sp ? "SP" : "");
  file.Printf("Has IP measurements:        %s\r\n", kinds.ip ? "yes" : "no");
  if (ipWindows > 0) {
    const std::vector<double>& windows = settings.IP_WindowSecList;
    file.Printf("- Measurements:             Chargeability, mv/V\r\n");
    file.Printf("- Number of windows:        %zd\r\n", static_cast<ssize_t>(ipWindows));
    file.Printf("- Delay:                    %.2f s\r\n", windows[0]);
    // Element 0 was printed as the delay, so window i reads element i: a list {0.5, 1, 2} prints
    // delay 0.50 s, window 1 1.00 s, window 2 2.00 s.
    for (size_t i = 1; i <= ipWindows; ++i) {
      file.Printf("- Window %zd integration:     %.2f s\r\n", static_cast<ssize_t>(i), windows[i]);
    }
    // On time is the rounded RES phase plus the rounded acquisition delay phase; off time is the
    // rounded IP phase alone.
    file.Printf("- On time:                  %.2f s\r\n",
                settings.GetRoundedPhaseTime(kPhaseKindRES) +
                    settings.GetRoundedPhaseTime(kPhaseKindAcqDelay));
    file.Printf("- Off time:                 %.2f s\r\n",
                settings.GetRoundedPhaseTime(kPhaseKindIP));
  }
  file.Printf("Smallest electrode spacing: %.02f\r\n", task.GetSpacing().x);
  file.Printf("\r\n");
}

// Writes one block per session of the task, each listing the AcqSettings rows keyed by the task id
// and that session's id.
void WriteSessionSettings(ExportFile& file, Database& db, int taskId) {
  wxSQLite3Statement sessions =
      db.PrepareStatement("SELECT ID,datetime(Time,'localtime') FROM Sessions WHERE TaskID=?;");
  sessions.Bind(1, taskId);
  wxSQLite3ResultSet sessionRows = sessions.ExecuteQuery();
  while (sessionRows.NextRow()) {
    file.Printf("Acquirement settings in use from time %s:\r\n",
                Utf8(sessionRows.GetAsString(1)).c_str());
    wxSQLite3Statement settings =
        db.PrepareStatement("SELECT Setting,Value,Auto FROM AcqSettings WHERE key1=? AND key2=?;");
    settings.Bind(1, taskId);
    settings.Bind(2, sessionRows.GetInt(0, 0));
    wxSQLite3ResultSet rows = settings.ExecuteQuery();
    while (rows.NextRow()) {
      file.Printf("  - %s: %s\r\n", Utf8(rows.GetAsString(0)).c_str(),
                  Utf8(rows.GetAsString(1)).c_str());
    }
    file.Printf("\r\n");
  }
}

// Converts each tested position to metres from the task's base reference and spacing; the remote
// mark is read from the first column, and rows come sorted by position, then id.
void WriteElectrodeTests(ExportFile& file, Database& db, const Task& task) {
  file.Printf("Electrode test result:\r\n");
  file.Printf("Measured resistans is an estimated maximal electrode resistance:\r\n");
  file.Printf("X\tY\tZ\tEstimatet max resistance\tTest current\tStatus\tUser\r\n");
  wxSQLite3Statement select = db.PrepareStatement(
      "SELECT  PosX,PosY,PosZ,ResistanceValue,CurrentValue,TestStatus,UserSetting from"
      " electrodetestdata where taskid=?  order by posx,posy,posz, id;");
  select.Bind(1, task.ID);
  wxSQLite3ResultSet rows = select.ExecuteQuery();
  while (rows.NextRow()) {
    const WorldPoint at =
        ElectrodeInMetres(task.BaseReference, IsRemoteMark(rows, 0), rows.GetDouble(0, 0.0),
                          rows.GetDouble(1, 0.0), rows.GetDouble(2, 0.0), task.GetSpacing());
    file.Printf("%f\t%f\t%f\t%.0f\t%.3f\t%s\t%s\r\n", at.GetCoordinate(0), at.GetCoordinate(1),
                at.GetCoordinate(2), rows.GetDouble(3, 0.0), rows.GetDouble(4, 0.0),
                Utf8(TestStatusText(rows.GetInt(5, 0))).c_str(),
                Utf8(UserSettingText(rows.GetInt(6, 0))).c_str());
  }
}

// The LEFT OUTER JOIN keeps log rows that have no event source; the text cells then pass through
// TableCell.
void WriteLog(ExportFile& file, Database& db, int taskId) {
  file.Printf("Measurement log:\r\n");
  file.Printf("Time\tLatitude\tLongitude\tPos.Quality\tSource\tType\tMeasID\tDescription\r\n");
  wxSQLite3Statement select = db.PrepareStatement(
      "SELECT   datetime(Log.Time,'localtime'),Log.SourceID,EventSources.Name,Log.MeasureID, "
      " Log.WhatEnglish,   Log.PosLatitude,Log.PosLongitude,Log.PosQuality FROM Log LEFT OUTER"
      " JOIN   EventSources ON Log.SourceTypeID = EventSources.ID WHERE Log.TaskID=?;");
  select.Bind(1, taskId);
  wxSQLite3ResultSet rows = select.ExecuteQuery();
  while (rows.NextRow()) {
    file.Printf("%s\t%.06f\t%.06f\t%d\t%s\t%s\t%d\t%s\r\n", TableCell(rows.GetAsString(0)).c_str(),
                rows.GetDouble(5, 0.0), rows.GetDouble(6, 0.0), rows.GetInt(7, 0),
                TableCell(rows.GetAsString(1)).c_str(), TableCell(rows.GetAsString(2)).c_str(),
                rows.GetInt(3, 0), TableCell(rows.GetAsString(4)).c_str());
  }
}

}  // namespace

// Returns kExportWritten, kExportNoData, kExportNotOpened, kExportDatabaseError or kExportFailed.
int ExportText(Project& project, int taskId, const wxString& fileName) {
  try {
    AcqSettings settings;  // built-in defaults, then the stored group
    LoadAcqSettingsFromProject(settings, &project.GetDatabase(), taskId,
                               project.GetLastSessionId(taskId));
    ProgressDisplay progress("Export data", "Processing...", kPulsedProgressMaximum);

    Database& db = project.GetDatabase();
    const ValueKinds kinds = ReadValueKinds(db, taskId);
    // Returns before any file is opened, so a task without these value kinds leaves no file.
    if (!kinds.sp && !kinds.apparentResistivity && !kinds.resistance && !kinds.voltageDifference) {
      std::printf("*** Neither AppRes, Res, SP or ResdV\n");
      return kExportNoData;
    }
    // Roughly every tenth of the counted values, and never below 1, so that the modulo in the
    // table stays valid: 25 values give a step of 2, and 5 values give 1.
    const int progressStep = std::max(CountResistanceValues(db, taskId) / kProgressSteps, 1);
    progress.Pulse(wxEmptyString);

    Task task(&project, taskId);
    std::map<int, PositionRecord> positions;
    GetPositionTypeRows(project, taskId, kPositionTypeCurrent, positions);

    ExportFile file;
    // Opened only after every check and read above, so those failures create no file.
    if (!file.Open(fileName)) return kExportNotOpened;

    // The first list element is the delay window; the others are the windows listed.
    const size_t listed = settings.IP_WindowSecList.size();
    // A list of 4 entries gives 3 windows; a task without IP values, or a list holding only the
    // delay, gives 0.
    const size_t ipWindows = kinds.ip && listed > 1 ? listed - 1 : 0;
    WriteHeader(file, project, task, fileName, kinds, settings, ipWindows);
    WriteSessionSettings(file, db, taskId);

    // The context holds pointers to this function's locals, which stay alive until
    // WriteTextDataTable returns.
    TextTableContext table;
    table.db = &db;
    table.taskId = taskId;
    table.kinds = kinds;
    table.ipWindows = ipWindows;
    table.task = &task;
    table.positions = &positions;
    table.progress = &progress;
    table.progressStep = progressStep;
    WriteTextDataTable(file, table);

    file.Printf("\r\n");
    file.Printf("%s", kSectionRule);
    WriteElectrodeTests(file, db, task);
    file.Printf("%s", kSectionRule);
    WriteLog(file, db, taskId);
    file.Close();
    return kExportWritten;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kExportSourceName, __LINE__);
    return kExportDatabaseError;
  } catch (...) {
    PrintCaughtException(kExportSourceName, __LINE__);
    return kExportFailed;
  }
}
