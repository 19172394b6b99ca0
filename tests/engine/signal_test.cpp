// Signal statistics: the three ways of combining a stack, deviations of one value, of equal
// values and of a mean that counts as zero, the drift correction and its interpolation.
#include "engine/signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A record whose channel 0 has one period of one sample: its mean is exactly the value.
std::unique_ptr<Signal> Record(double mean, int polarity, double offset = 0) {
  // The mean goes into the integer sum with one sample, so it must be a whole number: the cast
  // truncates any fraction.
  auto record = std::make_unique<Signal>();
  record->polarity = polarity;
  SignalChannel& c = record->channels[0];
  c.sum = static_cast<int64_t>(mean);
  c.count = 1;
  c.offset = offset;
  return record;
}

struct StackOf {
  std::vector<std::unique_ptr<Signal>> owned;
  SignalList list;
  // The list holds raw pointers and owned keeps the records alive. The list is valid only while
  // this StackOf exists.
  void Add(std::unique_ptr<Signal> r) {
    list.records.push_back(r.get());
    owned.push_back(std::move(r));
  }
};

TEST(SignalStats, FromListCombinesSinglesPairsAndQuads) {
  struct Case {
    const char* legend;
    int mode;
    std::vector<double> means;
    std::vector<int> polarities;
    std::vector<double> offsets;
    unsigned n;
    double mean;
    int stackCount;
  };
  // From the cases, a record counts as polarity × (mean + offset). Singles 1, 2, 3 with offset 1
  // become 2, 3, 4, mean 3. The pair {4, -6} with offset 1 gives 5 and (-6 + 1) × -1 = 5. Quads
  // average two pair values: (4 + 6) / 2 = 5. A fifth record, or a sixth, does not make another
  // quad, so n stays 1.
  const Case cases[] = {
      {"singles with their offsets", 1, {1, 2, 3}, {1, 1, 1}, {1, 1, 1}, 3, 3, 3},
      {"singles: no completed period adds 0 without its offset",
       1,
       {4, 0},
       {1, 1},
       {0, 9},
       2,
       2,
       2},
      {"a pair of exactly two records counts both", 2, {5, -5}, {1, -1}, {0, 0}, 2, 5, 1},
      {"pairs with offsets", 2, {4, -6}, {1, -1}, {1, 1}, 2, 5, 1},
      {"two pairs give their means", 2, {5, -5, 7, -7}, {1, -1, 1, -1}, {0, 0, 0, 0}, 2, 6, 2},
      {"a trailing single record adds nothing", 2, {5, -5, 9}, {1, -1, 1}, {0, 0, 0}, 1, 5, 1},
      {"exactly four records give the two pair means",
       4,
       {4, -4, -6, 6},
       {1, -1, -1, 1},
       {0, 0, 0, 0},
       2,
       5,
       1},
      {"quads leave the offset out", 4, {4, -4, -6, 6}, {1, -1, -1, 1}, {9, 9, 9, 9}, 2, 5, 1},
      {"five records give one quad value",
       4,
       {4, -4, -6, 6, 100},
       {1, -1, -1, 1, 1},
       {0, 0, 0, 0, 0},
       1,
       5,
       1},
      {"six records: the last two are ignored",
       4,
       {4, -4, -6, 6, 100, -100},
       {1, -1, -1, 1, 1, -1},
       {0, 0, 0, 0, 0, 0},
       1,
       5,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    StackOf stack;
    for (size_t i = 0; i < c.means.size(); ++i) {
      auto r = Record(c.means[i], c.polarities[i], c.offsets[i]);
      // A mean of 0 marks a record with no completed period, so its count is set to 0.
      if (c.means[i] == 0) r->channels[0].count = 0;
      stack.Add(std::move(r));
    }
    const SignalStats stats = SignalStats::FromList(stack.list, 0, c.mode);
    EXPECT_EQ(stats.n, c.n);
    EXPECT_DOUBLE_EQ(stats.Mean(), c.mean);
    EXPECT_EQ(stats.stackCount, c.stackCount);
  }
}

TEST(SignalStats, DeviationsOfOneValueEqualValuesAndAZeroMean) {
  auto one = Record(7, 1);
  // One value has zero deviation, but its relative deviation is NaN.
  const SignalStats single = SignalStats::FromSignal(*one, 0);
  EXPECT_DOUBLE_EQ(single.Mean(), 7);
  EXPECT_EQ(single.StdDev(), 0);
  EXPECT_TRUE(std::isnan(single.RelStdDev()));
  EXPECT_EQ(single.stackCount, 1);

  SignalStats spread;
  spread.Add(1);
  spread.Add(3);
  // Values 1 and 3 have mean 2 and variance ((1-2)² + (3-2)²) / (2-1) = 2. The relative deviation
  // divides √2 by the mean 2.
  EXPECT_DOUBLE_EQ(spread.StdDev(), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(spread.RelStdDev(), std::sqrt(2.0) / 2);

  SignalStats tiny;
  tiny.Add(1e-7);
  tiny.Add(1e-7);
  // Two values of 1e-7 have a mean below 2^-22 (about 2.4e-7), so the relative deviation is NaN
  // rather than a division by that tiny mean.
  EXPECT_TRUE(std::isnan(tiny.RelStdDev())) << "a mean below 2^-22 counts as zero";

  // Three times 0.1 leaves the sum of squares a hair below sum^2 / n.
  SignalStats equal;
  for (int i = 0; i < 3; ++i) equal.Add(0.1);
  // Rounding would make the variance slightly negative. It is clamped to zero rather than giving
  // NaN.
  EXPECT_EQ(equal.StdDev(), 0);
  EXPECT_EQ(equal.RelStdDev(), 0) << "a steady signal passes any error limit";
}

TEST(SignalList, DriftCorrectionInterpolatesTheSelfPotential) {
  DriftStore drift;
  // A drift point spans 100 frames centred on middle, with its self potential on channel 3 only.
  auto point = [](int middle, double mean) {
    Signal s;
    s.startFrame = middle - 50;
    s.frames = 100;
    s.channels[3].sum = static_cast<int64_t>(mean);
    s.channels[3].count = 1;
    return s;
  };
  StackOf stack;
  auto at = [](int middle) {
    auto r = std::make_unique<Signal>();
    r->startFrame = middle - 10;
    r->frames = 20;
    return r;
  };
  // The records are centred at frames 200, 350 and 50: between, after and before the two drift
  // points added below.
  stack.Add(at(200));
  stack.Add(at(350));
  stack.Add(at(50));

  drift.push_back(point(100, 10));
  // One drift point cannot be interpolated, so the correction fails and marks no offset valid.
  EXPECT_FALSE(stack.list.CorrectDrift(drift)) << "one drift record";
  EXPECT_FALSE(stack.owned[0]->channels[3].offsetValid);

  drift.push_back(point(300, 30));
  EXPECT_TRUE(stack.list.CorrectDrift(drift));
  // Halfway between (100, 10) and (300, 30), frame 200 interpolates to 20. The offset is its
  // negative, -20.
  EXPECT_DOUBLE_EQ(stack.owned[0]->channels[3].offset, -20);
  EXPECT_TRUE(stack.owned[0]->channels[3].offsetValid);
  EXPECT_EQ(stack.owned[1]->channels[3].offset, 0) << "beyond the last point";
  EXPECT_EQ(stack.owned[2]->channels[3].offset, 0) << "before the first point";
  EXPECT_EQ(stack.owned[0]->channels[0].offset, 0) << "a channel without self potential";
}

TEST(SignalList, StackSummaries) {
  StackOf stack;
  stack.Add(Record(4, 1));
  stack.Add(Record(8, -1));
  stack.owned[1]->channels[0].overRange = true;
  // Counts 1 + 1 give 2. MeanOfMeans ignores polarity, (4 + 8) / 2 = 6, and an empty list gives 0.
  EXPECT_EQ(stack.list.SumCounts(0), 2);
  EXPECT_DOUBLE_EQ(stack.list.MeanOfMeans(0), 6);
  EXPECT_TRUE(stack.list.AnyOverRange(0));
  EXPECT_FALSE(stack.list.AnyOverRange(1));
  EXPECT_EQ(SignalList().MeanOfMeans(0), 0);

  // Only the resistivity and IP-window kinds skip the offset.
  for (int kind : {kListKindSp, kListKindIpAll}) EXPECT_FALSE(SignalList(kind).SkipsOffset());
  for (int kind : {kListKindRes, kListKindIpWindow}) EXPECT_TRUE(SignalList(kind).SkipsOffset());
}

}  // namespace
