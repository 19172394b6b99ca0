// Test label: threads
// The data manager on a real project database: loading a borehole, a forced and a sounding
// task, electrode sharing, the chart values, the live additions while measuring, and
// concurrent additions, rebuilds and chart reads (the ThreadSanitizer run of this file).
#include "store/data_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

#include "core/locks.h"
#include "store/result.h"
#include "store/task_fixture.h"
#include "store/value_rows.h"

namespace {

WorldPoint X(double x) { return WorldPoint(x, 0, 0, false); }
WorldPoint Remote() { return WorldPoint(0, 0, 0, true); }

ValueRow Row(int dpid, int channel, int datatypeId, double value, int measureId = 1) {
  ValueRow r;
  r.DPID = dpid;
  r.Channel = channel;
  r.DatatypeID = datatypeId;
  r.DataValue = value;
  r.MeasureID = measureId;
  return r;
}

std::vector<int> ChartIds(const DataMgr& mgr) {
  std::vector<ValueEntry> values;
  mgr.GetChartValues(values);
  std::vector<int> ids;
  for (const ValueEntry& e : values) ids.push_back(e.ID);
  return ids;
}

TEST(ComputeSpacingTest, ShorterDipoleAndSignedSeparation) {
  struct Case {
    const char* legend;
    WorldPoint a, b, m, n;
    double spacing, separation;
  } cases[] = {
      {"Wenner A0 M1 N2 B3", X(0), X(3), X(1), X(2), 1.0, 1.0},
      {"dipole-dipole n=2", X(1), X(0), X(3), X(4), 1.0, 2.0},
      {"potential dipole left of the current dipole", X(0), X(1), X(-3), X(-2), 1.0, -2.0},
      {"longer potential dipole takes the current dipole", X(0), X(1), X(3), X(7), 1.0, 2.0},
      {"N remote: shortest current-to-potential distance", X(0), X(5), X(2), Remote(), 2.0, 1.0},
      {"A and B remote", Remote(), Remote(), X(1), X(3), 2.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    double spacing = 0, separation = 0;
    ComputeSpacing(c.a, c.b, c.m, c.n, spacing, separation);
    EXPECT_DOUBLE_EQ(spacing, c.spacing);
    EXPECT_DOUBLE_EQ(separation, c.separation);
  }
}

TEST(DataMgrElectrodeTest, PositionsWithinTheToleranceShareOneRecord) {
  struct Case {
    const char* legend;
    WorldPoint p, q;
    bool shared;
  } cases[] = {
      {"1e-8 m apart", X(4), X(4 + 1e-8), true},
      {"1e-6 m apart", X(4), X(4 + 1e-6), false},
      {"one remote, one not", X(4), WorldPoint(4, 0, 0, true), false},
      {"both remote", WorldPoint(1, 2, 3, true), WorldPoint(1, 2, 3, true), true},
      // Within the tolerance, but on either side of a hash step.
      {"within tolerance, different hash", X(0.99999999), X(1.0), false},
      // The weighted sum overflows an int here; the hash must still agree for equal points.
      {"large world coordinates", WorldPoint(6.5e6, 1.2e7, 0), WorldPoint(6.5e6, 1.2e7, 0), true},
      {"large, 1 m apart", WorldPoint(6.5e6, 1.2e7, 0), WorldPoint(6.5e6 + 1, 1.2e7, 0), false},
      {"infinite coordinates", WorldPoint(std::numeric_limits<double>::infinity(), 0, 0, true),
       WorldPoint(std::numeric_limits<double>::infinity(), 0, 0, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    DataMgr mgr;
    RElectrodePtr first = mgr.FindOrAddElectrode(c.p);
    RElectrodePtr second = mgr.FindOrAddElectrode(c.q);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first == second, c.shared);
    EXPECT_EQ(mgr.GetElectrodeCount(), c.shared ? 1u : 2u);
  }
}

TEST(DataMgrStandaloneTest, NothingIsTakenBeforeATaskIsLoaded) {
  DataMgr mgr;
  mgr.AddDatapoint(1, X(0), X(3), X(1), X(2), X(1.5), true, 0, 0);
  mgr.AddValue(Row(1, 1, 2, 100));
  EXPECT_FALSE(mgr.FindDatapoint(1));
  EXPECT_EQ(mgr.GetTaskId(), -1);
  EXPECT_TRUE(ChartIds(mgr).empty());
  // Without a current dataset the forwarding operations answer 0 or empty.
  EXPECT_EQ(mgr.GetSerieCount(), 0u);
  EXPECT_EQ(mgr.GetCount(0), 0u);
  EXPECT_EQ(mgr.GetSerieName(0), wxString());
  EXPECT_EQ(mgr.GetX(0, 0), 0.0);
  EXPECT_EQ(mgr.GetMinValue(false), 0.0);
}

TEST(RDatapointTest, GeometricFactorOfABoreholePointIsItsModeValue) {
  auto e = [](double x) { return std::make_shared<RElectrode>(X(x)); };
  RDatapoint log(1, e(0), e(3), e(1), e(2), X(0), true, 1007, 12.5);
  EXPECT_EQ(log.GetGeometricFactor(), 12.5);
  RDatapoint wenner(2, e(0), e(3), e(1), e(2), X(0), true, 0, 0);
  EXPECT_NEAR(wenner.GetGeometricFactor(), 2 * M_PI, 1e-9);  // 2 pi a, a = 1
}

class DataMgrTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    ASSERT_TRUE(project_->GetDatabase().GetAutoCommit());
    project_->GetDatabase().ExecuteUpdate(wxString::FromUTF8(ReadFixture("datamgr/two_tasks.sql")));
    lock_ = std::make_unique<InstrumentLocker>(__FILE__, __LINE__);
    borehole_ = std::make_unique<Task>(project_.get(), 1);
    line_ = std::make_unique<Task>(project_.get(), 2);
    ASSERT_EQ(borehole_->ArrayCode, kBoreholeArrayCode);
    // The rows' spacing; the task settings' defaults would replace it.
    borehole_->SetSpacing(WorldPoint(2, 1, 1));
    line_->SetSpacing(WorldPoint(2, 1, 1));
  }
  void TearDown() override {
    lock_.reset();
    TaskTest::TearDown();
  }

  DataMgr mgr_;
  std::unique_ptr<InstrumentLocker> lock_;
  std::unique_ptr<Task> borehole_;
  std::unique_ptr<Task> line_;
};

TEST_F(DataMgrTest, BoreholeTaskLoadsItsRecordsAndBecomesTheBoreholeDataset) {
  mgr_.LoadTask(*project_, *borehole_, false);
  ASSERT_TRUE(mgr_.IsLoaded());
  EXPECT_EQ(mgr_.GetTaskId(), 1);
  EXPECT_EQ(mgr_.GetCurrentDataset(), &mgr_.GetBoreholeDataset());

  RDatapointPtr dp1 = mgr_.FindDatapoint(1);
  RDatapointPtr dp2 = mgr_.FindDatapoint(2);
  ASSERT_TRUE(dp1 && dp2);
  EXPECT_FALSE(mgr_.FindDatapoint(3));  // task 2's
  EXPECT_FALSE(mgr_.FindDatapoint(0));

  // Grid positions become metres (spacing 2); "R" in the X column is a remote electrode.
  EXPECT_EQ(dp1->B->position.x, 6.0);
  EXPECT_FALSE(dp1->B->position.remote);
  EXPECT_TRUE(dp2->B->position.remote);
  // One record per position: A and M are shared, and the test of grid 0 lands on A.
  EXPECT_EQ(dp1->A, dp2->A);
  EXPECT_EQ(dp1->M, dp2->M);
  ASSERT_EQ(dp1->A->tests.size(), 1u);
  EXPECT_EQ(dp1->A->tests[0].SwitchAddress, 33);
  EXPECT_EQ(dp1->A->tests[0].ResistanceValue, 1500.0);
  // A0 B6 M2 N4 and A0 B4 M2 N10 (remote B in the second), plus grid 9 of the second test.
  EXPECT_EQ(mgr_.GetElectrodeCount(), 7u);

  EXPECT_TRUE(dp1->ready);
  EXPECT_FALSE(dp2->ready);
  EXPECT_EQ(dp1->Mode(), 1007);
  EXPECT_EQ(dp1->modeValue, 12.5);
  EXPECT_EQ(dp1->spacing, 2.0);

  // dp 1: 20 resistivities and the IP window of measure 4; channel 13 is not loaded.
  EXPECT_EQ(dp1->values.size(), 21u);
  EXPECT_EQ(dp1->ApparentResistivity(), 200.0);
  EXPECT_EQ(dp1->firstIpWindow, 7.0);
  // The temperature point keeps its temperature only, with the row's status.
  ASSERT_EQ(dp2->values.size(), 1u);
  EXPECT_EQ(dp2->values[0].DatatypeID, kDatatypeTemperature);
  EXPECT_EQ(dp2->values[0].Status, 3);
  EXPECT_FALSE(dp2->values[0].Ready);
  EXPECT_TRUE(dp1->values[0].Ready);

  // Measures: 1 at its position, 2 without a type-6 position, 4 known from its values only.
  RMeasurePtr m1 = mgr_.GetMeasure(1, false);
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->PositionID, 1);
  EXPECT_EQ(m1->position.z, -4.5);
  RMeasurePtr m2 = mgr_.GetMeasure(2, false);
  ASSERT_TRUE(m2);
  EXPECT_EQ(m2->position.z, 0.0);
  ASSERT_TRUE(mgr_.GetMeasure(4, false));
  EXPECT_FALSE(mgr_.GetMeasure(3, false));

  // The 13 loaded values with the highest ids, ascending.
  EXPECT_EQ(ChartIds(mgr_), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 25}));

  // The chart's series: the short normal's 20 apparent resistivities (10 to 200 by magnitude);
  // its IP window and the temperature are series the resistivity axis does not show.
  EXPECT_EQ(mgr_.GetSerieCount(), 1u);
  EXPECT_EQ(mgr_.GetCount(0), 20u);
  EXPECT_EQ(mgr_.GetMinValue(true), -4.5);
  // Depths -4.5 and 0 (measure 4 has no position) never rise above the range's seed.
  EXPECT_EQ(mgr_.GetMaxValue(true), DBL_MIN);
  EXPECT_EQ(mgr_.GetMinValue(false), 10.0);
  EXPECT_EQ(mgr_.GetMaxValue(false), 200.0);
}

TEST_F(DataMgrTest, OtherTasksLoadOnlyWhenForcedAndHaveNoDataset) {
  mgr_.LoadTask(*project_, *line_, false);
  EXPECT_FALSE(mgr_.IsLoaded());
  EXPECT_FALSE(mgr_.FindDatapoint(3));
  EXPECT_EQ(mgr_.GetTaskId(), 2);
  mgr_.AddDatapoint(9, X(0), X(3), X(1), X(2), X(1.5), true, 0, 0);
  EXPECT_FALSE(mgr_.FindDatapoint(9));

  mgr_.LoadTask(*project_, *line_, true);
  EXPECT_TRUE(mgr_.IsLoaded());
  ASSERT_TRUE(mgr_.FindDatapoint(3));
  EXPECT_EQ(mgr_.GetCurrentDataset(), nullptr);
  EXPECT_EQ(mgr_.GetSerieCount(), 0u);
  EXPECT_EQ(mgr_.GetY(0, 0), 0.0);
  EXPECT_EQ(mgr_.GetSerieName(0), wxString());
  EXPECT_EQ(mgr_.GetMaxValue(true), 0.0);
}

TEST_F(DataMgrTest, SoundingTaskDrawsItsReadyPointsBySpacing) {
  // The same rows under a protocol that offers a user selection: a sounding.
  borehole_->ProtocolFile = wxString::FromUTF8(StoreData("datamgr/sounding.xml"));
  ASSERT_TRUE(borehole_->IsUserSelect());
  mgr_.LoadTask(*project_, *borehole_, false);
  ASSERT_EQ(mgr_.GetCurrentDataset(), &mgr_.GetVESDataset());
  ASSERT_EQ(mgr_.GetSerieCount(), 1u);  // dp 2 is not ready
  EXPECT_EQ(mgr_.GetSerieName(0), wxString::FromUTF8("Ωm"));
  EXPECT_EQ(mgr_.GetX(0, 0), 200.0);
  EXPECT_EQ(mgr_.GetY(0, 0), 0.5);

  // Measuring adds points; marking alone does not rebuild, an addition does.
  mgr_.AddDatapoint(10, X(0), X(12), X(4), X(8), X(6), false, 0, 0);
  mgr_.AddDatapoint(11, X(0), X(2), X(-4), X(-2), WorldPoint(0, 0, 1.5), false, 0, 0);
  mgr_.Rebuild();
  mgr_.SetDatapointReady(10, 5, 1);
  mgr_.SetDatapointReady(11, 5, 1);
  mgr_.RefreshCurrentDataset();
  EXPECT_EQ(mgr_.GetSerieCount(), 1u);
  ValueRow r = Row(10, 1, 2, -150);
  mgr_.AddValue(r);
  mgr_.RefreshCurrentDataset();
  // Spacings 2 (dp 1 and 11, separations 1 and -1) and 4 (dp 10).
  ASSERT_EQ(mgr_.GetSerieCount(), 2u);
  EXPECT_EQ(mgr_.GetCount(0), 2u);
  EXPECT_EQ(mgr_.GetCount(1), 1u);
  EXPECT_EQ(mgr_.GetX(0, 1), 150.0);
}

TEST_F(DataMgrTest, LiveAdditionsWhileMeasuring) {
  mgr_.LoadTask(*project_, *borehole_, false);

  // A temperature point keeps only temperatures, also while measuring.
  mgr_.AddValue(Row(2, 1, 1, 0.3));
  mgr_.AddValue(Row(2, 1, kDatatypeTemperature, 14.0));
  EXPECT_EQ(mgr_.FindDatapoint(2)->values.size(), 2u);
  // A value of a data point that is not loaded is ignored.
  mgr_.AddValue(Row(3, 1, 2, 5.0));

  // Fourteen values waiting for their ids: the last 13, in arrival order.
  for (int i = 0; i < 14; ++i) {
    ValueRow r = Row(1, 1 + i % 12, 2, i);
    r.SeqNum = i;
    mgr_.AddValue(r);
  }
  std::vector<ValueEntry> chart;
  ASSERT_EQ(mgr_.GetChartValues(chart), 13);
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chart[i].ID, -1);
    EXPECT_EQ(chart[i].SeqNum, i + 1);
  }
  // Channels 13 and 14 and other data types reach the data point but not the chart.
  mgr_.AddValue(Row(1, 13, 2, 1.0));
  mgr_.AddValue(Row(1, 1, 5, 1.0));
  ASSERT_EQ(mgr_.GetChartValues(chart), 13);
  EXPECT_EQ(chart.back().SeqNum, 13);

  // Positions keep their first point; a new measure takes its position's point.
  mgr_.AddPosition(1, WorldPoint(0, 0, -99));
  mgr_.AddPosition(50, WorldPoint(0, 0, -12));
  mgr_.AddMeasure(60, 50);
  mgr_.AddMeasure(61, 1);
  EXPECT_EQ(mgr_.GetMeasure(60, false)->position.z, -12.0);
  EXPECT_EQ(mgr_.GetMeasure(61, false)->position.z, -4.5);
  EXPECT_EQ(mgr_.GetMeasure(60, false)->PositionID, 50);
}

TEST_F(DataMgrTest, StoredResultsReachMemoryAsWellAsTheTable) {
  mgr_.LoadTask(*project_, *borehole_, false);
  MeasureResults results(7);
  results.EnsureChannel(1, 1);
  results.AddValue(1, Row(1, 1, 2, -321.0, 7));
  results.AddValue(1, Row(1, 1, 3, 4.5, 7));
  EXPECT_TRUE(StoreResults(results, *project_, 1, &mgr_, false));

  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DPV WHERE MeasureID = 7"), 2);
  const int firstId = results.Channels[1].Values[0].ID;
  EXPECT_GT(firstId, 25);
  RDatapointPtr dp = mgr_.FindDatapoint(1);
  ASSERT_EQ(dp->values.size(), 23u);
  EXPECT_EQ(dp->ApparentResistivity(), 321.0);
  // Handed over once stored, with the ids the table gave them: behind the loaded ones.
  EXPECT_EQ(dp->values.back().ID, firstId + 1);
  const std::vector<int> chart = ChartIds(mgr_);
  EXPECT_EQ(std::vector<int>(chart.end() - 3, chart.end()),
            (std::vector<int>{25, firstId, firstId + 1}));

  // A measure whose store fails reaches neither the table nor memory.
  project_->GetDatabase().ExecuteUpdate(
      "CREATE TRIGGER refuse_row BEFORE INSERT ON DPV WHEN NEW.DataValue = 4.25 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  MeasureResults failed(8);
  failed.EnsureChannel(1, 1);
  failed.AddValue(1, Row(1, 1, 2, -999.0, 8));
  failed.AddValue(1, Row(1, 1, 3, 4.25, 8));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StoreResults(failed, *project_, 1, &mgr_, false));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DPV WHERE MeasureID = 8"), 0);
  EXPECT_EQ(mgr_.FindDatapoint(1)->values.size(), 23u);
  EXPECT_EQ(mgr_.FindDatapoint(1)->ApparentResistivity(), 321.0);
  EXPECT_EQ(ChartIds(mgr_), chart);
}

TEST_F(DataMgrTest, ALaterLoadReplacesEverything) {
  mgr_.LoadTask(*project_, *borehole_, false);
  RDatapointPtr kept = mgr_.FindDatapoint(1);
  mgr_.LoadTask(*project_, *line_, true);
  EXPECT_FALSE(mgr_.FindDatapoint(1));
  EXPECT_TRUE(ChartIds(mgr_).empty());
  // A record copied out stays valid after the maps let it go.
  EXPECT_EQ(kept->values.size(), 21u);
}

// Charts read on one thread while the analyzer adds values and the measurement manager
// marks points and rebuilds: run under ThreadSanitizer, this must report nothing.
TEST_F(DataMgrTest, ConcurrentAdditionsRebuildsAndChartReads) {
  mgr_.LoadTask(*project_, *borehole_, false);
  constexpr int kRounds = 300;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      XYDataset& dataset = mgr_.GetBoreholeDataset();
      for (unsigned s = 0; s < dataset.GetSerieCount(); ++s) {
        for (unsigned i = 0; i < dataset.GetCount(s); ++i) (void)dataset.GetX(i, s);
      }
      (void)mgr_.GetMinValue(false);
      std::vector<ValueEntry> chart;
      mgr_.GetChartValues(chart);
      if (RDatapointPtr dp = mgr_.FindDatapoint(1)) (void)dp->GetGeometricFactor();
    }
  });
  std::thread manager([&] {
    for (int i = 0; i < kRounds; ++i) {
      mgr_.AddMeasure(1000 + i, 1);
      mgr_.SetDatapointReady(1, 1000 + i, i % 2);
      mgr_.RefreshCurrentDataset();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    mgr_.AddValue(Row(1, 1 + i % 12, 2, i, 1000 + i));
    mgr_.AddDatapoint(100 + i, X(i), X(i + 3), X(i + 1), X(i + 2), X(i + 1.5), false, 1008, 1);
  }
  manager.join();
  done = true;
  reader.join();
  mgr_.Rebuild();
  EXPECT_EQ(mgr_.FindDatapoint(1)->values.size(), 21u + kRounds);
}

}  // namespace
