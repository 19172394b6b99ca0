// The conversions between stored acquisition-settings fields and the settings pages' item
// values: nearest and truncated item values, the margin percent and factor, and the resizing
// of the IP window list.
#include "gui/settings/settings_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Not-a-number and infinite fields are inputs that every conversion below must answer with
// kNoItemValue.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(SettingsConversionsTest, NearestAndTruncatedItemValues) {
  const struct {
    const char* legend;
    double field;
    double scale;  // 0: truncated
    int value;
  } cases[] = {
      {"0.46 s is 5 tenths", 0.46, 10, 5},
      {"0.25 s, a half, goes up", 0.25, 10, 3},
      {"0.3 s stored as 3 × 0.1", 3 * 0.1, 10, 3},
      {"1 % error limit", 0.01, 10000, 100},
      {"1.2 % error limit", 0.012, 10000, 120},
      {"0.99 mA to the nearest tenth", 0.00099, 10000, 10},
      {"2.5 A", 2.5, 10000, 25000},
      {"negative fields truncate towards zero", -0.3, 10, -2},
      {"not a number", kNan, 10, kNoItemValue},
      {"infinite", kInf, 10, kNoItemValue},
      {"beyond an int", 1e12, 10, kNoItemValue},
      {"below an int", -1e12, 10, kNoItemValue},
      {"249.9 W truncated", 249.9, 0, 249},
      {"4500 Hz", 4500, 0, 4500},
      {"60.0 Hz", 60.0, 0, 60},
      {"-0.9 truncates to 0", -0.9, 0, 0},
      {"truncated not a number", kNan, 0, kNoItemValue},
      {"truncated beyond an int", 3e9, 0, kNoItemValue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // A scale of 0 picks TruncatedItemValue; any other scale rounds field × scale to the nearest
    // int, e.g. 0.012 × 10000 = 120, and 0.25 × 10 = 2.5 goes up to 3.
    const int value =
        c.scale == 0 ? TruncatedItemValue(c.field) : NearestItemValue(c.field, c.scale);
    EXPECT_EQ(c.value, value);
  }
}

// Each listed percent and factor are tied by factor = 1 + percent / 100, e.g. 25 gives 1.25, and
// the two conversions must round-trip them.
TEST(SettingsConversionsTest, MarginPercentAndFactor) {
  const struct {
    int percent;
    double factor;
  } both[] = {{10, 1.1}, {20, 1.2}, {25, 1.25}, {30, 1.3}, {100, 2.0}, {500, 6.0}};
  for (const auto& c : both) {
    SCOPED_TRACE(c.percent);
    EXPECT_DOUBLE_EQ(c.factor, MarginPercentToFactor(c.percent));
    EXPECT_EQ(c.percent, MarginFactorToPercent(c.factor)) << "the round trip of every item";
  }
  const struct {
    const char* legend;
    double factor;
    int percent;
  } back[] = {{"1.27 is 27, no item", 1.27, 27},    {"1.204 rounds down", 1.204, 20},
              {"1.205 rounds up", 1.205, 21},       {"the default low margin", 1.01, 1},
              {"not a number", kNan, kNoItemValue}, {"huge", 1e300, kNoItemValue}};
  // The way back rounds (factor − 1) × 100 to the nearest int, e.g. 1.205 gives 20.5 and so 21,
  // and gives 27 for 1.27 even though no item has that percent.
  for (const auto& c : back) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.percent, MarginFactorToPercent(c.factor));
  }
}

// The list holds a delay followed by one entry per window, so n windows means n + 1 entries:
// growing appends 0.02 s entries and shrinking drops entries from the end.
TEST(SettingsConversionsTest, IpWindowListGrowsAndShrinksAtItsEnd) {
  const struct {
    const char* legend;
    std::vector<double> list;
    unsigned windows;
    std::vector<double> expected;
  } cases[] = {
      {"2 to 5 appends 0.02 s", {0.01, 0.04, 0.03}, 5, {0.01, 0.04, 0.03, 0.02, 0.02, 0.02}},
      {"5 to 2 drops from the end", {0.01, 0.04, 0.03, 0.5, 0.6, 0.7}, 2, {0.01, 0.04, 0.03}},
      {"0 keeps the delay only", {0.07, 0.04, 0.03}, 0, {0.07}},
      {"same length unchanged", {0.01, 0.005}, 1, {0.01, 0.005}},
      {"an empty list gets a delay of 0.02 s", {}, 0, {0.02}},
      {"20 windows", {0.01}, 20, std::vector<double>(1, 0.01)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<double> list = c.list;
    ResizeIpWindowList(list, c.windows);
    std::vector<double> expected = c.expected;
    // The 20-window case is finished here: the delay 0.01 followed by 20 entries of 0.02, making
    // 21 entries in all.
    if (c.windows == 20) expected.resize(21, 0.02);
    EXPECT_EQ(expected, list);
  }
}

}  // namespace
