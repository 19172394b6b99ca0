// Electrode addresses across the selector chain and the selection list that one measure's
// external switching becomes.
#include "txswitch/km2032_control.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(SelectorAddress, UnitAndChannelAcrossTheChain) {
  struct Case {
    int address, unit, channel;
  };
  const Case cases[] = {{1, 1, 1}, {64, 1, 64}, {65, 2, 1}, {128, 2, 64}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.unit, SelectorUnit(c.address));
    EXPECT_EQ(c.channel, SelectorChannel(c.address));
  }
}

TEST(SelectionList, EntriesUnitsAndCompleteness) {
  SelectionList list;
  EXPECT_EQ(0, list.HighestUnit());
  for (int role = 0; role < SelectionList::kCapacity; ++role) EXPECT_TRUE(list.Add(role, 1));
  EXPECT_FALSE(list.Add(0, 2)) << "an eleventh entry is refused";

  // The worked selection: complete, on two units.
  list.Clear();
  const int worked[][2] = {{0, 70}, {1, 3}, {2, 70}, {3, 3}, {4, 12}, {5, 75}};
  for (const auto& entry : worked) list.Add(entry[0], entry[1]);
  EXPECT_TRUE(list.IsComplete());
  EXPECT_EQ(2, list.HighestUnit());
  uint16_t channels[kSelectorRoles] = {};
  EXPECT_TRUE(list.UnitChannels(2, channels));
  const uint16_t unit2[kSelectorRoles] = {6, 0, 6, 0, 0, 11, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(channels, channels + kSelectorRoles, unit2));
  uint16_t none[kSelectorRoles] = {};
  EXPECT_FALSE(list.UnitChannels(3, none));

  // Role 2 on another electrode than role 0: not complete; a missing role 3 neither.
  list.Clear();
  list.Add(0, 1);
  list.Add(1, 2);
  list.Add(2, 5);
  list.Add(3, 2);
  EXPECT_FALSE(list.IsComplete());
  list.Clear();
  list.Add(0, 1);
  list.Add(1, 2);
  list.Add(2, 1);
  EXPECT_FALSE(list.IsComplete());
}

}  // namespace
