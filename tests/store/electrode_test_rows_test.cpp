// The electrode-test and station rows of a project: values as stored, failures printed.
#include <gtest/gtest.h>
#include <wx/log.h>

#include <filesystem>
#include <string>

#include "core/database.h"
#include "core/locks.h"
#include "layout/electrode.h"
#include "store/electrode_test_rows.h"
#include "store/project.h"
#include "store/station_rows.h"
#include "support/temp_dir.h"

namespace {

// A bare database file with only the two tables the row functions touch, built by hand instead of
// by a project schema; station 5 is the only station row.
class ProjectDb : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open(wxString::FromUTF8((dir_ / "project.db").string()));
    // PosX has REAL affinity, so a number is stored as real while non-numeric text such as "R"
    // stays text, which typeof() below tells apart.
    db_.ExecuteUpdate(
        "CREATE TABLE ElectrodeTestData (ID INTEGER PRIMARY KEY, TaskID INTEGER, StationID "
        "INTEGER, SwitchNumber INTEGER, SwitchAddress INTEGER, PosX REAL DEFAULT 0, PosY REAL "
        "DEFAULT 0, PosZ REAL DEFAULT 0, ResistanceValue REAL, CurrentValue Real, TestStatus "
        "INTEGER, UserSetting INTEGER, TxStatus INTEGER, Time TIMESTAMP DEFAULT "
        "CURRENT_TIMESTAMP, PositionId integer default NULL)");
    db_.ExecuteUpdate(
        "CREATE TABLE Stations (ID INTEGER PRIMARY KEY, TaskID INTEGER, SpreadPositionID "
        "INTEGER, PosX REAL, PosY REAL, PosZ REAL)");
    db_.ExecuteUpdate(
        "INSERT INTO Stations (ID,TaskID,SpreadPositionID,PosX,PosY,PosZ) "
        "VALUES (5,1,2,24,0,-1)");
  }
  void TearDown() override { db_.Close(); }

  TempDir dir_;
  Database db_;
};

// Two electrodes: one built with the final GridPoint flag set, carrying a switch address, a failed
// test, a resistance and a transmit status; the other at a plain position that passed, is set for
// use, and has a measured current and a position id.
TEST_F(ProjectDb, TestRowOfRemoteAndPlacedElectrodes) {
  Electrode remote(3, GridPoint(0, 0, 0, true));
  ExternalUnitConfig address;
  address.switchId = 2;
  address.address = 17;
  remote.SetSwitchAddress(address);
  remote.SetTestStatus(TEST_FAIL);
  remote.SetResistance(123456.7891234);
  remote.SetTxStatus(9);
  Electrode placed(4, GridPoint(1.23456, 2.5, -0.25));
  placed.SetTestStatus(TEST_OK);
  placed.SetUserSetting(USER_USE);
  placed.SetCurrent(0.02);
  placed.SetTestPositionId(11);

  InstrumentLocker lock(__FILE__, __LINE__);
  // Both rows go to task 7 at station 5.
  ASSERT_TRUE(SaveElectrodeTestResult(remote, db_, 7, 5));
  ASSERT_TRUE(SaveElectrodeTestResult(placed, db_, 7, 5));
  wxSQLite3ResultSet rows = db_.ExecuteQuery(
      "SELECT TaskID, StationID, SwitchNumber, SwitchAddress, typeof(PosX), PosX, PosY, PosZ, "
      "typeof(ResistanceValue), ResistanceValue, CurrentValue, TestStatus, UserSetting, TxStatus, "
      "PositionId FROM ElectrodeTestData ORDER BY ID");
  ASSERT_TRUE(rows.NextRow());
  EXPECT_EQ(7, rows.GetInt(0));
  EXPECT_EQ(5, rows.GetInt(1));
  EXPECT_EQ(2, rows.GetInt(2));
  EXPECT_EQ(17, rows.GetInt(3));
  // The flagged electrode's position is stored as the text "R", not as coordinates.
  EXPECT_EQ("text", rows.GetString(4));
  EXPECT_EQ("R", rows.GetString(5));
  EXPECT_EQ("real", rows.GetString(8));
  // 123456.7891234 is stored rounded to 123456.789123.
  EXPECT_DOUBLE_EQ(123456.789123, rows.GetDouble(9)) << "six decimals";
  EXPECT_EQ(TEST_FAIL, rows.GetInt(11));
  EXPECT_EQ(9, rows.GetInt(13));
  // An electrode whose test position id was never set stores -1.
  EXPECT_EQ(-1, rows.GetInt(14));
  ASSERT_TRUE(rows.NextRow());
  EXPECT_EQ("real", rows.GetString(4));
  // 1.23456 is rounded to 1.235, while 2.5 and -0.25 pass unchanged.
  EXPECT_DOUBLE_EQ(1.235, rows.GetDouble(5)) << "three decimals";
  EXPECT_DOUBLE_EQ(2.5, rows.GetDouble(6));
  EXPECT_DOUBLE_EQ(-0.25, rows.GetDouble(7));
  EXPECT_DOUBLE_EQ(0.02, rows.GetDouble(10));
  EXPECT_EQ(USER_USE, rows.GetInt(12));
  EXPECT_EQ(11, rows.GetInt(14));
  EXPECT_FALSE(rows.NextRow());
}

// With its table dropped the insert fails; the function prints the wxSQLite3 exception code and a
// "FILE:electrode:" tag to stderr and returns false instead of throwing.
TEST_F(ProjectDb, TestRowFailurePrintsAndGivesFalse) {
  db_.ExecuteUpdate("DROP TABLE ElectrodeTestData");
  Electrode e(1, GridPoint());
  InstrumentLocker lock(__FILE__, __LINE__);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveElectrodeTestResult(e, db_, 1, 1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("**** wxSQLite3 EXCEPTION code=")) << err;
  EXPECT_NE(std::string::npos, err.find("FILE:electrode:")) << err;
}

// LoadStation returns true without a query when asked for the id the station already has; a fresh
// station's id is -1.
TEST_F(ProjectDb, StationLoad) {
  Station fresh;
  EXPECT_TRUE(LoadStation(fresh, db_, -1)) << "a new station already has id -1";

  Station station;
  ASSERT_TRUE(LoadStation(station, db_, 5));
  EXPECT_EQ(5, station.GetId());
  EXPECT_DOUBLE_EQ(24, station.GetPosition().x);
  EXPECT_DOUBLE_EQ(-1, station.GetPosition().z);
  EXPECT_EQ(2, station.GetSpreadPositionId());

  db_.ExecuteUpdate("DROP TABLE Stations");
  // The table is gone, so only the same-id shortcut can make this call return true.
  EXPECT_TRUE(LoadStation(station, db_, 5)) << "same id: no query";

  // A different id that fails returns false and leaves position and spread position as they were.
  EXPECT_FALSE(LoadStation(station, db_, -1));
  EXPECT_DOUBLE_EQ(24, station.GetPosition().x) << "position kept";
  EXPECT_EQ(2, station.GetSpreadPositionId());

  testing::internal::CaptureStderr();
  // A real query against the dropped table prints the exception and returns false.
  EXPECT_FALSE(LoadStation(station, db_, 6));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("wxSQLite3 EXCEPTION"));
}

// Id 99 has no row, so the load fails; a failed load must not leave 99 as the station id, or the
// second call would take the same-id shortcut and return true.
TEST_F(ProjectDb, StationWithoutRowIsNotTakenAsRead) {
  Station station;
  EXPECT_FALSE(LoadStation(station, db_, 99));
  EXPECT_FALSE(LoadStation(station, db_, 99)) << "a second call must not answer from a cache";
  // The spread position keeps its default of -1.
  EXPECT_EQ(-1, station.GetSpreadPositionId());
}

// The same rows through a project's own database with the real schema.
TEST(ProjectRows, StationAndTestRowThroughTheProject) {
  // Silences wx log output for the scope of the test.
  wxLogNull quiet;
  TempDir dir;
  Project project;
  ASSERT_TRUE(project.OpenDirectory(wxString::FromUTF8(dir.path().string())));
  ASSERT_TRUE(project.CreateSchema());
  project.GetDatabase().ExecuteUpdate(
      "INSERT INTO Stations (ID,TaskID,SpreadPositionID,PosX,PosY,PosZ) VALUES (3,1,1,48,0,0)");
  Station station;
  // The same loader, given the project instead of a Database.
  ASSERT_TRUE(LoadStation(station, project, 3));
  EXPECT_DOUBLE_EQ(48, station.GetPosition().x);

  Electrode e(1, GridPoint(0, 0, 0, true));
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(SaveElectrodeTestResult(e, project, 1, 3));
  }
  // The real schema keeps "R" for the flagged electrode, just as the hand-made table does.
  EXPECT_EQ("R", project.GetDatabase()
                     .ExecuteQuery("SELECT PosX FROM ElectrodeTestData WHERE StationID = 3")
                     .GetString(0));
  project.Close();
}

TEST(ProjectRows, ProjectWithoutUsableDatabaseGivesFalse) {
  wxLogNull quiet;
  TempDir dir;
  // OpenDirectory still succeeds, but the loads and saves that follow fail.
  std::filesystem::create_directories(dir / "project.db");  // a folder where the file belongs
  Project project;
  ASSERT_TRUE(project.OpenDirectory(wxString::FromUTF8(dir.path().string())));
  Station station;
  testing::internal::CaptureStderr();
  // Both calls return false; only the save's tag is checked in the captured output, and the
  // station keeps id -1.
  EXPECT_FALSE(LoadStation(station, project, 3));
  Electrode e(1, GridPoint());
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_FALSE(SaveElectrodeTestResult(e, project, 1, 3));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("FILE:electrode:")) << err;
  EXPECT_EQ(-1, station.GetId());
}

}  // namespace
