// The borehole-log dataset: points over the depth of their measure, series per run of a
// probe mode in (data type, mode, depth) order, names and the bounds of the logging modes.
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

TEST_F(BoreholeDatasetTest, TemperatureLog) {
  owner_.depths = {{1, 10.0}, {2, 5.0}, {3, 20.0}};
  auto top = owner_.Add();
  top->mode = 1003;
  top->ready = false;  // ready or not, every value is drawn
  top->values = {{13, 12.5, 2}, {13, 11.0, 1}};
  auto bottom = owner_.Add();
  bottom->mode = 1003;
  bottom->values = {{13, 9.0, 3}, {13, 14.0, 99}};  // measure 99 is not held: depth 0
  Rebuild();

  ASSERT_EQ(dataset_.GetSerieCount(), 1u);
  using P = std::pair<double, double>;
  EXPECT_EQ(Points(0), (std::vector<P>{{14.0, 0.0}, {12.5, 5.0}, {11.0, 10.0}, {9.0, 20.0}}));
  EXPECT_EQ(U8(dataset_.GetSerieName(0)), "Temperature Type13 [°C]");
  EXPECT_EQ(dataset_.GetMinValue(false), 9.0);
  EXPECT_EQ(dataset_.GetMaxValue(false), 14.0);
  EXPECT_EQ(dataset_.GetMinValue(true), 0.0);
  EXPECT_EQ(dataset_.GetMaxValue(true), 20.0);
  EXPECT_EQ(owner_.posts, 1);
}

TEST_F(BoreholeDatasetTest, ModesSplitIntoRunsOfTheSortOrder) {
  owner_.depths = {{1, 1.0}, {2, 2.0}};
  auto sp = owner_.Add();
  sp->mode = 1004;
  sp->values = {{1, 0.2, 2}, {13, 20.0, 1}, {1, 0.1, 1}};
  auto temp = owner_.Add();
  temp->mode = 1003;
  temp->values = {{13, 21.0, 1}};
  auto normal = owner_.Add();
  normal->mode = 1007;
  normal->values = {{2, -80.0, 1}};  // apparent resistivity drawn by magnitude
  Rebuild();

  // (DT 1, 1004) (DT 2, 1007) (DT 13, 1003) (DT 13, 1004): mode 1004 gives two series.
  ASSERT_EQ(dataset_.GetSerieCount(), 4u);
  using P = std::pair<double, double>;
  EXPECT_EQ(Points(0), (std::vector<P>{{0.1, 1.0}, {0.2, 2.0}}));
  EXPECT_EQ(Points(1), (std::vector<P>{{80.0, 1.0}}));
  EXPECT_EQ(Points(2), (std::vector<P>{{21.0, 1.0}}));
  EXPECT_EQ(Points(3), (std::vector<P>{{20.0, 1.0}}));
  EXPECT_EQ(U8(dataset_.GetSerieName(0)), Probe(4) + " Type1 [V]");
  EXPECT_EQ(U8(dataset_.GetSerieName(1)), Probe(7) + " Type2 [Ωm]");
  EXPECT_EQ(U8(dataset_.GetSerieName(3)), Probe(4) + " Type13 [°C]");
  // The horizontal bounds span every logging mode's values.
  EXPECT_EQ(dataset_.GetMinValue(false), 0.1);
  EXPECT_EQ(dataset_.GetMaxValue(false), 80.0);
}

TEST_F(BoreholeDatasetTest, OtherModesAreDrawnButNeverBound) {
  owner_.depths = {{1, 3.0}};
  auto ordinary = owner_.Add();
  ordinary->mode = 0;
  ordinary->values = {{1, 500.0, 1}};
  auto unknown = owner_.Add();
  unknown->mode = 2000;
  unknown->values = {{5, 7.0, 1}};
  Rebuild();

  ASSERT_EQ(dataset_.GetSerieCount(), 2u);
  // Modes without a probe mode name their series by data type alone.
  EXPECT_EQ(U8(dataset_.GetSerieName(0)), "Type1 [V]");
  EXPECT_EQ(U8(dataset_.GetSerieName(1)), "Type5 [Ω]");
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
  dp->values = {{13, 10.0, 1}};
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
