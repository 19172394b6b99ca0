// The schema of "project.db" as statement lists, and the runner that applies them. The
// column types are written exactly as the files in the field hold them, because SQLite keeps
// the creation text in the file and older files are compared against it by readers.
#include "store/project_schema.h"

#include <string>

#include <wx/log.h>
#include <wx/thread.h>
#include <wx/wxsqlite3.h>

#include "core/database.h"
#include "core/translation.h"

namespace {

// The toolkit's status-text log; the GUI's log target puts it in the main window's status
// bar. Built on the log level because the status macro exists only in GUI builds.
void LogStatusText(const wxString& text) {
  // Holds the SQL that builds a new project database, brings older files up to schema versions 3
  // and 4, and rebuilds the DPV_RECALC table, each as a static statement list built on first use.
  // RunStatementList executes a list in order and reports progress as a percentage through the
  // status-text log on the main thread. UpgradeProjectSchema reads the highest recorded
  // ProjectSchemaVersion and, inside one transaction, runs each upgrade list above it.
  // CreateProjectSchema and RebuildRecalcTable each run one list in a transaction of their own and
  // return false when a statement throws.
  if (!wxLog::IsLevelEnabled(wxLOG_Status, "store")) return;
  wxLog::OnLog(wxLOG_Status, text, wxLogRecordInfo(__FILE__, __LINE__, __func__, "store"));
}

void ShowSchemaProgress(int progressTextId, unsigned percent) {
  // The percentage is passed as the "percent" argument of the translated progress text.
  LogStatusText(TranslateFormatInt(progressTextId, "percent", static_cast<int>(percent)));
}

// The status text is only ever shown on the main thread.
void ClearSchemaProgress() {
  if (wxThread::IsMain()) LogStatusText(wxString());
}

// Every table of the schema, once; the lists below refer to these texts.
#define QV_DPV_COLUMNS                                                                       \
  " (ID INTEGER PRIMARY KEY AUTOINCREMENT, TaskID INTEGER, MeasureID INTEGER, DPID INTEGER," \
  " Channel INTEGER, SeqNum INTEGER, DatatypeID INTEGER, DataValue REAL, DataSDev REAL,"     \
  " ADValue INTEGER, ADRange INTEGER, Status INTEGER DEFAULT 0, N INTEGER,"                  \
  " MCycles INTEGER DEFAULT 1, DataSDevType INTEGER DEFAULT 0);"

// This text is shared by the creation list and the version 3 upgrade, so new and upgraded files
// hold the same creation text, and IF NOT EXISTS lets the upgrade run where the table already
// exists.
constexpr const char* kCreateDatasetItems =
    "CREATE TABLE IF NOT EXISTS DatasetItems (Id integer PRIMARY KEY AUTOINCREMENT,"
    " DataSetsId integer, MeasureID integer, DPID integer);";
constexpr const char* kCreateDatasets =
    "CREATE TABLE IF NOT EXISTS Datasets (Id integer PRIMARY KEY AUTOINCREMENT, Name text,"
    " ExcludeSet boolean DEFAULT 1);";
// The UNIQUE pair (DPID, MeasureID) is what lets the version 3 upgrade fill the table with INSERT
// OR IGNORE without duplicating pairs.
constexpr const char* kCreateDpMeasure =
    "CREATE TABLE IF NOT EXISTS DP_MEASURE (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " DPID INTEGER, MeasureID INTEGER, Ready INTEGER DEFAULT 0,"
    " CONSTRAINT DP_MEASURE_UNIQUE_ UNIQUE (DPID, MeasureID));";
constexpr const char* kCreateDpMeasureDpidIndex =
    "CREATE INDEX IF NOT EXISTS DPV_MEASURE_DPID ON DP_MEASURE (DPID);";
constexpr const char* kCreateDpMeasureMeasureIndex =
    "CREATE INDEX IF NOT EXISTS DPV_MEASURE_MEASUREID ON DP_MEASURE (MeasureID);";
// This text is shared with the version 4 upgrade, so Positions has the same creation text in new
// and in upgraded files.
constexpr const char* kCreatePositions =
    "CREATE TABLE IF NOT EXISTS Positions (Id integer PRIMARY KEY AUTOINCREMENT,"
    " TaskId integer DEFAULT -1, PositionType integer, PosX REAL DEFAULT 0,"
    " PosY REAL DEFAULT 0, PosZ REAL DEFAULT 0, IsRemote integer default 0,"
    " MeasureID integer DEFAULT -1, MeasurePhase integer DEFAULT 0,"
    " MeasureTime REAL DEFAULT 0);";
constexpr const char* kCreatePositionsIndex =
    "CREATE INDEX IF NOT EXISTS PositionsIndex ON Positions (MeasureID);";
// This text is shared with the version 4 upgrade as well, and utc takes the time of the insert
// when none is given.
constexpr const char* kCreateGpsPositions =
    "CREATE TABLE IF NOT EXISTS GPSPositions (Id integer PRIMARY KEY AUTOINCREMENT,"
    " PositionID integer DEFAULT -1, GPSSOURCE integer DEFAULT 0, smask integer DEFAULT 0,"
    " utc timestamp DEFAULT CURRENT_TIMESTAMP, sig integer default 0, fix integer default 0,"
    " PDOP REAL DEFAULT 0, HDOP REAL DEFAULT 0, VDOP REAL DEFAULT 0, LAT REAL DEFAULT 0,"
    " LON REAL DEFAULT 0, ELV REAL DEFAULT 0, SPEED REAL DEFAULT 0, DIRECTION REAL DEFAULT 0,"
    " INUSE integer DEFAULT 0, INVIEW integer DEFAULT 0, satinfo TEXT DEFAULT NULL);";
constexpr const char* kCreateGpsPositionsIndex =
    "CREATE INDEX IF NOT EXISTS GPSPositionsIndex ON GPSPositions (PositionID);";

}  // namespace

const StatementList& ProjectCreateStatements() {
  // The list records version 4 directly. A freshly created file therefore reads back as 4 in
  // ReadProjectSchemaVersion, and neither upgrade list ever runs on it.
  static const StatementList list = {
      "CREATE TABLE IF NOT EXISTS ProjectSchemaVersion (Version INTEGER, Comment TEXT);",
      "INSERT INTO ProjectSchemaVersion (Version, Comment) VALUES (4, 'Towed');",
      "CREATE TABLE IF NOT EXISTS Stations (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " TaskID INTEGER, SpreadPositionID INTEGER, PosX REAL DEFAULT 0, PosY REAL DEFAULT 0,"
      " PosZ REAL DEFAULT 0, Time TIMESTAMP DEFAULT CURRENT_TIMESTAMP);",
      "CREATE TABLE IF NOT EXISTS Tasks (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT,"
      " Active INTEGER DEFAULT 0, PosX REAL, PosY REAL, PosZ REAL, SpacingX REAL DEFAULT 1.0,"
      " SpacingY REAL DEFAULT 1.0, SpacingZ REAL DEFAULT 1.0, ArrayCode INTEGER DEFAULT -1,"
      " Time timestamp DEFAULT CURRENT_TIMESTAMP);",
      "CREATE TABLE IF NOT EXISTS DP_ABMN (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " TaskID INTEGER, DPKEY TEXT,"
      " APosX REAL DEFAULT 0, APosY REAL DEFAULT 0, APosZ REAL DEFAULT 0,"
      " BPosX REAL DEFAULT 0, BPosY REAL DEFAULT 0, BPosZ REAL DEFAULT 0,"
      " MPosX REAL DEFAULT 0, MPosY REAL DEFAULT 0, MPosZ REAL DEFAULT 0,"
      " NPosX REAL DEFAULT 0, NPosY REAL DEFAULT 0, NPosZ REAL DEFAULT 0,"
      " FocusX REAL, FocusY REAL, FocusZ REAL, Ready INTEGER DEFAULT 0,"
      " Note TEXT DEFAULT NULL, Mode integer default 0, ModeValue real default NULL,"
      " CONSTRAINT DATAPOINT_UNIQUE_ UNIQUE (TaskID, DPKEY));",
      // Without IF NOT EXISTS on purpose: a second run of the list on one file must fail.
      "CREATE INDEX DP_ABMN_TASKFOCUS ON DP_ABMN (TaskID, FocusX, FocusY);",
      "CREATE TABLE IF NOT EXISTS Sessions (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " Time timestamp DEFAULT CURRENT_TIMESTAMP, TaskID INTEGER, InstrumentSerial TEXT,"
      " InstrumentSoftware TEXT, TransmitterSerial TEXT, TransmitterSoftware TEXT);",
      "CREATE TABLE IF NOT EXISTS Measures (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " StationID INTEGER, PosLatitude REAL, PosLongitude REAL, PosQuality INTEGER,"
      " Time timestamp DEFAULT CURRENT_TIMESTAMP, IntPowerVolt REAL DEFAULT 0,"
      " ExtPowerVolt REAL DEFAULT 0, Temp REAL DEFAULT 0, Light REAL DEFAULT 0,"
      " SessionID INTEGER default -1, PositionId INTEGER default NULL);",
      kCreateDpMeasure,
      kCreateDpMeasureDpidIndex,
      kCreateDpMeasureMeasureIndex,
      "CREATE TABLE IF NOT EXISTS Datatype (ID INTEGER PRIMARY KEY, Name TEXT, Unit TEXT,"
      " Explanation TEXT);",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (1, 'SP', 'V', 'SP');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (2, '\u03c1app', '\u03a9m',"
      " 'Apparent Resistivity value');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (3, 'IP', 'mV/V',"
      " 'One IP window. Can be recalculated');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (4, 'SNR', 'dB',"
      " 'Signal to noice ratio');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (5, 'R', '\u03a9',"
      " 'Resistance');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (6, 'I', 'A', 'Current');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (7, '\u0394U', 'V',"
      " 'ResDeltaVoltage');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (8, 't', 'ms',"
      " 'Chargeability');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (9, 'IP\u0394U', 'V',"
      " 'IPDeltaVoltage');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (10, 'Avg', 'V', 'Average');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (11, 'Signal', 'V',"
      " 'Intermediary result');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (12, 'IPSP', 'V',"
      " 'Sp compensation');",
      "INSERT INTO Datatype (ID, Name, Unit, Explanation) VALUES (13, 'Temp', 'C',"
      " 'Temperature');",
      "CREATE TABLE IF NOT EXISTS DPV" QV_DPV_COLUMNS,
      // Without IF NOT EXISTS, like DP_ABMN_TASKFOCUS.
      "CREATE INDEX DPV_DPID ON DPV (DPID);",
      "CREATE TABLE IF NOT EXISTS EventSources (ID INTEGER PRIMARY KEY, Name TEXT);",
      "INSERT INTO EventSources (ID, Name) VALUES (1, 'Instrument');",
      "INSERT INTO EventSources (ID, Name) VALUES (2, 'RemoteControl');",
      "INSERT INTO EventSources (ID, Name) VALUES (3, 'Console');",
      "INSERT INTO EventSources (ID, Name) VALUES (4, 'User');",
      "INSERT INTO EventSources (ID, Name) VALUES (5, 'Error');",
      "INSERT INTO EventSources (ID, Name) VALUES (6, 'Power source');",
      "INSERT INTO EventSources (ID, Name) VALUES (7, 'DOX Remote Control Protocol');",
      "INSERT INTO EventSources (ID, Name) VALUES (8, 'Switch');",
      "INSERT INTO EventSources (ID, Name) VALUES (9, 'Receiver');",
      "INSERT INTO EventSources (ID, Name) VALUES (10, 'Transmitter');",
      "INSERT INTO EventSources (ID, Name) VALUES (11, 'GPS');",
      "INSERT INTO EventSources (ID, Name) VALUES (12, 'WLAN');",
      "INSERT INTO EventSources (ID, Name) VALUES (13, '3G');",
      "CREATE TABLE IF NOT EXISTS Log (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " Time timestamp DEFAULT CURRENT_TIMESTAMP, PosLatitude REAL, PosLongitude REAL,"
      " PosQuality INTEGER, IntPowerVolt REAL, ExtPowerVolt REAL, Temp REAL, Light REAL,"
      " SourceTypeID INTEGER, SourceID TEXT, TaskID INTEGER, MeasureID INTEGER,"
      " WhatEnglish TEXT, What TEXT, Data BLOB, EventClass int default 0,"
      " EventClassId TEXT default '');",
      "CREATE TABLE IF NOT EXISTS ElectrodeTestData (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " TaskID INTEGER, StationID INTEGER, SwitchNumber INTEGER, SwitchAddress INTEGER,"
      " PosX REAL DEFAULT 0, PosY REAL DEFAULT 0, PosZ REAL DEFAULT 0, ResistanceValue REAL,"
      " CurrentValue Real, TestStatus INTEGER, UserSetting INTEGER, TxStatus INTEGER,"
      " Time TIMESTAMP DEFAULT CURRENT_TIMESTAMP, PositionId integer default NULL);",
      "CREATE TABLE IF NOT EXISTS ExternalData (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " TaskID INTEGER, InstrID TEXT, MeasureID INTEGER, PhaseID INTEGER, PhaseType INTEGER,"
      " PhasePolarity INTEGER, DatatypeID INTEGER, DataValue REAL, DataSDev REAL,"
      " Status INTEGER DEFAULT 0, N INTEGER);",
      kCreateDatasetItems,
      kCreateDatasets,
      kCreatePositions,
      kCreatePositionsIndex,
      kCreateGpsPositions,
      kCreateGpsPositionsIndex,
      "CREATE TABLE IF NOT EXISTS CommonSchemaVersion (Version INTEGER, Comment TEXT);",
      "INSERT INTO CommonSchemaVersion (Version, Comment) VALUES (3, 'Utveckling');",
      "CREATE TABLE IF NOT EXISTS Electrodes (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " SpreadID INTEGER, PosX INTEGER, PosY INTEGER, PosZ INTEGER, CurrentElectrode INTEGER,"
      " PotentialElectrode INTEGER, RemoteElectrode INTEGER, SwitchNumber INTEGER,"
      " SwitchAddress INTEGER, Cable INTEGER, Takeout TEXT);",
      " ;",
  };
  return list;
}

const StatementList& ProjectUpgradeTo3Statements() {
  // Runs only for files below version 3. Old tables are dropped, and the new ones and the Log
  // columns are added. Each distinct DPID and MeasureID pair already in DPV then becomes a
  // DP_MEASURE row marked Ready with '1'. The version 3 row is written last.
  static const StatementList list = {
      "DROP TABLE IF EXISTS Spreads;",
      "DROP TABLE IF EXISTS Protocols;",
      "DROP TABLE IF EXISTS ProtocolSpreads;",
      "DROP TABLE IF EXISTS SpreadPositions;",
      "DROP TABLE IF EXISTS SwitchTypes;",
      "DROP TABLE IF EXISTS Switches;",
      "DROP TABLE IF EXISTS Sequence;",
      "DROP TABLE IF EXISTS Electrodes;",
      kCreateDatasetItems,
      kCreateDatasets,
      "CREATE TABLE IF NOT EXISTS TaskElectrodes (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
      " TaskID INTEGER, ElectrodeKEY TEXT NOT NULL, PosX REAL DEFAULT 0, PosY REAL DEFAULT 0,"
      " PosZ REAL DEFAULT 0, TopologyX REAL DEFAULT 0, TopologyY REAL DEFAULT 0,"
      " TopologyZ REAL DEFAULT 0);",
      "ALTER TABLE Log ADD COLUMN EventClass int default 0;",
      "ALTER TABLE Log ADD COLUMN EventClassId TEXT default '';",
      kCreateDpMeasure,
      kCreateDpMeasureDpidIndex,
      kCreateDpMeasureMeasureIndex,
      "INSERT OR IGNORE INTO DP_MEASURE (DPID, MeasureID, Ready)"
      " SELECT DISTINCT DPID, MeasureID, '1' FROM DPV;",
      "INSERT INTO ProjectSchemaVersion (Version, Comment) VALUES (3, 'Dataset');",
  };
  return list;
}

const StatementList& ProjectUpgradeTo4Statements() {
  // Runs for any file below version 4, so a file at 3 runs only this list. SQLite rejects adding a
  // column that already exists, so the version check is what keeps these ALTERs from running twice
  // on a file.
  static const StatementList list = {
      "ALTER TABLE Measures ADD COLUMN PositionID integer default NULL;",
      "ALTER TABLE ElectrodeTestData ADD COLUMN PositionID integer default NULL;",
      "ALTER TABLE DP_ABMN ADD COLUMN Mode integer default 0;",
      "ALTER TABLE DP_ABMN ADD COLUMN ModeValue real default NULL;",
      kCreatePositions,
      kCreatePositionsIndex,
      kCreateGpsPositions,
      kCreateGpsPositionsIndex,
      "INSERT INTO ProjectSchemaVersion (Version, Comment) VALUES (4, 'Towed');",
  };
  return list;
}

const StatementList& RecalcRebuildStatements() {
  // Dropping and recreating DPV_RECALC with the DPV columns from QV_DPV_COLUMNS leaves it empty
  // after each rebuild. The index is dropped first because its CREATE has no IF NOT EXISTS.
  static const StatementList list = {
      "DROP TABLE IF EXISTS DPV_RECALC;",
      "DROP INDEX IF EXISTS DPV_RECALC_DPID;",
      "CREATE TABLE DPV_RECALC" QV_DPV_COLUMNS,
      "CREATE INDEX DPV_RECALC_DPID on DPV_RECALC (DPID);",
  };
  return list;
}

void RunStatementList(wxSQLite3Database& db, const StatementList& statements,
                      int progressTextId) {
  // The count includes the list's end mark, so the last statement shows less than 100%.
  const unsigned count = static_cast<unsigned>(statements.size()) + 1;
  unsigned shownPercent = 0;
  for (unsigned i = 0; i < statements.size(); ++i) {
    // With five statements, count is 6 and i = 0..4 gives 0, 16, 33, 50, 66. Nothing is shown for
    // the first statement, and the last shows 66.
    const unsigned percent = i * 100 / count;
    // Only a changed percentage is shown, and only on the main thread; other threads never advance
    // shownPercent.
    if (percent != shownPercent && wxThread::IsMain()) {
      ShowSchemaProgress(progressTextId, percent);
      shownPercent = percent;
    }
    // Each statement runs by itself. An exception ends the list here, skips the clearing below and
    // leaves the rollback to the caller's guard.
    db.ExecuteUpdate(statements[i]);
  }
  ClearSchemaProgress();
}

int ReadProjectSchemaVersion(wxSQLite3Database& db) {
  wxSQLite3ResultSet rows =
      db.ExecuteQuery("SELECT Version, Comment from ProjectSchemaVersion ORDER BY Version;");
  int version = 0;
  while (rows.NextRow()) version = rows.GetInt(0, 0);
  return version;
}

void UpgradeProjectSchema(wxSQLite3Database& db) {
  try {
    // Creation or all upgrades run in one transaction, so a file ends either at its old version or
    // fully upgraded.
    DbTransaction transaction(db, "project");
    // A file without any table (left by an interrupted creation, or a stray empty file)
    // gets the whole schema of a new project. A file with tables that cannot be read is
    // reported below and left as it is.
    if (db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master;") == 0) {
      RunStatementList(db, ProjectCreateStatements(), kCreatingProjectTextId);
      transaction.Commit();
      return;
    }
    const int version = ReadProjectSchemaVersion(db);
    // A file at 2 runs both lists and ends with rows for 3 and 4. A file at 3 runs only the
    // version 4 list, and a file at 4 runs none.
    if (version < 3) RunStatementList(db, ProjectUpgradeTo3Statements(), kCreatingProjectTextId);
    if (version < 4) RunStatementList(db, ProjectUpgradeTo4Statements(), kCreatingProjectTextId);
    ClearSchemaProgress();
    transaction.Commit();
  } catch (const wxSQLite3Exception& e) {
    // The error is only printed. The caller gets no result, and the guard has rolled back every
    // statement of the upgrade.
    PrintDbException(e, "project", __LINE__);
  }
}

namespace {

// Runs one statement list inside its own transaction; a failure rolls it back whole.
bool RunStatementListInTransaction(wxSQLite3Database& db, const StatementList& list) {
  try {
    DbTransaction transaction(db, "project");
    RunStatementList(db, list, kCreatingProjectTextId);
    ClearSchemaProgress();
    transaction.Commit();
    return true;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "project", __LINE__);
    return false;
  }
}

}  // namespace

bool CreateProjectSchema(wxSQLite3Database& db) {
  // Returns false after a rollback when any statement fails, for example when the file already
  // holds the DP_ABMN_TASKFOCUS index.
  return RunStatementListInTransaction(db, ProjectCreateStatements());
}

bool RebuildRecalcTable(wxSQLite3Database& db) {
  // The drop and the recreate share one transaction, so after a failure the previous DPV_RECALC is
  // still in place.
  return RunStatementListInTransaction(db, RecalcRebuildStatements());
}
