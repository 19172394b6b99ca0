/*
 * Checks the process-wide registry returned by GetStatusValues. Define gives an id a fresh record,
 * Set updates its value and running minimum and maximum, and Get copies a record out only for ids
 * that were defined. Because the registry is shared by every test in the process, these tests use
 * ids of their own. Names join the long or short name with a two-digit index when an index is set.
 */
#include "core/status_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An index of -1 gives a name without the index suffix, as NamesAndUnit shows.
StatusValue Definition(const char* name, const char* shortName, const char* unit, int index = -1) {
  StatusValue v;
  v.name = name;
  v.shortName = shortName;
  v.unit = unit;
  v.index = index;
  return v;
}

// Ids far from the ones the program defines, so that other tests' values are not touched.
constexpr int kTestId = 901;
constexpr int kOtherTestId = 902;

TEST(StatusValues, SetTracksValueMinAndMax) {
  StatusValueRegistry* registry = GetStatusValues();
  // Every call returns the same registry, so values set here are visible to any later caller.
  ASSERT_EQ(registry, GetStatusValues());
  registry->Define(kTestId, Definition("Internal Battery voltage", "Int", "V"));

  StatusValue v;
  ASSERT_TRUE(registry->Get(kTestId, &v));
  EXPECT_FALSE(v.valueValid);
  EXPECT_EQ(0, v.value);

  struct Step {
    double set, value, min, max;
  } steps[] = {{12.1, 12.1, 12.1, 12.1}, {11.9, 11.9, 11.9, 12.1}, {12.4, 12.4, 11.9, 12.4}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    EXPECT_TRUE(registry->Set(kTestId, s.set));
    ASSERT_TRUE(registry->Get(kTestId, &v));
    EXPECT_TRUE(v.valueValid && v.minValid && v.maxValid);
    EXPECT_EQ(s.value, v.value);
    EXPECT_EQ(s.min, v.min);
    EXPECT_EQ(s.max, v.max);
  }

  // NaN is stored as the value but leaves the valid extremes alone.
  EXPECT_TRUE(registry->Set(kTestId, std::nan("")));
  ASSERT_TRUE(registry->Get(kTestId, &v));
  EXPECT_TRUE(std::isnan(v.value));
  EXPECT_EQ(11.9, v.min);
  EXPECT_EQ(12.4, v.max);

  // A new definition starts afresh.
  registry->Define(kTestId, Definition("Internal Battery voltage", "Int", "V"));
  ASSERT_TRUE(registry->Get(kTestId, &v));
  EXPECT_FALSE(v.valueValid || v.minValid || v.maxValid);
  // After the redefinition cleared the extremes, the first value set becomes the minimum even
  // though it is above the old 11.9.
  EXPECT_TRUE(registry->Set(kTestId, 13));
  ASSERT_TRUE(registry->Get(kTestId, &v));
  EXPECT_EQ(13, v.min);
}

TEST(StatusValues, UndefinedIdsAreNeitherReadNorCreated) {
  StatusValueRegistry* registry = GetStatusValues();
  StatusValue v = Definition("untouched", "u", nullptr);
  v.value = 42;
  // Get of an undefined id returns false and leaves every field of v as it was.
  EXPECT_FALSE(registry->Get(kOtherTestId, &v));
  EXPECT_EQ(42, v.value);
  EXPECT_STREQ("untouched", v.name);
  EXPECT_FALSE(registry->Set(kOtherTestId, 1.0));
  // Set of an undefined id fails without defining it, so a later Get still fails.
  EXPECT_FALSE(registry->Get(kOtherTestId, &v));
}

TEST(StatusValues, NamesAndUnit) {
  struct Case {
    const char* legend;
    int index;
    bool shortForm;
    const char* expected;
  } cases[] = {
      {"long single", -1, false, "Temperature"},
      {"short single", -1, true, "Temp"},
      {"long with index", 3, false, "Temperature:03"},
      {"short with index", 12, true, "Temp:12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The index is printed with two digits, so 3 becomes ":03" and 12 stays ":12".
    EXPECT_EQ(c.expected, Definition("Temperature", "Temp", "C", c.index).GetName(c.shortForm));
  }
  // With no value set, GetText gives the unit text alone.
  EXPECT_EQ("C", Definition("Temperature", "Temp", "C").GetText());
}

}  // namespace
