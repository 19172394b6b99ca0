#include "layout/electrode.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <memory>
#include <string>

#include "core/database.h"
#include "core/locks.h"
#include "layout/spread.h"
#include "store/project.h"
#include "support/temp_dir.h"

namespace {

const wxString kDataDir = wxString(QV_TEST_DATA_DIR) + "/layout/";

Electrode* ByName(Spread& spread, const wxString& name) {
  std::vector<SpreadItem*> items;
  spread.ListItems(items);
  for (SpreadItem* item : items) {
    if (item->GetName() == name) return AsKindOf<Electrode>(item);
  }
  return nullptr;
}

TEST(ElectrodeFields, ReadFromTheSpreadFile) {
  struct Row {
    const char* name;
    int id;
    bool remote;
    double x, y, z;
    bool tx, rx;
    int switchId, address;
  };
  const Row rows[] = {
      {"remote", 1, true, 0, 0, 0, true, true, 1, 5},
      {"x-only", 2, false, 3, 0, 0, true, true, 1, -1},
      {"usage-TX", 3, false, 0, 0, 0, true, true, 1, -1},
      {"usage-rx", 4, false, 0, 0, 0, false, true, 1, -1},
      {"usage-none", 5, false, 0, 0, 0, false, true, 1, -1},
      {"id-fraction", 12, false, 1, 2, -3.5, true, true, 1, -1},
      {"id-text", 0, true, 0, 0, 0, true, true, 0, 0},
      {"switch", 8, false, 0, 0, 0, true, true, 2, 17},
  };
  Spread spread;
  spread.Load(kDataDir + "electrode_fields.xml");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Electrode* e = ByName(spread, r.name);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(r.id, e->GetId());
    const GridPoint& p = e->GetPosition();
    EXPECT_EQ(r.remote, p.remote);
    EXPECT_DOUBLE_EQ(r.x, p.x);
    EXPECT_DOUBLE_EQ(r.y, p.y);
    EXPECT_DOUBLE_EQ(r.z, p.z);
    EXPECT_EQ(r.tx, e->MayTransmit());
    EXPECT_EQ(r.rx, e->MayReceive());
    EXPECT_EQ(r.switchId, e->GetSwitchAddress().switchId);
    EXPECT_EQ(r.address, e->GetSwitchAddress().address);
  }
  // The name given as an attribute is not read: the electrode with Id 9 has no name.
  Electrode* nine = spread.GetElectrode(9);
  ASSERT_NE(nullptr, nine);
  EXPECT_EQ("", nine->GetName());
}

// Electrode on the given switch address with the given state.
struct Config {
  int id = 1;
  int switchId = 1;
  int address = 5;
  bool tx = true;
  int status = TEST_NOT_TESTED;
  int user = USER_NONE;
  int ab = 1;
  int mn = 0;
};

std::unique_ptr<Electrode> Make(const Config& s) {
  auto made = std::make_unique<Electrode>(s.id, GridPoint());
  Electrode& e = *made;
  ExternalUnitConfig address;
  address.switchId = s.switchId;
  address.address = s.address;
  e.SetSwitchAddress(address);
  e.SetUsage(s.tx, true);
  e.SetTestStatus(s.status);
  e.SetUserSetting(s.user);
  e.SetABCount(s.ab);
  e.SetMNCount(s.mn);
  return made;
}

// Roles 1-4 as bits 1-4 of a mask.
int RoleMask(const Electrode& e, bool (Electrode::*pred)(int) const) {
  int mask = 0;
  for (int role = ROLE_A; role <= ROLE_N; ++role) {
    if ((e.*pred)(role)) mask |= 1 << role;
  }
  return mask;
}

TEST(ElectrodePredicates, Table) {
  constexpr int kAll = 0x1E;  // roles A, B, M, N
  constexpr int kMN = 0x18;   // roles M, N
  struct Row {
    const char* legend;
    Config setup;
    bool excluded, excludedUserOnly, excludedOrOk, candidate, inTest;
    int takeRole, usedAs;
  };
  auto with = [](auto change) {
    Config s;
    change(s);
    return s;
  };
  const Row rows[] = {
      {"plain relay electrode in use", Config{}, false, false, false, true, true, kAll, kAll},
      {"not in use by the protocol", with([](Config& s) { s.ab = 0; }), false, false, false, false,
       false, kAll, kAll},
      {"excluded by the user: no test, no use, switching still possible",
       with([](Config& s) { s.user = USER_EXCLUDE; }), true, true, true, false, false, kAll, 0},
      {"excluded as bad", with([](Config& s) { s.user = USER_EXCLUDE_BAD; }), true, true, true,
       false, false, kAll, 0},
      {"failed test: excluded unless user only", with([](Config& s) { s.status = TEST_FAIL; }),
       true, false, false, true, true, kAll, 0},
      {"fatal test", with([](Config& s) { s.status = TEST_FATAL; }), true, false, false, true, true,
       kAll, 0},
      {"tested ok: no second test", with([](Config& s) { s.status = TEST_OK; }), false, false, true,
       false, false, kAll, kAll},
      {"receive only: M and N only", with([](Config& s) { s.tx = false; }), false, false, false,
       false, false, 0, kMN},
      {"terminal B: role B only", with([](Config& s) { s.switchId = 0, s.address = 2; }), false,
       false, false, true, true, 1 << ROLE_B, 1 << ROLE_B},
      {"terminal address 5: no role", with([](Config& s) { s.switchId = 0, s.address = 5; }), false,
       false, false, true, true, 0, 0},
      {"terminal M: never a test candidate", with([](Config& s) { s.switchId = 0, s.address = 3; }),
       false, false, false, false, false, 1 << ROLE_M, 1 << ROLE_M},
      {"borehole probe: no role, no test", with([](Config& s) { s.switchId = 3; }), false, false,
       false, false, false, 0, kAll},
      {"no address: candidate but not in the test", with([](Config& s) { s.address = -1; }), false,
       false, false, true, false, 0, 0},
      {"no id: never used", with([](Config& s) { s.id = -1; }), false, false, false, true, true,
       kAll, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const auto made = Make(r.setup);
    const Electrode& e = *made;
    EXPECT_EQ(r.excluded, e.IsExcluded());
    EXPECT_EQ(r.excludedUserOnly, e.IsExcluded(true));
    EXPECT_EQ(r.excludedOrOk, e.IsExcludedOrOk());
    EXPECT_EQ(r.candidate, e.IsTestCandidate());
    EXPECT_EQ(r.inTest, e.TakesPartInTest());
    EXPECT_EQ(r.takeRole, RoleMask(e, &Electrode::CanTakeRole));
    EXPECT_EQ(r.usedAs, RoleMask(e, &Electrode::CanBeUsedAs));
  }
  // Role G (0) is no terminal role and needs a transmitting electrode.
  EXPECT_TRUE(Make(with([](Config& s) { s.switchId = 0, s.address = 3; }))->CanBeUsedAs(ROLE_G));
  EXPECT_FALSE(Make(with([](Config& s) { s.tx = false; }))->CanBeUsedAs(ROLE_G));
}

TEST(ElectrodePredicates, SameElectrodeComparesAddressAndName) {
  auto a = Make(Config{});
  auto b = Make(Config{});
  a->SetName("E1");
  b->SetName("E1");
  b->SetId(9);  // ids do not take part
  EXPECT_TRUE(a->IsSameElectrode(*b));
  b->SetName("E2");
  EXPECT_FALSE(a->IsSameElectrode(*b));
  Config other;
  other.address = 6;
  auto c = Make(other);
  c->SetName("E1");
  EXPECT_FALSE(a->IsSameElectrode(*c));
}

TEST(GridPosition, SumsStationCableAndElectrode) {
  Spread spread;
  Station station;
  spread.SetStation(&station);
  auto* cable = new Cable;
  cable->SetPosition(GridPoint(10, 0, 0));
  spread.AddChild(cable);
  auto* e = new Electrode(1, GridPoint(2, 0, 0));
  cable->AddChild(e);
  auto* remote = new Electrode(2, GridPoint(7, 7, 7, true));
  cable->AddChild(remote);

  struct Row {
    const char* legend;
    GridPoint station;
    const Electrode* electrode;
    GridPoint expected;
  };
  const Row rows[] = {
      {"station plus cable plus electrode", GridPoint(100, 0, 0), e, GridPoint(112, 0, 0)},
      {"remote station gives the station's point", GridPoint(100, 5, 0, true), e,
       GridPoint(100, 5, 0, true)},
      {"remote electrode gives its own point", GridPoint(100, 0, 0), remote,
       GridPoint(7, 7, 7, true)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    station.SetPosition(r.station);
    const GridPoint p = r.electrode->GetGridPosition(false);
    EXPECT_EQ(r.expected.remote, p.remote);
    EXPECT_DOUBLE_EQ(r.expected.x, p.x);
    EXPECT_DOUBLE_EQ(r.expected.y, p.y);
    EXPECT_DOUBLE_EQ(r.expected.z, p.z);
  }
  EXPECT_DOUBLE_EQ(2, e->GetGridPosition(true).x);
  EXPECT_EQ(e, spread.FindDescendant(e));
  Electrode stranger;
  EXPECT_EQ(nullptr, spread.FindDescendant(&stranger));
}

TEST(ElectrodeTexts, StatusAndSettingTexts) {
  const std::pair<int, const char*> status[] = {
      {-1, "?"}, {0, "?"}, {1, "Fatal"}, {2, "Fail"}, {3, "Bad"}, {4, "OK"}, {5, "Test error"}};
  for (const auto& [value, text] : status) {
    SCOPED_TRACE(value);
    EXPECT_EQ(text, TestStatusText(value));
  }
  const std::pair<int, const char*> setting[] = {
      {-1, "?"}, {0, ""}, {1, "Use"}, {2, "Exclude"}, {3, "Exclude bad"}, {4, "? error"}};
  for (const auto& [value, text] : setting) {
    SCOPED_TRACE(value);
    EXPECT_EQ(text, UserSettingText(value));
  }
}

TEST(ElectrodeTexts, ListColumns) {
  struct Row {
    const char* legend;
    bool tx, rx;
    int ab, mn, user;
    const char* col0;
    const char* col4;
    const char* col5;
  };
  const Row rows[] = {
      {"in both roles", true, true, 3, 2, USER_NONE, "", "(AB:3 MN:2)", "Normal"},
      {"transmit and receive, only AB used", true, true, 3, 0, USER_USE, "", "(AB:3)", "Use"},
      {"receive only", false, true, 3, 2, USER_EXCLUDE, "X", "(MN:2)", "Exclude"},
      {"transmit only with MN uses", true, false, 0, 2, USER_EXCLUDE_BAD, "x", "", ""},
      {"unused", true, true, 0, 0, USER_NONE, "", "", "Normal"},
      {"neither transmit nor receive", false, false, 0, 0, USER_NONE, "", "(Not active)", "Normal"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Electrode e(1, GridPoint(1.5, 0, -2));
    e.SetName("E1");
    e.SetUsage(r.tx, r.rx);
    e.SetABCount(r.ab);
    e.SetMNCount(r.mn);
    e.SetUserSetting(r.user);
    EXPECT_EQ(r.col0, e.GetColumnText(0, nullptr));
    EXPECT_EQ("E1", e.GetColumnText(1, nullptr));
    EXPECT_EQ("<1.5;0;-2>", e.GetColumnText(2, nullptr));
    EXPECT_EQ(r.col4, e.GetColumnText(4, nullptr));
    EXPECT_EQ(r.col5, e.GetColumnText(5, nullptr));
    EXPECT_EQ("", e.GetColumnText(6, nullptr));
    EXPECT_EQ("", e.GetColumnText(7, nullptr));
  }

  // Column 3: resistance with three digits and its unit before the status text for Bad and
  // Ok; the status text and the resistance with two digits in parentheses for the others.
  Electrode e(1, GridPoint());
  e.SetResistance(1500);
  const std::pair<int, const char*> column3[] = {{TEST_OK, "1.50k\u03a9 Ok"},
                                                 {TEST_BAD, "1.50k\u03a9 Bad"},
                                                 {TEST_NOT_TESTED, "(1.5)"},
                                                 {TEST_FATAL, " Error(1.5)"},
                                                 {TEST_FAIL, " *No contact*(1.5)"}};
  for (const auto& [value, text] : column3) {
    SCOPED_TRACE(value);
    e.SetTestStatus(value);
    EXPECT_EQ(wxString::FromUTF8(text), e.GetColumnText(3, nullptr));
  }

  Cable cable;
  cable.SetName("C1");
  EXPECT_EQ("C1", cable.GetColumnText(1, nullptr));
  EXPECT_EQ("", cable.GetColumnText(2, nullptr));
  Station station;
  station.SetName("S");
  station.SetPosition(GridPoint(24, 0, 0));
  EXPECT_EQ("<24;0;0>", station.GetColumnText(2, nullptr));

  Electrode both(1, GridPoint());
  EXPECT_TRUE(both.GetPositionRoleText(nullptr).EndsWith("PC"));
  both.SetUsage(false, true);
  EXPECT_TRUE(both.GetPositionRoleText(nullptr).EndsWith("P"));
}

TEST(ElectrodeClear, TestDataUsageAndUserSetting) {
  auto filled = [] {
    auto made = std::make_unique<Electrode>(1, GridPoint());
    Electrode& e = *made;
    e.SetTestStatus(TEST_BAD);
    e.SetUserSetting(USER_EXCLUDE);
    e.SetResistance(10);
    e.SetCurrent(0.1);
    e.SetTestPositionId(4);
    e.SetABCount(2);
    e.SetMNCount(3);
    e.SetTxStatus(0x40);
    return made;
  };
  auto ap = filled();
  Electrode& a = *ap;
  a.ClearTestStatus(false);
  EXPECT_EQ(TEST_NOT_TESTED, a.GetTestStatus());
  EXPECT_EQ(USER_EXCLUDE, a.GetUserSetting());
  EXPECT_EQ(2, a.GetABCount());

  auto bp = filled();
  Electrode& b = *bp;
  b.ClearTestData(true);
  EXPECT_EQ(TEST_NOT_TESTED, b.GetTestStatus());
  EXPECT_EQ(USER_NONE, b.GetUserSetting());
  EXPECT_EQ(0, b.GetResistance());
  EXPECT_EQ(0, b.GetCurrent());
  EXPECT_EQ(-1, b.GetTestPositionId());
  EXPECT_EQ(0, b.GetABCount() + b.GetMNCount());
  EXPECT_EQ(0x40, b.GetTxStatus()) << "the transmitter status survives";

  auto cp = filled();
  Electrode& c = *cp;
  c.ClearUsage();
  EXPECT_EQ(0, c.GetABCount() + c.GetMNCount());
  EXPECT_EQ(TEST_BAD, c.GetTestStatus());
}

class ProjectDb : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open(wxString::FromUTF8((dir_ / "project.db").string()));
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
  ASSERT_TRUE(remote.SaveTestResult(db_, 7, 5));
  ASSERT_TRUE(placed.SaveTestResult(db_, 7, 5));
  wxSQLite3ResultSet rows = db_.ExecuteQuery(
      "SELECT TaskID, StationID, SwitchNumber, SwitchAddress, typeof(PosX), PosX, PosY, PosZ, "
      "typeof(ResistanceValue), ResistanceValue, CurrentValue, TestStatus, UserSetting, TxStatus, "
      "PositionId FROM ElectrodeTestData ORDER BY ID");
  ASSERT_TRUE(rows.NextRow());
  EXPECT_EQ(7, rows.GetInt(0));
  EXPECT_EQ(5, rows.GetInt(1));
  EXPECT_EQ(2, rows.GetInt(2));
  EXPECT_EQ(17, rows.GetInt(3));
  EXPECT_EQ("text", rows.GetString(4));
  EXPECT_EQ("R", rows.GetString(5));
  EXPECT_EQ("real", rows.GetString(8));
  EXPECT_DOUBLE_EQ(123456.789123, rows.GetDouble(9)) << "six decimals";
  EXPECT_EQ(TEST_FAIL, rows.GetInt(11));
  EXPECT_EQ(9, rows.GetInt(13));
  EXPECT_EQ(-1, rows.GetInt(14));
  ASSERT_TRUE(rows.NextRow());
  EXPECT_EQ("real", rows.GetString(4));
  EXPECT_DOUBLE_EQ(1.235, rows.GetDouble(5)) << "three decimals";
  EXPECT_DOUBLE_EQ(2.5, rows.GetDouble(6));
  EXPECT_DOUBLE_EQ(-0.25, rows.GetDouble(7));
  EXPECT_DOUBLE_EQ(0.02, rows.GetDouble(10));
  EXPECT_EQ(USER_USE, rows.GetInt(12));
  EXPECT_EQ(11, rows.GetInt(14));
  EXPECT_FALSE(rows.NextRow());
}

TEST_F(ProjectDb, TestRowFailurePrintsAndGivesFalse) {
  db_.ExecuteUpdate("DROP TABLE ElectrodeTestData");
  Electrode e(1, GridPoint());
  InstrumentLocker lock(__FILE__, __LINE__);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(e.SaveTestResult(db_, 1, 1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("**** wxSQLite3 EXCEPTION code=")) << err;
  EXPECT_NE(std::string::npos, err.find("FILE:electrode:")) << err;
}

TEST_F(ProjectDb, StationLoad) {
  Station fresh;
  EXPECT_TRUE(fresh.Load(db_, -1)) << "a new station already has id -1";

  Station station;
  ASSERT_TRUE(station.Load(db_, 5));
  EXPECT_EQ(5, station.GetId());
  EXPECT_DOUBLE_EQ(24, station.GetPosition().x);
  EXPECT_DOUBLE_EQ(-1, station.GetPosition().z);
  EXPECT_EQ(2, station.GetSpreadPositionId());

  db_.ExecuteUpdate("DROP TABLE Stations");
  EXPECT_TRUE(station.Load(db_, 5)) << "same id: no query";

  EXPECT_FALSE(station.Load(db_, -1));
  EXPECT_DOUBLE_EQ(24, station.GetPosition().x) << "position kept";
  EXPECT_EQ(2, station.GetSpreadPositionId());

  testing::internal::CaptureStderr();
  EXPECT_FALSE(station.Load(db_, 6));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("wxSQLite3 EXCEPTION"));
}

TEST_F(ProjectDb, StationWithoutRowIsNotTakenAsRead) {
  Station station;
  EXPECT_FALSE(station.Load(db_, 99));
  EXPECT_FALSE(station.Load(db_, 99)) << "a second call must not answer from a cache";
  EXPECT_EQ(-1, station.GetSpreadPositionId());
}

// The same rows through a project's own database with the real schema.
TEST(ProjectRows, StationAndTestRowThroughTheProject) {
  wxLogNull quiet;
  TempDir dir;
  Project project;
  ASSERT_TRUE(project.OpenDirectory(wxString::FromUTF8(dir.path().string())));
  ASSERT_TRUE(project.CreateSchema());
  project.GetDatabase().ExecuteUpdate(
      "INSERT INTO Stations (ID,TaskID,SpreadPositionID,PosX,PosY,PosZ) VALUES (3,1,1,48,0,0)");
  Station station;
  ASSERT_TRUE(station.Load(project, 3));
  EXPECT_DOUBLE_EQ(48, station.GetPosition().x);

  Electrode e(1, GridPoint(0, 0, 0, true));
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(e.SaveTestResult(project, 1, 3));
  }
  EXPECT_EQ("R", project.GetDatabase()
                     .ExecuteQuery("SELECT PosX FROM ElectrodeTestData WHERE StationID = 3")
                     .GetString(0));
  project.Close();
}

TEST(ProjectRows, ProjectWithoutUsableDatabaseGivesFalse) {
  wxLogNull quiet;
  TempDir dir;
  std::filesystem::create_directories(dir / "project.db");  // a folder where the file belongs
  Project project;
  ASSERT_TRUE(project.OpenDirectory(wxString::FromUTF8(dir.path().string())));
  Station station;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(station.Load(project, 3));
  Electrode e(1, GridPoint());
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_FALSE(e.SaveTestResult(project, 1, 3));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("FILE:electrode:")) << err;
  EXPECT_EQ(-1, station.GetId());
}

}  // namespace
