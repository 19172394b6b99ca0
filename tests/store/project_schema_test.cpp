// The project schema on real files: a new file holds exactly the current schema and its
// fixed rows; older files built from SQL fixtures are upgraded whole or not at all.
#include "store/project_schema.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/wxsqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "store/store_fixture.h"
#include "support/temp_dir.h"

namespace {

class SchemaFile {
 public:
  // Opening a path that does not exist creates an empty SQLite file. The busy timeout makes a
  // locked database wait up to 5000 ms instead of failing at once.
  explicit SchemaFile(const std::filesystem::path& path) {
    db.Open(wxString(path.string()));
    db.SetBusyTimeout(5000);
  }
  // The connection closes when the object goes out of scope. The damaged-file case relies on this
  // before it compares the bytes.
  ~SchemaFile() { db.Close(); }

  // SQLite's internal tables are excluded, so the set holds only the schema's own tables.
  std::set<std::string> Tables() {
    std::set<std::string> names;
    wxSQLite3ResultSet rows = db.ExecuteQuery(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%';");
    while (rows.NextRow()) names.insert(rows.GetString(0).utf8_string());
    return names;
  }
  std::set<std::string> Columns(const char* table) {
    std::set<std::string> names;
    wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format("PRAGMA table_info(%s);", table));
    while (rows.NextRow()) names.insert(rows.GetString(1).utf8_string());
    return names;
  }
  // Each row's columns are joined with "|". Rows come in the order the query returns them.
  std::vector<std::string> Rows(const char* sql) {
    std::vector<std::string> out;
    wxSQLite3ResultSet rows = db.ExecuteQuery(sql);
    while (rows.NextRow()) {
      std::string row;
      for (int c = 0; c < rows.GetColumnCount(); ++c)
        row += (c ? "|" : "") + rows.GetString(c).utf8_string();
      out.push_back(row);
    }
    return out;
  }

  wxSQLite3Database db;
  // As a member, this keeps logging off for the whole life of the file object, which is why the
  // progress test turns logging back on itself.
  wxLogNull quiet;  // no progress lines on the test's output
};

TEST(ProjectSchema, NewFileHoldsExactlyTheCurrentSchemaAndFixedRows) {
  TempDir dir;
  SchemaFile file(dir / "project.db");
  CreateProjectSchema(file.db);

  const std::set<std::string> expected = {
      "ProjectSchemaVersion", "Stations", "Tasks", "DP_ABMN", "Sessions", "Measures",
      "DP_MEASURE", "Datatype", "DPV", "EventSources", "Log", "ElectrodeTestData",
      "ExternalData", "DatasetItems", "Datasets", "Positions", "GPSPositions",
      "CommonSchemaVersion", "Electrodes"};
  // The comparison is exact, so one extra or one missing table fails it.
  EXPECT_EQ(file.Tables(), expected);
  EXPECT_EQ(file.Rows("SELECT Version, Comment FROM ProjectSchemaVersion;"),
            std::vector<std::string>{"4|Towed"});
  EXPECT_EQ(file.Rows("SELECT Version, Comment FROM CommonSchemaVersion;"),
            std::vector<std::string>{"3|Utveckling"});

  // Rows are checked by position without ORDER BY, so row 1 is the one with ID 2 and row 12 the
  // one with ID 13.
  const std::vector<std::string> datatypes = file.Rows("SELECT ID, Name, Unit FROM Datatype;");
  ASSERT_EQ(datatypes.size(), 13u);
  EXPECT_EQ(datatypes[1], "2|\xcf\x81" "app|\xce\xa9m");  // UTF-8 of rho and Omega
  EXPECT_EQ(datatypes[8], "9|IP\xce\x94U|V");
  EXPECT_EQ(datatypes[12], "13|Temp|C");

  const std::vector<std::string> sources = file.Rows("SELECT ID, Name FROM EventSources;");
  ASSERT_EQ(sources.size(), 13u);
  EXPECT_EQ(sources[0], "1|Instrument");
  EXPECT_EQ(sources[6], "7|DOX Remote Control Protocol");
  EXPECT_EQ(sources[12], "13|3G");

  const std::set<std::string> logColumns = {
      "ID", "Time", "PosLatitude", "PosLongitude", "PosQuality", "IntPowerVolt",
      "ExtPowerVolt", "Temp", "Light", "SourceTypeID", "SourceID", "TaskID", "MeasureID",
      "WhatEnglish", "What", "Data", "EventClass", "EventClassId"};
  EXPECT_EQ(file.Columns("Log"), logColumns);

  // Opening it again runs no upgrade.
  UpgradeProjectSchema(file.db);
  // The version table still holds the single row 4.
  EXPECT_EQ(file.Rows("SELECT Version FROM ProjectSchemaVersion;"),
            std::vector<std::string>{"4"});
}

TEST(ProjectSchema, CreatingTwiceFailsAndChangesNothing) {
  TempDir dir;
  SchemaFile file(dir / "project.db");
  ASSERT_TRUE(CreateProjectSchema(file.db));
  // The second creation fails because the tables exist. The unchanged counts below show it
  // inserted nothing before failing.
  EXPECT_FALSE(CreateProjectSchema(file.db));
  EXPECT_EQ(file.Rows("SELECT COUNT(*) FROM ProjectSchemaVersion;"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(file.Rows("SELECT COUNT(*) FROM Datatype;"), std::vector<std::string>{"13"});
  EXPECT_TRUE(file.db.GetAutoCommit()) << "the failed transaction must be rolled back";
}

TEST(ProjectSchema, OlderFilesAreUpgradedNewerOnesLeftAlone) {
  // An empty fixture would make an empty file, which is then built as a new project, so a missing
  // fixture is stopped here.
  const std::string v2 = ReadFixture("project_v2.sql");
  const std::string v3 = ReadFixture("project_v3.sql");
  ASSERT_FALSE(v2.empty());
  ASSERT_FALSE(v3.empty());
  // versions lists every row of the version table after the upgrade. The version-2 fixture holds 1
  // and 2 and gains 3 and 4. An empty table gains only 3 and 4. The version-3 fixture holds 2 and
  // 3 and gains 4. A row above 4 stops any upgrade.
  struct Case {
    const char* legend;
    std::string sql;
    std::vector<std::string> versions;
  } cases[] = {
      {"version 2 runs both lists", v2, {"1", "2", "3", "4"}},
      {"empty version table runs both lists",
       v2 + "DELETE FROM ProjectSchemaVersion;", {"3", "4"}},
      {"version 3 runs only the second list", v3, {"2", "3", "4"}},
      {"version 5 is left alone", v3 + "INSERT INTO ProjectSchemaVersion VALUES (5,'Later');",
       {"2", "3", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case gets its own directory, so no file carries over between cases.
    TempDir dir;
    BuildFromSql(dir / "project.db", c.sql);
    SchemaFile file(dir / "project.db");
    UpgradeProjectSchema(file.db);
    EXPECT_EQ(file.Rows("SELECT Version FROM ProjectSchemaVersion ORDER BY Version;"),
              c.versions);
    // A file counts as upgraded when 4 is its last version. The columns and the table that the
    // upgrades add must then exist, and otherwise must be absent.
    const bool upgraded = c.versions.back() == "4";
    EXPECT_EQ(file.Columns("DP_ABMN").count("ModeValue"), upgraded ? 1u : 0u);
    EXPECT_EQ(file.Columns("Measures").count("PositionID"), upgraded ? 1u : 0u);
    EXPECT_EQ(file.Tables().count("Positions"), upgraded ? 1u : 0u);
    // Log has EventClassId in every case, whether the file was upgraded or left alone.
    EXPECT_EQ(file.Columns("Log").count("EventClassId"), 1u);
  }
}

TEST(ProjectSchema, UpgradeTo3MarksEveryMeasuredPairAndKeepsExistingMarks) {
  TempDir dir;
  BuildFromSql(dir / "project.db", ReadFixture("project_v2.sql"));
  SchemaFile file(dir / "project.db");
  UpgradeProjectSchema(file.db);
  // The expected marks are listed in MeasureID-then-DPID order, so both the set of rows and their
  // Ready values must match exactly.
  EXPECT_EQ(file.Rows("SELECT DPID, MeasureID, Ready FROM DP_MEASURE ORDER BY MeasureID, DPID;"),
            (std::vector<std::string>{"1|10|1", "2|10|0", "1|11|1"}));
  const std::set<std::string> tables = file.Tables();
  // The upgrade drops these three older tables and creates TaskElectrodes.
  EXPECT_EQ(tables.count("Spreads") + tables.count("Electrodes") + tables.count("Sequence"), 0u);
  EXPECT_EQ(tables.count("TaskElectrodes"), 1u);
  // The single Log row gets class 0 and no class id.
  EXPECT_EQ(file.Rows("SELECT EventClass, EventClassId FROM Log;"),
            std::vector<std::string>{"0|"});
}

TEST(ProjectSchema, FailingUpgradeIsRolledBackWhole) {
  // The version-2 file already has a column that the upgrade to 3 adds: that statement fails
  // after the drops, and every earlier statement must be undone with it.
  TempDir dir;
  BuildFromSql(dir / "project.db",
               ReadFixture("project_v2.sql") + "ALTER TABLE Log ADD COLUMN EventClass int;");
  SchemaFile file(dir / "project.db");
  UpgradeProjectSchema(file.db);
  // The version stays at 2. The dropped table is back, the added one is absent, and no transaction
  // is left open.
  EXPECT_EQ(file.Rows("SELECT MAX(Version) FROM ProjectSchemaVersion;"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(file.Tables().count("Spreads"), 1u);
  EXPECT_EQ(file.Tables().count("Datasets"), 0u);
  EXPECT_TRUE(file.db.GetAutoCommit());
}

TEST(ProjectSchema, FileWithoutTablesGetsTheNewSchemaAndOthersAreLeftAlone) {
  TempDir dir;
  {
    SCOPED_TRACE("no table at all: as a new project");
    // Opening the path creates an empty file, which the upgrade treats as a new project.
    SchemaFile file(dir / "empty.db");
    UpgradeProjectSchema(file.db);
    EXPECT_EQ(file.Rows("SELECT MAX(Version) FROM ProjectSchemaVersion;"),
              std::vector<std::string>{"4"});
    EXPECT_EQ(file.Tables().count("Tasks"), 1u);
    EXPECT_TRUE(file.db.GetAutoCommit());
  }
  {
    SCOPED_TRACE("tables but no version table: reported, unchanged");
    // A file with other tables but no version table reports SQLite's "no such table" error on
    // stderr and keeps only its own table.
    BuildFromSql(dir / "other.db", "CREATE TABLE Other (v INTEGER);");
    SchemaFile file(dir / "other.db");
    testing::internal::CaptureStderr();
    UpgradeProjectSchema(file.db);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no such table"), std::string::npos);
    EXPECT_EQ(file.Tables(), std::set<std::string>{"Other"});
    EXPECT_TRUE(file.db.GetAutoCommit());
  }
  {
    SCOPED_TRACE("damaged file: reported, bytes unchanged, never removed");
    // 4096 bytes of 'x' are not a SQLite file, so the upgrade reports an exception. The inner
    // scope closes the connection before the bytes are compared.
    const std::string garbage(4096, 'x');
    dir.WriteFile("damaged.db", garbage);
    {
      SchemaFile file(dir / "damaged.db");
      testing::internal::CaptureStderr();
      UpgradeProjectSchema(file.db);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("EXCEPTION"), std::string::npos);
    }
    EXPECT_EQ(TempDir::ReadFile(dir / "damaged.db"), garbage);
  }
}

// Collects the status texts shown while a list runs.
class StatusTextLog : public wxLog {
 public:
  std::vector<std::string> texts;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level == wxLOG_Status) texts.push_back(msg.utf8_string());
  }
};

TEST(ProjectSchema, ProgressIsShownOnEveryWholePercentChangeAndCleared) {
  TempDir dir;
  SchemaFile file(dir / "project.db");
  // Logging is turned on and this target installed only around the two calls. The previous target
  // is restored afterwards, so later tests log as before.
  wxLog::EnableLogging(true);  // the file's quiet switch would hide what is tested here
  StatusTextLog log;
  wxLog* previous = wxLog::SetActiveTarget(&log);
  CreateProjectSchema(file.db);
  RebuildRecalcTable(file.db);
  wxLog::SetActiveTarget(previous);

  ASSERT_FALSE(log.texts.empty());
  EXPECT_EQ(log.texts.front(), "Creating Project 1%");
  // The first empty text marks where the creation cleared its progress. The text just before it
  // must be the creation's last percentage.
  const auto lastOfCreation = std::find(log.texts.begin(), log.texts.end(), "");
  ASSERT_NE(lastOfCreation, log.texts.begin());
  EXPECT_EQ(*(lastOfCreation - 1), "Creating Project 96%");
  // The rebuild's four statements show 20, 40 and 60 percent, then the text is cleared.
  const std::vector<std::string> tail(log.texts.end() - 5, log.texts.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Creating Project 20%", "Creating Project 40%",
                                            "Creating Project 60%", "", ""}));
}

TEST(ProjectSchema, RecalcTableIsRebuiltEmpty) {
  TempDir dir;
  SchemaFile file(dir / "project.db");
  CreateProjectSchema(file.db);
  // The second rebuild drops the inserted row, leaving a table with DPV's columns and exactly one
  // index.
  ASSERT_TRUE(RebuildRecalcTable(file.db));
  file.db.ExecuteUpdate("INSERT INTO DPV_RECALC (DPID, DataValue) VALUES (1, 2.0);");
  ASSERT_TRUE(RebuildRecalcTable(file.db));
  EXPECT_EQ(file.Rows("SELECT COUNT(*) FROM DPV_RECALC;"), std::vector<std::string>{"0"});
  EXPECT_EQ(file.Columns("DPV_RECALC"), file.Columns("DPV"));
  EXPECT_EQ(file.Rows("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='DPV_RECALC';"),
            std::vector<std::string>{"DPV_RECALC_DPID"});
}

}  // namespace
