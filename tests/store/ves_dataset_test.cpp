// The sounding-curve dataset: series per spacing in curve order, focus and resistivity
// bounds, remote foci and the live reads between rebuilds.
#include "store/ves_dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/fake_dataset_owner.h"

namespace {

// Drives the dataset over a fake owner whose datapoints the tests set directly.
class VesDatasetTest : public testing::Test {
 protected:
  void Rebuild() {
    // Rebuild runs with the owner's mutex held, as ResetRanges and the Locked reads below do.
    std::lock_guard<std::mutex> lock(owner_.mutex);
    dataset_.Rebuild();
  }
  // The datapoint keeps |rho| as its apparent resistivity, while the listed apparent-resistivity
  // value keeps the sign, so a negative rho reaches the dataset both ways.
  std::shared_ptr<FakeDatapoint> AddPoint(double spacing, double separation, double rho, double z,
                                          bool ready = true) {
    auto dp = owner_.Add();
    dp->spacing = spacing;
    dp->separation = separation;
    dp->apparentResistivity = std::fabs(rho);
    dp->focus = ChartPoint{0.0, 0.0, z, false};
    dp->ready = ready;
    dp->values.push_back({VESXYDataset::kApparentResistivity, rho, 1});
    return dp;
  }

  FakeDatasetOwner owner_;
  VESXYDataset dataset_{owner_};
};

// Before any rebuild the focus bounds read 0. After a rebuild with no points, the resistivity
// bounds reset to 1e308 and 1e-307 and the focus bounds to DBL_MAX and DBL_MIN. The owner is
// posted to once.
TEST_F(VesDatasetTest, EmptyTaskReadsTheResetRanges) {
  EXPECT_EQ(dataset_.GetMinValue(true), 0.0);  // focus bounds start at 0, 0, 0
  EXPECT_EQ(dataset_.GetMaxValue(true), 0.0);
  Rebuild();
  EXPECT_EQ(dataset_.GetSerieCount(), 0u);
  EXPECT_EQ(dataset_.GetMinValue(false), 1e308);
  EXPECT_DOUBLE_EQ(dataset_.GetMaxValue(false), 1e-307);
  EXPECT_EQ(dataset_.GetMinValue(true), DBL_MAX);
  EXPECT_EQ(dataset_.GetMaxValue(true), DBL_MIN);
  EXPECT_EQ(owner_.posts, 1);
}

// Points of spacing 1.0 form series 0, ordered by separation, so rho 20 at -1 comes before rho 10
// at 2. The point that is not ready is not plotted but still widens the bounds: 5000 rounds up to
// 10000, and its z of 9 becomes the focus maximum.
TEST_F(VesDatasetTest, SeriesPerSpacingInCurveOrder) {
  AddPoint(1.0, 2.0, 10.0, 1.0);
  AddPoint(2.0, 1.0, 30.0, 3.0);
  AddPoint(1.0, -1.0, 20.0, 2.0);
  AddPoint(0.5, 1.0, 5000.0, 9.0, /*ready=*/false);  // ranged, not plotted
  Rebuild();

  ASSERT_EQ(dataset_.GetSerieCount(), 2u);
  EXPECT_EQ(dataset_.GetCount(0), 2u);
  EXPECT_EQ(dataset_.GetCount(1), 1u);
  EXPECT_EQ(dataset_.GetX(0, 0), 20.0);  // separation -1 before 2
  EXPECT_EQ(dataset_.GetX(1, 0), 10.0);
  EXPECT_EQ(dataset_.GetX(0, 1), 30.0);
  EXPECT_EQ(dataset_.GetY(0, 1), 3.0);
  EXPECT_EQ(std::string(dataset_.GetSerieName(1).utf8_str()), "Ωm");

  EXPECT_DOUBLE_EQ(dataset_.GetMinValue(false), 10.0);
  EXPECT_DOUBLE_EQ(dataset_.GetMaxValue(false), 10000.0);
  EXPECT_EQ(dataset_.GetMinValue(true), 1.0);
  EXPECT_EQ(dataset_.GetMaxValue(true), 9.0);

  // Reads beyond the series, as a chart holding old counts may ask, give 0.
  EXPECT_EQ(dataset_.GetCount(2), 0u);
  EXPECT_EQ(dataset_.GetX(2, 0), 0.0);
  EXPECT_EQ(dataset_.GetY(0, 5), 0.0);
}

// A remote focus plots at y = +infinity, and its z of 500 is kept out of the focus bounds, which
// both stay 2.
TEST_F(VesDatasetTest, RemoteFocusPlotsAtInfinityAndStaysOutOfTheBounds) {
  AddPoint(1.0, 1.0, 50.0, 2.0);
  auto remote = AddPoint(2.0, 1.0, 60.0, 500.0);
  remote->focus.remote = true;
  Rebuild();
  EXPECT_EQ(dataset_.GetY(0, 1), std::numeric_limits<double>::infinity());
  EXPECT_EQ(dataset_.GetMinValue(true), 2.0);
  EXPECT_EQ(dataset_.GetMaxValue(true), 2.0);
}

TEST_F(VesDatasetTest, MaximaStartAtTheSmallestPositiveDouble) {
  // A reset maximum is DBL_MIN, not -DBL_MAX: values that are all negative leave it there.
  AddPoint(1.0, 1.0, 50.0, -2.0);
  AddPoint(1.0, 2.0, 50.0, -4.0);
  Rebuild();
  EXPECT_EQ(dataset_.GetMinValue(true), -4.0);
  EXPECT_EQ(dataset_.GetMaxValue(true), DBL_MIN);
}

// The negative rho of -150 plots as 150 and bounds to the decades 100 and 1000. The values with
// type 14 and type -1 and 1e9 leave the range alone.
TEST_F(VesDatasetTest, NegativeResistivityIsRangedByMagnitude) {
  auto dp = AddPoint(1.0, 1.0, -150.0, -1.0);
  dp->values.push_back({14, 1e9, 1});  // no range beyond DatatypeID 13
  dp->values.push_back({-1, 1e9, 1});
  Rebuild();
  EXPECT_EQ(dataset_.GetX(0, 0), 150.0);
  EXPECT_DOUBLE_EQ(dataset_.GetMinValue(false), 100.0);
  EXPECT_DOUBLE_EQ(dataset_.GetMaxValue(false), 1000.0);
}

// A point reads its datapoint at each call, so changes after the rebuild show up without
// rebuilding. ResetRanges clears the series and the bounds.
TEST_F(VesDatasetTest, PointsReadTheirDatapointBetweenRebuilds) {
  auto dp = AddPoint(1.0, 1.0, 40.0, -1.0);
  Rebuild();
  dp->apparentResistivity = 45.0;
  dp->focus.z = -1.5;
  EXPECT_EQ(dataset_.GetX(0, 0), 45.0);
  EXPECT_EQ(dataset_.GetY(0, 0), -1.5);

  std::lock_guard<std::mutex> lock(owner_.mutex);
  dataset_.ResetRanges();
  EXPECT_EQ(dataset_.GetSerieCountLocked(), 0u);
  EXPECT_EQ(dataset_.GetMinValueLocked(true), DBL_MAX);
}

// Values are rounded outward to whole decades, and an exact power such as 100 stays put. Zero and
// negative values fall back to 0.1 for both bounds.
TEST(VesDecades, RoundOutwardToPowersOfTen) {
  struct Case {
    double v;
    double lower;
    double upper;
  };
  const Case cases[] = {
      {0.03, 0.01, 0.1}, {230.0, 100.0, 1000.0}, {100.0, 100.0, 100.0},
      {0.0, 0.1, 0.1},   {-5.0, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "v = " << c.v);
    EXPECT_DOUBLE_EQ(VESXYDataset::LowerDecade(c.v), c.lower);
    EXPECT_DOUBLE_EQ(VESXYDataset::UpperDecade(c.v), c.upper);
  }
}

}  // namespace
