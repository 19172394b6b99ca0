// The simulator's normal draws have the statistics of a standard normal: mean 0, deviation 1,
// the normal's share of draws beyond 1, 2 and 3 deviations, no correlation between
// neighbours (the two draws of one polar pair); one seed gives one sequence.
#include "sim/sim_normal_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kDraws = 400000;

TEST(SimNormalSource, DrawsHaveTheStandardNormalsStatistics) {
  SimNormalSource normal(7);
  std::vector<double> draws(kDraws);
  for (double& draw : draws) draw = normal();
  double sum = 0, squares = 0, neighbours = 0;
  for (int i = 0; i < kDraws; ++i) {
    sum += draws[i];
    squares += draws[i] * draws[i];
    if (i % 2 == 1) neighbours += draws[i] * draws[i - 1];
  }
  const double mean = sum / kDraws;
  const double deviation = std::sqrt(squares / kDraws - mean * mean);
  // Four standard errors: 4 / sqrt(n) for the mean, about 4 / sqrt(2 n) for the deviation.
  EXPECT_NEAR(0.0, mean, 4 / std::sqrt(kDraws));
  EXPECT_NEAR(1.0, deviation, 4 / std::sqrt(2.0 * kDraws));
  EXPECT_NEAR(0.0, neighbours / (kDraws / 2), 4 / std::sqrt(kDraws / 2.0));

  const struct {
    double beyond;
    double share;  // 2 (1 - Phi(beyond))
  } tails[] = {{1, 0.317311}, {2, 0.0455003}, {3, 0.00269980}};
  for (const auto& tail : tails) {
    SCOPED_TRACE(testing::Message() << "beyond " << tail.beyond);
    int count = 0;
    for (double draw : draws) count += std::abs(draw) > tail.beyond ? 1 : 0;
    const double share = static_cast<double>(count) / kDraws;
    EXPECT_NEAR(tail.share, share, 4 * std::sqrt(tail.share * (1 - tail.share) / kDraws));
  }
}

TEST(SimNormalSource, OneSeedGivesOneSequence) {
  SimNormalSource first(42), second(42), other(43);
  int differ = 0;
  for (int i = 0; i < 100; ++i) {
    const double a = first();
    EXPECT_EQ(a, second());
    differ += a != other() ? 1 : 0;
  }
  EXPECT_EQ(100, differ);
}

}  // namespace
