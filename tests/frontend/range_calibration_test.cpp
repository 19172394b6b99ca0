// Calibration of A/D ranges: the straight-line fit, and whole calibrations of ranges from a
// calibration task in a project database on disk (tests/data/frontend).
#include "frontend/range_calibration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/locks.h"
#include "frontend/channel.h"
#include "frontend/linear_fit.h"
#include "frontend/test_range.h"
#include "store/store_fixture.h"
#include "store/task.h"

namespace {

TEST(LinearFit, FitsAndReportsItsQuality) {
  struct Case {
    const char* legend;
    std::vector<FitPoint> points;
    double slope, intercept, corr;
  };
  // The points lie exactly on a line, so the correlation is exactly 1 or -1. Its sign follows the
  // slope.
  const Case cases[] = {
      {"exact line", {{0, 1}, {1, 3}, {2, 5}, {3, 7}}, 2.0, 1.0, 1.0},
      {"falling line: negative correlation", {{0, 0}, {1, -0.5}, {2, -1}}, -0.5, 0.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    LinearFitResult fit;
    LinearFit(c.points, &fit);
    EXPECT_NEAR(c.slope, fit.slope, 1e-12);
    EXPECT_NEAR(c.intercept, fit.intercept, 1e-12);
    EXPECT_NEAR(c.corr, fit.corr, 1e-12);
  }

  // Residuals of +-0.1 and +-0.04 about y = 0.96 x + 0.06: Sxx 5, Sxy 4.8, Syy 4.64.
  LinearFitResult fit;
  LinearFit({{0, 0.1}, {1, 0.9}, {2, 2.1}, {3, 2.9}}, &fit);
  EXPECT_NEAR(0.96, fit.slope, 1e-12);
  EXPECT_NEAR(0.06, fit.intercept, 1e-12);
  // stddev is the root of the residual sum of squares over n - 2. The residuals are 0.04, -0.12,
  // 0.12 and -0.04, so that is 0.032 / 2 = 0.016. slopeErr divides this by Sxx = 5 before the
  // root.
  EXPECT_NEAR(std::sqrt(0.016), fit.stddev, 1e-12);
  EXPECT_NEAR(std::sqrt(0.016 / 5), fit.slopeErr, 1e-12);
  EXPECT_NEAR(4.8 / std::sqrt(5 * 4.64), fit.corr, 1e-12);
}

// With two points n - 2 is zero. The slope and correlation come out exact, while stddev and
// slopeErr are not finite.
TEST(LinearFit, TwoPointsFitExactlyWithoutAnErrorEstimate) {
  LinearFitResult fit;
  LinearFit({{1, 2}, {3, 6}}, &fit);
  EXPECT_DOUBLE_EQ(2.0, fit.slope);
  EXPECT_NEAR(1.0, fit.corr, 1e-12);
  EXPECT_FALSE(std::isfinite(fit.stddev));
  EXPECT_FALSE(std::isfinite(fit.slopeErr));
}

TEST(LinearFit, FewerThanTwoPointsLeaveTheResultAlone) {
  for (const std::vector<FitPoint>& points :
       {std::vector<FitPoint>{}, std::vector<FitPoint>{{4, 5}}}) {
    SCOPED_TRACE(points.size());
    // Every field is prefilled with a distinct value, so any field the fit wrote would show up as
    // changed.
    LinearFitResult fit{1, 2, 3, 4, 5};
    LinearFit(points, &fit);
    EXPECT_EQ(1, fit.slope);
    EXPECT_EQ(2, fit.intercept);
    EXPECT_EQ(3, fit.stddev);
    EXPECT_EQ(4, fit.slopeErr);
    EXPECT_EQ(5, fit.corr);
  }
}

// A project whose database holds the rows of calibration task 1.
class RangeCalibration : public StoreTest {
 protected:
  // Creates a project and closes it, rebuilds its database file from the SQL in the test data,
  // then loads task 1 from it. The report refers to that task.
  void SetUp() override {
    StoreTest::SetUp();
    project_ = CreateProject("Calibration", "test");
    ASSERT_TRUE(project_);
    const wxString file = project_->GetDirectory() + "project.db";
    project_->Close();
    std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/frontend/calibration_project.sql");
    std::stringstream sql;
    sql << in.rdbuf();
    BuildFromSql(file.utf8_string(), sql.str());
    task_ = std::make_unique<Task>(project_.get(), 1);
    report_.task = task_.get();
  }
  // The task is released before the project, because the Task was built with a raw pointer to that
  // project.
  void TearDown() override {
    task_.reset();
    project_.reset();
    StoreTest::TearDown();
  }

  // Calibrates and returns what went to standard error.
  std::string Calibrate(Range& range) {
    // Standard error is captured only around the calibration, so the returned text is exactly what
    // CalibrateRange printed.
    testing::internal::CaptureStderr();
    CalibrateRange(&range, &report_);
    return testing::internal::GetCapturedStderr();
  }

  InstrumentLocker lock_{__FILE__, __LINE__};
  std::unique_ptr<Project> project_;
  std::unique_ptr<Task> task_;
  CalibrationReport report_;
};

// Range id shared by the measuring-channel tests below. The voltage-monitor test uses 0x11 and
// 0x12 instead.
constexpr uint32_t kRange = 0x231;

// Readings 1e5, 2e5 and 4e5 against 0.25, 0.5 and 1.0 give the factor 0.25 / 1e5 = 2.5e-6. The
// zero readings 10 and 14 average to the offset 12. Channel 0 is printed as CH01.
TEST_F(RangeCalibration, GoodFitSetsTheFactorAndZeroReadingsTheOffset) {
  TestRange range(0, kRange, 1.0, 8000000);
  const std::string errors = Calibrate(range);
  EXPECT_NEAR(2.5e-6, range.conversion.GetFactor(), 1e-15);
  EXPECT_DOUBLE_EQ(12.0, range.conversion.GetOffset());
  EXPECT_THAT(report_.report.utf8_string(),
              testing::MatchesRegex("CAL: CH01-0x0231  OK\\.n=3 corr =  1\\.0000 F=2\\.500000e-06, "
                                    "O=.* slopeErr = .*, stddev = .*\n"
                                    "ZERO: CH01-0x0231 offset=12\\.000000\n"));
  EXPECT_EQ("", report_.badList);
  EXPECT_EQ(
      "CAL\t1\t0x0231\t1.000000e+05\t2.500000e-01\t0\n"
      "CAL\t1\t0x0231\t2.000000e+05\t5.000000e-01\t0\n"
      "CAL\t1\t0x0231\t4.000000e+05\t1.000000e+00\t0\n"
      "ZERO\t1\t0x0231\t10.000000\n"
      "ZERO\t1\t0x0231\t14.000000\n",
      report_.pointLog);
  EXPECT_NE(std::string::npos, errors.find("lrpoint\t1\t0x0231\t1.000000e+05\t2.500000e-01\t0\n"));
  EXPECT_NE(std::string::npos, errors.find("Zero \t1\t0x0231\t14.000000\n"));
}

// Four points with correlation -0.4472 are rejected. The factor and the offset set beforehand
// stay, and the range is listed as bad.
TEST_F(RangeCalibration, BadFitLeavesTheRangeAndIsListed) {
  TestRange range(1, kRange, 0.75, 8000000);
  range.conversion.SetOffset(3);
  Calibrate(range);
  EXPECT_EQ(0.75, range.conversion.GetFactor());
  EXPECT_EQ(3.0, range.conversion.GetOffset());
  EXPECT_EQ("CAL: CH02-0x0231 BAD\n", report_.badList);
  EXPECT_THAT(report_.report.utf8_string(),
              testing::MatchesRegex("CAL: CH02-0x0231  Bad\\.n=4 corr = -0\\.4472 F=.*\n"));
}

// Channel 2 has a single reading, too few to fit. The report stays empty and the point log keeps
// only that reading.
TEST_F(RangeCalibration, TooFewPointsChangeNothingAndKeepTheNotesUnread) {
  TestRange range(2, kRange, 0.75, 8000000);
  Calibrate(range);
  EXPECT_EQ(0.75, range.conversion.GetFactor());
  EXPECT_EQ("", report_.report);
  EXPECT_EQ("", report_.badList);
  // The one reading only: the REFERENCE notes of this channel were not asked for.
  EXPECT_EQ("CAL\t3\t0x0231\t1.000000e+03\t5.000000e-01\t0\n", report_.pointLog);

  // A range with no rows at all.
  TestRange unused(7, kRange, 0.5, 8000000);
  // A channel with no rows adds nothing to the point log, which still holds only channel 2's line.
  Calibrate(unused);
  EXPECT_EQ(0.5, unused.conversion.GetFactor());
  EXPECT_EQ("", report_.report);
  EXPECT_EQ("CAL\t3\t0x0231\t1.000000e+03\t5.000000e-01\t0\n", report_.pointLog);
}

// Reversed points are logged with flag 2 and a negative reading. The fit turns their sign, so corr
// is +1 and the factor is 1e-6.
TEST_F(RangeCalibration, ReversedReadingsFitWithTheSignTurned) {
  TestRange range(3, kRange, 0.75, 8000000);
  Calibrate(range);
  EXPECT_NEAR(1e-6, range.conversion.GetFactor(), 1e-15);
  EXPECT_EQ(0.0, range.conversion.GetOffset());
  EXPECT_THAT(
      report_.report.utf8_string(),
      testing::MatchesRegex("CAL: CH04-0x0231  OK\\.n=3 corr =  1\\.0000 F=1\\.000000e-06, .*\n"));
  // The direct point is logged too, with the reversed flag 0; the others with 2.
  EXPECT_NE(wxNOT_FOUND, report_.pointLog.Find("CAL\t4\t0x0231\t1.000000e+02\t1.000000e-01\t0\n"));
  EXPECT_NE(wxNOT_FOUND, report_.pointLog.Find("CAL\t4\t0x0231\t3.000000e+05\t-3.000000e-01\t2\n"));
}

// The readings run out, so the points come from the REFERENCE notes: three lines in all, one of
// them 0 from a bare REFERENCE.
TEST_F(RangeCalibration, EndOfReadingsFallsBackToTheReferenceNotes) {
  TestRange range(4, kRange, 0.75, 8000000);
  Calibrate(range);
  EXPECT_NEAR(2.5e-6, range.conversion.GetFactor(), 1e-15);
  // The notes give 0.5, 1 and 0 (a bare REFERENCE); "3 REFERENCES" does not end in it.
  EXPECT_EQ(3, report_.pointLog.Freq('\n'));
  EXPECT_NE(wxNOT_FOUND, report_.pointLog.Find("CAL\t5\t0x0231\t0.000000e+00\t0.000000e+00\t0\n"));
  EXPECT_THAT(report_.report.utf8_string(), testing::StartsWith("CAL: CH05-0x0231  OK.n=3 "));
}

// The dropped table makes one database step throw. The exception is printed to standard error, yet
// the calibration still reaches the same 2.5e-6 factor as the reference-note test.
TEST_F(RangeCalibration, DatabaseErrorIsPrintedAndTheNextStepRuns) {
  project_->GetDatabase().ExecuteUpdate("DROP TABLE ExternalData;");
  TestRange range(4, kRange, 0.75, 8000000);
  const std::string errors = Calibrate(range);
  EXPECT_THAT(errors, testing::HasSubstr("**** wxSQLite3 EXCEPTION code=1, msg="));
  EXPECT_THAT(errors, testing::HasSubstr("no such table: externaldata FILE:range:"));
  EXPECT_NEAR(2.5e-6, range.conversion.GetFactor(), 1e-15);
}

// Range 0x11 has zero-monitor readings, so its offset of -40 comes from them and is applied after
// the fit. Range 0x12 has none, so its offset comes from the fitted line.
TEST_F(RangeCalibration, VoltageMonitorPairsByPhaseAndTakesTheZeroOffsetLast) {
  TestRange zeroed(kTxVoltageMonitorChannel, 0x11, 1.0, 8000000);
  Calibrate(zeroed);
  EXPECT_NEAR(1e-4, zeroed.conversion.GetFactor(), 1e-12);
  EXPECT_DOUBLE_EQ(-40.0, zeroed.conversion.GetOffset());
  EXPECT_THAT(report_.report.utf8_string(),
              testing::MatchesRegex("CAL: CH13-0x0011  OK\\.n=2 corr =  1\\.0000 .*\n"
                                    "ZERO: CH13-0x0011 offset=-40\\.000000\n"));

  // Without zero-monitor readings the offset is where the fitted line crosses 0 V.
  TestRange fitted(kTxVoltageMonitorChannel, 0x12, 1.0, 8000000);
  Calibrate(fitted);
  EXPECT_NEAR(-10000.0, fitted.conversion.GetOffset(), 1e-6);
}

// The measuring channels pair a value with every multimeter reading of its measure: with two
// phases in one measure, each value also meets the other phase's reading.
TEST_F(RangeCalibration, MeasuringChannelsPairOnTheMeasureOnly) {
  // Two phases in one measure give four pairs, each value also meeting the other phase's reading.
  // The fit is bad, so the factor stays 0.75.
  TestRange range(5, kRange, 0.75, 8000000);
  Calibrate(range);
  EXPECT_EQ(4, report_.pointLog.Freq('\n'));
  EXPECT_NE(wxNOT_FOUND, report_.pointLog.Find("CAL\t6\t0x0231\t1.000000e+03\t1.300000e+00\t0\n"));
  EXPECT_NE(wxNOT_FOUND, report_.pointLog.Find("CAL\t6\t0x0231\t3.000000e+03\t1.100000e+00\t0\n"));
  EXPECT_EQ("CAL: CH06-0x0231 BAD\n", report_.badList);
  EXPECT_EQ(0.75, range.conversion.GetFactor());
}

// Without a task nothing is read or written: the report, point log and bad list all stay empty,
// and the factor is unchanged.
TEST_F(RangeCalibration, NoTaskNoCalibration) {
  report_.task = nullptr;
  TestRange range(0, kRange, 0.75, 8000000);
  Calibrate(range);
  EXPECT_EQ(0.75, range.conversion.GetFactor());
  EXPECT_EQ("", report_.report + report_.pointLog + report_.badList);
}

}  // namespace
