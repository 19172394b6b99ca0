// Task rows and settings, point conversions, position texts, stations, statistics and the
// copy into another project.
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings.h"
#include "store/electrode_test_rows.h"
#include "store/task_fixture.h"

namespace {

class TaskRowTest : public TaskTest {};

// Row values are inserted straight into Tasks, bypassing Task, so the test can check which of the
// row and TaskSettings wins: Name and ArrayCode come from the row, while spacing and base
// reference come from settings.
TEST_F(TaskRowTest, SettingsOverrideTheRowAndTheSpacingRuleAppliesOnlyToTheRow) {
  Database& db = project_->GetDatabase();
  db.ExecuteUpdate(
      "INSERT INTO Tasks (ID,Name,PosX,PosY,PosZ,SpacingX,SpacingY,SpacingZ,ArrayCode) "
      "VALUES (5,'row',10,20,30,4,4,0,1001)");

  // No stored settings: the defaults win over the row and are written back.
  Task bare(project_.get(), 5);
  EXPECT_EQ(bare.Name, "row");
  EXPECT_EQ(bare.ArrayCode, 1001);
  EXPECT_EQ(PositionToText(bare.ElectrodeSpacing), "1;1;1");
  EXPECT_EQ(PositionToText(bare.BaseReference), "0;0;0");
  // Four default settings rows are written back under key1 = task id and key2 = -1, so a second
  // load finds stored settings rather than the row.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TaskSettings WHERE key1=5 AND key2=-1"), 4);

  // A stored spacing with z 0 stays 0; the row's z 0 would have become 1.
  {
    // The block ends the table after Save(true), before the next Task reads the same settings.
    SettingsTable table(&db, "TaskSettings", 5, -1);
    table.SetString("ElectrodeSpacing", "2.5;3;0");
    table.SetString("BaseReference", "100;200;5");
    table.SetString("ProtocolFile", "p.xml");
    table.Save(true);
  }
  Task stored(project_.get(), 5);
  EXPECT_EQ(PositionToText(stored.ElectrodeSpacing), "2.5;3;0");
  EXPECT_EQ(PositionToText(stored.BaseReference), "100;200;5");
  EXPECT_EQ(stored.ProtocolFile, "p.xml");

  // With no project and id -1, LoadRow finds no row and returns false, so the defaults stay:
  // spacing 1;1;1 and ArrayCode -1.
  Task row(nullptr, -1);
  EXPECT_FALSE(row.LoadRow(project_.get()));
  EXPECT_EQ(PositionToText(row.ElectrodeSpacing), "1;1;1");
  EXPECT_EQ(row.ArrayCode, -1);
  // Spacing rule as the test shows it: a z as tiny as 1e-9 counts as zero and becomes 1, but a
  // negative z such as -0.5 is kept.
  row.SetSpacing(WorldPoint(2, 2, 1e-9));
  EXPECT_EQ(row.ElectrodeSpacing.z, 1.0);
  row.SetSpacing(WorldPoint(2, 2, -0.5));
  EXPECT_EQ(row.ElectrodeSpacing.z, -0.5);
}

// GridToWorld multiplies by the spacing and adds the base: grid (3,1,0) with spacing (2,4,1) and
// base (100,50,0) gives 100+6, 50+4, 0, which is "106;54;0". A remote grid point, base or spacing
// makes the result remote, shown as "R".
TEST_F(TaskRowTest, GridAndWorldConversions) {
  Task task(nullptr, -1);
  task.BaseReference = WorldPoint(100, 50, 0);
  task.ElectrodeSpacing = WorldPoint(2, 4, 1);
  const WorldPoint remote(7, 8, 9, true);

  const struct {
    const char* legend;
    WorldPoint base, spacing;
    GridPoint grid;
    const char* world;
  } toWorld[] = {
      {"plain", task.BaseReference, task.ElectrodeSpacing, GridPoint(3, 1, 0), "106;54;0"},
      {"remote point", task.BaseReference, task.ElectrodeSpacing, GridPoint(1, 2, 3, true), "R"},
      {"remote base", remote, task.ElectrodeSpacing, GridPoint(3, 1, 0), "R"},
      {"remote spacing", task.BaseReference, remote, GridPoint(3, 1, 0), "R"},
  };
  for (const auto& c : toWorld) {
    SCOPED_TRACE(c.legend);
    task.BaseReference = c.base;
    task.ElectrodeSpacing = c.spacing;
    EXPECT_EQ(PositionToText(task.GridToWorld(c.grid)), c.world);
  }

  task.BaseReference = WorldPoint(100, 50, 0);
  task.ElectrodeSpacing = WorldPoint(2, 4, 1);
  // The reverse of the plain case: (106-100)/2 = 3 and (54-50)/4 = 1.
  EXPECT_EQ(PositionToText(task.WorldToGrid(WorldPoint(106, 54, 0))), "3;1;0");
  // An x spacing of 0 cannot be divided by, so the result comes back remote with x left at 0.
  task.ElectrodeSpacing = WorldPoint(0, 4, 1);
  const GridPoint zero = task.WorldToGrid(WorldPoint(106, 54, 0));
  EXPECT_TRUE(zero.remote);
  EXPECT_EQ(zero.x, 0);
  // Without a station object the station conversions pass points through.
  EXPECT_EQ(PositionToText(task.StationToSpreadGrid(GridPoint(1, 2, 3))), "1;2;3");
}

// Each test gets a stored line task with spacing (2,1,1). The lock is a member, so it is taken
// when the fixture is built and is held through SetUp and the whole test.
class StationTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    taskId_ = CreateLineTask();
    ASSERT_GT(taskId_, 0);
  }
  int taskId_ = -1;
  InstrumentLocker lock_{__FILE__, __LINE__};
};

TEST_F(StationTest, PositionTextsAndConversionsFollowTheStation) {
  Task task(project_.get(), taskId_);
  task.GetSpread();
  SpreadElectrodeRef e3{3, ROLE_M};
  SpreadElectrodeRef remote{7, ROLE_B};
  SpreadElectrodeRef missing{40, ROLE_A};

  // Before any station is set, an electrode missing from the spread and one present in it give
  // different marker texts.
  EXPECT_EQ(task.FormatItemPosition(missing), "(NOT IN SPREAD)");
  EXPECT_EQ(task.FormatItemPosition(e3), "(NO STATION)");

  // The station sits at position id 2 with grid offset (10,0,0). The spread only reports that
  // position after SetStation is given the task's station.
  const int station = project_->AddStation(taskId_, 2, GridPoint(10, 0, 0));
  task.SetCurrentStation(station);
  task.GetSpread()->SetStation(task.GetStation());
  EXPECT_EQ(task.GetSpread()->GetPositionId(), 2);

  const struct {
    const char* legend;
    SpreadElectrodeRef ref;
    const char* text;
  } texts[] = {{"electrode at x 2 on station 10", e3, "12;0;0;"},
               {"remote electrode", remote, "R;"},
               {"not in the spread", missing, "(NOT IN SPREAD)"}};
  for (const auto& c : texts) {
    SCOPED_TRACE(c.legend);
    // Electrode 3 lies at spread x 2, so on station 10 its text is "12;0;0;". A remote electrode
    // prints only "R;".
    EXPECT_EQ(task.FormatItemPosition(c.ref), c.text);
  }
  // SpreadToStationGrid subtracts the station offset: 12-10 = 2. StationGridToWorld adds it back
  // and applies the spacing: (2+10)*2 = 24.
  EXPECT_EQ(PositionToText(task.SpreadToStationGrid(GridPoint(12, 1, 0))), "2;1;0");
  EXPECT_EQ(PositionToText(task.StationGridToWorld(GridPoint(2, 0, 0))), "24;0;0");
}

// Position texts are built without wxString::Format for speed; they must read exactly as
// PositionToText does, whole numbers or not, up to where "%g" turns to an exponent.
TEST_F(StationTest, PositionTextsReadAsPositionToText) {
  Task task(project_.get(), taskId_);
  task.GetSpread();
  const SpreadElectrodeRef e3{3, ROLE_M};  // at x 2 on the spread
  const struct {
    const char* legend;
    GridPoint station;
  } cases[] = {
      {"negative whole", GridPoint(-12, -3, 0)},
      {"sum is zero", GridPoint(-2, 0, 0)},
      {"fractions", GridPoint(0.5, -0.25, 1.0 / 3)},
      {"tiny fraction", GridPoint(1e-5, 0, -2e-7)},
      {"last plain whole", GridPoint(999997, -999999, 0)},
      {"exponent from 1e6 on", GridPoint(999998, 1e6, -3e7)},
      {"rounded to six digits", GridPoint(123454.7, 0, 0)},
  };
  // Each case adds a new station, and position ids count up from 10 so that no two stations share
  // one.
  int positionId = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const int station = project_->AddStation(taskId_, positionId++, c.station);
    task.SetCurrentStation(station);
    task.GetSpread()->SetStation(task.GetStation());
    // The expected point is the electrode's x 2 plus the station offset. For example, 999997+2 =
    // 999999 still prints plainly, while 999998+2 = 1000000 is where "%g" switches to an exponent.
    const GridPoint placed(2 + c.station.x, c.station.y, c.station.z, false);
    EXPECT_EQ(task.FormatItemPosition(e3), PositionToText(placed) + ";");
  }
}

TEST_F(StationTest, CurrentStationIsCachedUntilReloaded) {
  Task task(project_.get(), taskId_);
  // Passing false returns the cached id. Before any station exists that id is -1, and setting
  // station -1 leaves the spread at position -1.
  EXPECT_EQ(task.GetCurrentStationId(false), -1);
  task.SetCurrentStation(-1);
  EXPECT_EQ(task.GetSpread()->GetPositionId(), -1);

  const int first = project_->AddStation(taskId_, 0, GridPoint(0, 0, 0));
  EXPECT_EQ(task.GetCurrentStationId(true), first);
  const int second = project_->AddStation(taskId_, 1, GridPoint(4, 0, 0));
  // The cache keeps the first station until a reload with true, which then returns the station
  // added last.
  EXPECT_EQ(task.GetCurrentStationId(false), first);
  EXPECT_EQ(task.GetCurrentStationId(true), second);

  std::vector<std::unique_ptr<Station>> stations;
  // LoadStations returns the count and fills the vector in the order the stations were added, each
  // with its own offset and spread position id.
  ASSERT_EQ(task.LoadStations(stations), 2);
  EXPECT_EQ(stations[1]->GetId(), second);
  EXPECT_EQ(stations[1]->GetPosition().x, 4);
  EXPECT_EQ(stations[1]->GetSpreadPositionId(), 1);
}

// Statistics count only rows with Ready = 1. Row c, at -50 and 100, is not ready and drops out.
TEST_F(StationTest, StatisticsCountMeasuredPointsAndIgnoreRemoteColumns) {
  Task task(project_.get(), taskId_);
  task.GetStatistics();
  EXPECT_EQ(task.DatapointCount, 0);
  EXPECT_EQ(PositionToText(task.Extent), "0;0;0");

  const std::string id = std::to_string(taskId_);
  project_->GetDatabase().ExecuteUpdate(wxString::FromUTF8(
      "INSERT INTO DP_ABMN (TaskID,DPKEY,APosX,BPosX,MPosX,NPosX,NPosY,Ready) VALUES "
      "(" +
      id + ",'a',1,'R',2,3,2,1),(" + id + ",'b',4,5,6,7,0,1),(" + id + ",'c',-50,100,0,0,0,0)"));
  task.GetStatistics();
  EXPECT_EQ(task.DatapointCount, 2);
  // Over rows a and b, x spans 1 to 7 once the 'R' in BPosX is skipped, which gives 6. The only y
  // values are 2 and 0, which gives 2.
  EXPECT_EQ(PositionToText(task.Extent), "6;2;0");
  EXPECT_EQ(PositionToText(task.ExtentWorld), "12;2;0");  // spacing (2, 1, 1)
}

TEST_F(StationTest, CopyFindsAFreeNameAndCarriesTheSettings) {
  auto other = CreateProject("Templates", "test");
  ASSERT_TRUE(other);
  Task source(project_.get(), taskId_);
  source.Name = "Line";
  {
    // The block saves the acquisition settings before the copy reads them.
    SettingsTable acq(&project_->GetDatabase(), "AcqSettings", taskId_, -1);
    acq.SetString("SampleRateHz", "500");
    acq.Save(true);
  }
  // 'Line' and 'Line_1' are already taken in the destination, so the copy must settle on 'Line_2'.
  other->GetDatabase().ExecuteUpdate("INSERT INTO Tasks (Name) VALUES ('Line'),('Line_1')");

  const int copy = CopyTaskToProject(source, other.get(), project_.get());
  ASSERT_GT(copy, 0);
  Task copied(other.get(), copy);
  EXPECT_EQ(copied.Name, "Line_2");
  EXPECT_EQ(copied.SpreadFile, source.SpreadFile);
  EXPECT_EQ(PositionToText(copied.ElectrodeSpacing), "2;1;1");
  SettingsTable acq(&other->GetDatabase(), "AcqSettings", copy, -1);
  EXPECT_EQ(acq.GetValue("SampleRateHz", "0"), "500");

  // A null destination project is refused with -1.
  EXPECT_EQ(CopyTaskToProject(source, nullptr, project_.get()), -1);
  // Settings the destination refuses (a full card): no row is left without them.
  const int tasksBefore = other->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Tasks");
  // The trigger makes every settings insert in the destination abort. The copy must then fail and
  // undo its Tasks row too, so the task count stays unchanged.
  other->GetDatabase().ExecuteUpdate(
      "CREATE TRIGGER refuse BEFORE INSERT ON TaskSettings BEGIN SELECT RAISE(ABORT, 'full'); "
      "END;");
  // Whatever the failed copy prints to stderr is captured and thrown away.
  testing::internal::CaptureStderr();
  EXPECT_EQ(CopyTaskToProject(source, other.get(), project_.get()), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(other->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Tasks"), tasksBefore);
  // A destination that cannot take the row is a failure, not a task id.
  other->GetDatabase().ExecuteUpdate("DROP TABLE Tasks");
  // With Tasks dropped, inserting the row itself fails, and the copy returns -1 instead of an id.
  EXPECT_EQ(CopyTaskToProject(source, other.get(), project_.get()), -1);
}

}  // namespace

TEST_F(StationTest, ElectrodeTextsAndTestRowsFollowTheTask) {
  Task task(project_.get(), taskId_);
  const int station = project_->AddStation(taskId_, 2, GridPoint(10, 0, 0));
  task.SetCurrentStation(station);
  task.GetSpread()->SetStation(task.GetStation());
  const Electrode* e3 = task.GetSpread()->FindElectrode(3, ROLE_M);
  ASSERT_NE(e3, nullptr);

  // Column 2 is the world point (spacing 2 in x); the role text is the item position.
  EXPECT_EQ(e3->GetColumnText(2, &task), "24;0;0");
  // Without a task there is no station or spacing, so the text is the bare spread grid point in
  // angle brackets: x 2, not 12 or 24.
  EXPECT_EQ(e3->GetColumnText(2, nullptr), "<2;0;0>");
  // The role text begins with the same item position that FormatItemPosition gives on station 10.
  EXPECT_TRUE(e3->GetPositionRoleText(&task).StartsWith("12;0;0;"));

  // The test row goes to the task's own project, under the task's current station.
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_TRUE(SaveElectrodeTestResult(*e3, task));
  }
  // Exactly one ElectrodeTestData row is expected, keyed by this task and the station set above.
  EXPECT_EQ(project_->GetDatabase().ExecuteScalar(wxString::Format(
                "SELECT COUNT(*) FROM ElectrodeTestData WHERE TaskID=%d AND StationID=%d",
                taskId_, station)),
            1);
}
