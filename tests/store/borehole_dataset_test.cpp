// The borehole-log dataset: points over the depth of their measure, a series per probe mode and
// data type in (data type, mode, depth) order of which the chart sees apparent resistivity,
// names and the bounds of the logging modes.
#include "store/borehole_dataset.h"

#include <gtest/gtest.h>

#include "store/fake_dataset_owner.h"
#include "layout/probe_mode.h"

namespace {

std::string U8(const wxString& text) { return std::string(text.utf8_str()); }
std::string Probe(int probeMode) { return U8(GetProbeModeText(probeMode)); }

class BoreholeDatasetTest : public testing::Test {
 protected:
  void Rebuild() {
    std::lock_guard<std::mutex> lock(owner_.mutex);
    dataset_.Rebuild();
  }
  // The points of one shown series as (value, depth).
  std::vector<std::pair<double, double>> Points(unsigned serie) {
    std::vector<std::pair<double, double>> points;
    for (unsigned i = 0; i < dataset_.GetCount(serie); ++i)
      points.emplace_back(dataset_.GetX(i, serie), dataset_.GetY(i, serie));
    return points;
  }

  FakeDatasetOwner owner_;
  BoreholeXYDataset dataset_{owner_};
};

TEST_F(BoreholeDatasetTest, ResistivityLog) {
  owner_.depths = {{1, 10.0}, {2, 5.0}, {3, 20.0}};
  auto top = owner_.Add();
  top->mode = 1007;
  top->ready = false;  // ready or not, every value is drawn
  top->values = {{2, 125.0, 2}, {2, 110.0, 1}};
  auto bottom = owner_.Add();
  bottom->mode = 1007;
  bottom->values = {{2, 90.0, 3}, {2, 140.0, 99}};  // measure 99 is not held: depth 0
  Rebuild();

  ASSERT_EQ(dataset_.GetSerieCount(), 1u);
  using P = std::pair<double, double>;
  EXPECT_EQ(Points(0), (std::vector<P>{{140.0, 0.0}, {125.0, 5.0}, {110.0, 10.0}, {90.0, 20.0}}));
  EXPECT_EQ(U8(dataset_.GetSerieName(0)), Probe(7) + " Type2 [Ωm]");
  EXPECT_EQ(dataset_.GetMinValue(false), 90.0);
  EXPECT_EQ(dataset_.GetMaxValue(false), 140.0);
  EXPECT_EQ(dataset_.GetMinValue(true), 0.0);
  EXPECT_EQ(dataset_.GetMaxValue(true), 20.0);
  EXPECT_EQ(owner_.posts, 1);
}

// The chart's axis is apparent resistivity: each mode's resistivity is a series of its own,
// and the other quantities (IP windows near 0, SP, temperature) are neither drawn nor bound
// the axis.
TEST_F(BoreholeDatasetTest, OneSeriesPerModeAndDataTypeAndOnlyResistivityShown) {
  owner_.depths = {{1, 1.0}, {2, 2.0}};
  auto shortNormal = owner_.Add();
  shortNormal->mode = 1007;
  // Apparent resistivity and two IP windows at each level; resistivity drawn by magnitude.
  shortNormal->values = {{2, -80.0, 1}, {3, 0.004, 1}, {3, 0.003, 1},
                         {2, 90.0, 2},  {3, 0.005, 2}, {3, 0.002, 2}};
  auto longNormal = owner_.Add();
  longNormal->mode = 1008;
  longNormal->values = {{2, 120.0, 1}, {5, 3.5, 1}};
  auto sp = owner_.Add();
  sp->mode = 1004;
  sp->values = {{1, 0.2, 2}, {13, 20.0, 1}};
  auto temp = owner_.Add();
  temp->mode = 1003;
  temp->values = {{13, 21.0, 1}};
  Rebuild();

  ASSERT_EQ(dataset_.GetSerieCount(), 2u);
  using P = std::pair<double, double>;
  EXPECT_EQ(Points(0), (std::vector<P>{{80.0, 1.0}, {90.0, 2.0}}));
  EXPECT_EQ(Points(1), (std::vector<P>{{120.0, 1.0}}));
  EXPECT_EQ(U8(dataset_.GetSerieName(0)), Probe(7) + " Type2 [Ωm]");
  EXPECT_EQ(U8(dataset_.GetSerieName(1)), Probe(8) + " Type2 [Ωm]");
  EXPECT_EQ(dataset_.GetMinValue(false), 80.0);
  EXPECT_EQ(dataset_.GetMaxValue(false), 120.0);
}

TEST_F(BoreholeDatasetTest, OtherModesAreDrawnButNeverBound) {
  owner_.depths = {{1, 3.0}};
  auto ordinary = owner_.Add();
  ordinary->mode = 0;
  ordinary->values = {{2, 500.0, 1}};
  auto unknown = owner_.Add();
  unknown->mode = 2000;
  unknown->values = {{2, 7.0, 1}};
  auto temperatureOnly = owner_.Add();
  temperatureOnly->mode = 1003;
  temperatureOnly->values = {{13, 12.0, 1}};
  Rebuild();

  ASSERT_EQ(dataset_.GetSerieCount(), 2u);
  // Modes without a probe mode name their series by data type alone.
  EXPECT_EQ(U8(dataset_.GetSerieName(0)), "Type2 [Ωm]");
  EXPECT_EQ(U8(dataset_.GetSerieName(1)), "Type2 [Ωm]");
  EXPECT_EQ(dataset_.GetMinValue(false), 0.0);
  EXPECT_EQ(dataset_.GetMaxValue(false), 0.0);
  EXPECT_EQ(dataset_.GetMinValue(true), 3.0);

  auto logged = owner_.Add();
  logged->mode = 1010;
  logged->values = {{2, 30.0, 1}};
  Rebuild();
  EXPECT_EQ(dataset_.GetMinValue(false), 30.0);
  EXPECT_EQ(dataset_.GetMaxValue(false), 30.0);
}

TEST_F(BoreholeDatasetTest, ResetForgetsEverythingAndStaleReadsGiveZero) {
  auto dp = owner_.Add();
  dp->mode = 1003;
  dp->values = {{2, 10.0, 1}};
  Rebuild();
  ASSERT_EQ(dataset_.GetSerieCount(), 1u);
  EXPECT_EQ(dataset_.GetX(1, 0), 0.0);
  EXPECT_EQ(dataset_.GetCount(1), 0u);
  EXPECT_EQ(U8(dataset_.GetSerieName(1)), "");

  {
    std::lock_guard<std::mutex> lock(owner_.mutex);
    dataset_.ResetRanges();
  }
  EXPECT_EQ(dataset_.GetSerieCount(), 0u);
  EXPECT_EQ(dataset_.GetX(0, 0), 0.0);
  EXPECT_EQ(dataset_.GetMinValue(false), 0.0);
  EXPECT_EQ(dataset_.GetMinValue(true), DBL_MAX);
  EXPECT_EQ(dataset_.GetMaxValue(true), DBL_MIN);
}

TEST(BoreholeSeriesIndex, LoggingModes) {
  const std::pair<int, int> cases[] = {{1003, 1}, {1004, 2}, {1007, 3}, {1008, 4}, {1009, 5},
                                       {1010, 6}, {1000, 0}, {1005, 0}, {0, 0},    {-1, 0}};
  for (const auto& [mode, index] : cases) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(BoreholeXYDataset::SeriesIndexOfMode(mode), index);
  }
}

}  // namespace
