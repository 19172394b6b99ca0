// Positions of the active task and the shared GPS fix.
#include "store/position.h"

#include <gtest/gtest.h>

#include <cmath>

#include "store/gps_info.h"
#include "store/task_fixture.h"

namespace {

class PositionTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    // CountRows filters on this task's id, so the positions the project stores below must belong
    // to the task created here.
    taskId_ = project_->CreateTask("Log", true, WorldPoint(1, 1, 1), 1001);
    ASSERT_GT(taskId_, 0);
  }
  // Scalar runs the count on the project file, so it sees only rows that have actually been
  // written there.
  int CountRows(int type) {
    return Scalar("SELECT COUNT(*) FROM Positions WHERE PositionType=" + std::to_string(type) +
                  " AND TaskId=" + std::to_string(taskId_));
  }
  int taskId_ = -1;
};

TEST_F(PositionTest, CurrentPositionIsStoredOnceUntilSetAgain) {
  TaskPositions positions;
  positions.SetCurrent(WorldPoint(0, 0, 12.5));
  // A valid stored row has a positive id, which the following comparisons rely on.
  const int first = positions.StoreCurrent(*project_);
  ASSERT_GT(first, 0);
  // Storing an unchanged current position again returns the same id and inserts nothing.
  EXPECT_EQ(positions.StoreCurrent(*project_), first);
  EXPECT_EQ(CountRows(kPositionTypeCurrent), 1);
  // Only the first store is announced to the sink.
  EXPECT_EQ(sink_.positions, std::vector<int>{first});

  // A new value makes the next store insert another row with a higher id.
  positions.SetCurrent(WorldPoint(0, 0, 13));
  const int second = positions.StoreCurrent(*project_);
  EXPECT_GT(second, first);
  EXPECT_EQ(CountRows(kPositionTypeCurrent), 2);

  // Another holder reads the newest row back.
  TaskPositions reread;
  // A fresh holder loads the newest current row, which is the one with the higher id.
  ASSERT_TRUE(reread.LoadCurrent(*project_));
  EXPECT_EQ(reread.GetCurrent().id, second);
  EXPECT_DOUBLE_EQ(reread.GetCurrent().position.z, 13);
  // A position stored on its own has MeasureID -1.
  EXPECT_EQ(Scalar("SELECT MeasureID FROM Positions WHERE Id=" + std::to_string(second)), -1);
}

TEST_F(PositionTest, NothingStoredReadsAsNothingFound) {
  TaskPositions positions;
  positions.SetCurrent(WorldPoint(1, 2, 3));
  // With no stored row, LoadCurrent fails and also overwrites the value set just before: the id
  // becomes -1 and the coordinates become 0.
  EXPECT_FALSE(positions.LoadCurrent(*project_));
  EXPECT_EQ(positions.GetCurrent().id, -1);
  EXPECT_DOUBLE_EQ(positions.GetCurrent().position.x, 0);
  // GetLastId reports 0 when the task has no row of that type.
  EXPECT_EQ(TaskPositions::GetLastId(*project_, taskId_, kPositionTypeCurrent), 0);
  PositionRecord record;
  EXPECT_FALSE(TaskPositions::LoadById(*project_, 0, record));

  // depth starts at -1 so that the check below shows GetDepth writes 0 even when it fails.
  double depth = -1;
  EXPECT_FALSE(positions.GetDepth(depth));
  EXPECT_EQ(depth, 0);
}

TEST_F(PositionTest, DepthIsInsertedOnceAndChangesOnlyBeyondTheTolerance) {
  TaskPositions positions;
  // Setting a depth when none is known counts as a change.
  ASSERT_TRUE(positions.SetDepth(4.0));
  positions.StoreDepth(*project_);

  // 2^-22 is about 2.38e-7. So 4 + 1e-7 lies within the tolerance and is no change, while 4 + 3e-7
  // lies beyond it and is a change.
  const struct {
    const char* legend;
    double z;
    bool changed;
  } cases[] = {
      {"the stored value", 4.0, false},
      {"within 2^-22", 4.0 + 1e-7, false},
      {"just beyond 2^-22", 4.0 + 3e-7, true},
      {"a new level", 7.25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case works on a copy, so every comparison is made against the stored 4.0 and not
    // against the previous case's value.
    TaskPositions copy = positions;
    EXPECT_EQ(copy.SetDepth(c.z), c.changed);
  }
  // The second store replaces the depth row instead of adding one, which is why the count below is
  // 1.
  ASSERT_TRUE(positions.SetDepth(7.25));
  positions.StoreDepth(*project_);
  EXPECT_EQ(CountRows(kPositionTypeDepth), 1);

  TaskPositions reread;
  // A fresh holder reads the depth back from the file.
  reread.LoadDepth(*project_);
  double depth = 0;
  ASSERT_TRUE(reread.GetDepth(depth));
  EXPECT_DOUBLE_EQ(depth, 7.25);
}

TEST(GpsInfoTest, WithoutSourceTheFixIsEmpty) {
  NmeaInfo fix = EmptyNmeaInfo();
  fix.fix = kNmeaFix3D;
  fix.lat = 4730.0;  // 47 degrees 30 minutes
  // The value is in the same degrees-and-minutes form: 8 degrees 30 minutes, negative, converts to
  // -8.5.
  fix.lon = -830.0;
  PublishGpsInfo(fix);
  NmeaInfo copy;
  GetGpsInfo(&copy);
  double lat = 0, lon = 0;
  int kind = 0;
  NmeaInfoLatLon(copy, &lat, &lon, &kind);
  EXPECT_EQ(kind, kNmeaFix3D);
  EXPECT_DOUBLE_EQ(lat, 47.5);
  EXPECT_DOUBLE_EQ(lon, -8.5);

  // StopGps empties the shared data. Every later read gets the bad-fix kind and zero coordinates
  // until something is published again.
  StopGps();
  GetGpsInfo(&copy);
  NmeaInfoLatLon(copy, &lat, &lon, &kind);
  EXPECT_EQ(kind, kNmeaFixBad);
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(lon, 0);
}

}  // namespace
