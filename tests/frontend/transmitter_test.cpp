// The passive transmitter model: its defaults, the limit table, and the choice of a current
// range or a fixed current for a load.
#include "frontend/transmitter.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "frontend/adc1256.h"

namespace {

// Tests the passive transmitter model through a subclass that only names it, so each test starts
// from the base class's defaults: the limit table and state text, the largest current a range can
// drive into a load, the choice among ranges and among fixed currents, clamping to the current
// limits, and the range entry appended to a phase list. Range choice prints its reasoning, so
// those tests capture stdout and check the trace.
class Model : public Transmitter {
 public:
  Model() : Transmitter(L"Tx", nullptr) {}
};

TEST(TransmitterModel, NewTransmitterHasTheDefaultLimitsAndState) {
  Model tx;
  EXPECT_TRUE(tx.IsOutput());
  const struct {
    unsigned id;
    double min, max;
  } limits[] = {
      {0, 0.0005, 2.5}, {1, 0.0, 600.0}, {2, 0.0, 250.0}, {4, 10.0, 25.0}, {5, 1.0, 1.12}};
  for (const auto& l : limits) {
    SCOPED_TRACE(l.id);
    EXPECT_DOUBLE_EQ(l.min, tx.GetLimit(l.id, true));
    EXPECT_DOUBLE_EQ(l.max, tx.GetLimit(l.id, false));
  }
  // The default request is 0.001, with no current or voltage measured yet.
  EXPECT_EQ("TXState: Req 0.001000 I=0.000000 U=0.000000 Pol=Pos", tx.StateText());
  // There is no limit id 3 (nor above 5).
  tx.SetLimit(3, true, 7.0);
  tx.SetLimit(6, false, 7.0);
  EXPECT_EQ(0.0, tx.GetLimit(3, true));
  EXPECT_EQ(0.0, tx.GetLimit(6, false));
  tx.SetPolarity(-1);
  tx.SetRequest(0.5);
  // The request shows the new value, while the polarity still reads Pos after SetPolarity(-1).
  EXPECT_EQ("TXState: Req 0.500000 I=0.000000 U=0.000000 Pol=Pos", tx.StateText());
  // The model's set-up flag is cleared as it is read.
  EXPECT_TRUE(tx.CheckCurrentRange(nullptr));
  EXPECT_TRUE(tx.SetupPending());
  EXPECT_FALSE(tx.SetupPending());
}

TEST(TransmitterModel, MaxCurrentForLoadFollowsVoltageThenPower) {
  CurrentRange range(1, 2.5, 600.0, 250.0, 2.5);
  // A 12-bit full code of 4095 spans the 2.5 given last, so each code step is 2.5/4095.
  EXPECT_DOUBLE_EQ(2.5 / 4095, range.conversion.GetFactor());
  EXPECT_EQ(2, range.highMargin);
  testing::internal::CaptureStdout();
  // At 0.001 ohm neither 600 V nor 250 W binds, so nothing is printed.
  EXPECT_DOUBLE_EQ(2.5, range.MaxCurrentForLoad(0.001));  // a short: the range's maximum
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  // At 1000 ohm, 600 V allows 0.6 A, and 250 W then allows sqrt(250/1000) = 0.5 A; both limits
  // print a line.
  EXPECT_DOUBLE_EQ(0.5, range.MaxCurrentForLoad(1000.0));
  EXPECT_EQ("Output limited by max voltage\nOutput limited by max power\n",
            testing::internal::GetCapturedStdout());
}

TEST(TransmitterModel, FitCurrentToRangesTakesTheRangeThatDrivesMost) {
  Model tx;
  double current = 0.3;
  // With no ranges there is nothing to fit, and the current is left as it was.
  EXPECT_EQ(-1, tx.FitCurrentToRanges(current, 100.0));
  EXPECT_EQ(0.3, current);

  // Two ranges that give the same current: the first wins; a higher one beats both.
  tx.AddRange(std::make_unique<CurrentRange>(4, 0.1, 600.0, 250.0, 0.1));
  tx.AddRange(std::make_unique<CurrentRange>(5, 0.1, 600.0, 250.0, 0.1));
  testing::internal::CaptureStdout();
  // Both ranges top out at 0.1 A, so 0.3 is cut to 0.1, and on the tie the range added first is
  // kept.
  EXPECT_EQ(4, tx.FitCurrentToRanges(current, 100.0));
  EXPECT_DOUBLE_EQ(0.1, current);
  tx.AddRange(std::make_unique<CurrentRange>(6, 1.0, 600.0, 250.0, 1.0));
  current = 0.3;
  EXPECT_EQ(6, tx.FitCurrentToRanges(current, 100.0));
  EXPECT_DOUBLE_EQ(0.3, current);
  // Above the current limit nothing is valid.
  tx.SetLimit(kTxLimitCurrent, true, 0.5);
  current = 0.3;
  // A lower current limit of 0.5 is above the 0.3 wanted, so no range can serve it.
  EXPECT_EQ(-1, tx.FitCurrentToRanges(current, 100.0));
  EXPECT_EQ(0.3, current);

  int rangeId = -1;
  // At 100 ohm, range 6 is bound by its own 1.0 A maximum (600 V would allow 6 A and 250 W about
  // 1.58 A).
  EXPECT_DOUBLE_EQ(1.0, tx.ChooseCurrentRange(100.0, rangeId));
  // The capture opened before the first fit, so the trace holds the output of every call since
  // then.
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_EQ(6, rangeId);
  EXPECT_NE(std::string::npos, trace.find("Now try range: 4 Max=0.100000\nSelect this for now\n"));
  EXPECT_NE(std::string::npos, trace.find("Select range: 6 Max=1.000000\n"));
}

TEST(TransmitterModel, ChooseFixedCurrentTakesTheLargestBelowTheRequest) {
  Model tx;
  tx.FixedCurrents() = {{0.01, 1}, {0.1, 2}, {1.0, 3}};
  const struct {
    const char* legend;
    double requested;
    bool exact;
    double current;  // < 0: BadParameter
    int rangeId;
  } cases[] = {
      {"between two entries", 0.5, false, 0.1, 2},
      {"equal to an entry: the next lower", 0.1, false, 0.01, 1},
      {"equal to an entry, exact", 0.1, true, 0.1, 2},
      {"above every entry", 5.0, false, 1.0, 3},
      {"at the lowest entry", 0.01, false, -1, 0},
      {"below every entry", 0.001, false, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.current < 0) {
      // A failed choice leaves the current at 0 and the selected id at 0.
      EXPECT_THROW(tx.ChooseFixedCurrent(c.requested, c.exact), BadParameter);
      EXPECT_EQ(0.0, tx.GetCurrent());
    } else {
      EXPECT_TRUE(tx.ChooseFixedCurrent(c.requested, c.exact));
      EXPECT_DOUBLE_EQ(c.current, tx.GetCurrent());
    }
    EXPECT_EQ(c.rangeId, tx.GetSelectedId());
  }
  // Entries outside the current limits are skipped.
  tx.SetLimit(kTxLimitCurrent, false, 0.5);
  // With an upper limit of 0.5, the 1.0 entry is skipped and 0.1 is the largest left below 5.0.
  EXPECT_TRUE(tx.ChooseFixedCurrent(5.0, false));
  EXPECT_DOUBLE_EQ(0.1, tx.GetCurrent());
}

TEST(TransmitterModel, ClampCurrentHoldsToTheCurrentLimits) {
  Model tx;  // 0.0005 to 2.5 A
  double value = 3.0;
  // The first flag clamps to the maximum and the second to the minimum; with neither set the value
  // is left alone and false is returned.
  EXPECT_FALSE(tx.ClampCurrent(value, false, false));
  EXPECT_EQ(3.0, value);
  EXPECT_TRUE(tx.ClampCurrent(value, true, false));
  EXPECT_EQ(2.5, value);
  value = 0.0001;
  EXPECT_FALSE(tx.ClampCurrent(value, true, false));
  EXPECT_TRUE(tx.ClampCurrent(value, false, true));
  EXPECT_EQ(0.0005, value);
}

TEST(TransmitterModel, AppendCurrentRangeDescribesThePresentRange) {
  Model tx;
  std::list<PhaseRange> ranges;
  // With no range selected, the appended entry has kNoRangeId and a factor of 1.0.
  tx.AppendCurrentRange(ranges);  // no range yet
  tx.AddRange(std::make_unique<CurrentRange>(3, 1.0, 600.0, 250.0, 1.2));
  tx.SelectRange(3, false, false);
  tx.AppendCurrentRange(ranges);
  ASSERT_EQ(2u, ranges.size());
  for (const PhaseRange& r : ranges) {
    EXPECT_TRUE(r.range.output);
    EXPECT_EQ(0, r.range.channel);
    EXPECT_EQ(-1, r.dataPointId);
  }
  EXPECT_EQ(Range::kNoRangeId, ranges.front().range.rangeId);
  EXPECT_EQ(1.0, ranges.front().range.conversion.GetFactor());
  EXPECT_EQ(3u, ranges.back().range.rangeId);
  // The factor follows the constructor's last argument (1.2), not its second (1.0).
  EXPECT_DOUBLE_EQ(1.2 / 4095, ranges.back().range.conversion.GetFactor());
  EXPECT_EQ(0.0, ranges.back().range.conversion.GetOffset());
}

}  // namespace
