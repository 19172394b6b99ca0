#include "layout/switch_address.h"

#include <gtest/gtest.h>

namespace {

TEST(ExternalUnitConfig, NewRecordAndValidity) {
  const ExternalUnitConfig fresh;
  EXPECT_EQ(1, fresh.switchId);
  EXPECT_EQ(-1, fresh.address);
  EXPECT_EQ(-1, fresh.busRow);
  EXPECT_EQ(0, fresh.addressType);
  EXPECT_EQ(0, fresh.value);
  EXPECT_TRUE(fresh.state);

  struct Row {
    const char* legend;
    int switchId, address, busRow;
    bool valid, validWithRow;
  };
  const Row rows[] = {
      {"relay address without bus row", 1, 5, -1, true, false},
      {"address 0 is never valid", 2, 0, 3, false, false},
      {"terminal M with a row", 0, 3, 2, true, true},
      {"negative switch id", -1, 5, 0, false, false},
      {"no address", 1, -1, 0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    ExternalUnitConfig c;
    c.switchId = r.switchId;
    c.address = r.address;
    c.busRow = r.busRow;
    EXPECT_EQ(r.valid, c.IsValid());
    EXPECT_EQ(r.validWithRow, c.IsValid(true));
  }
}

}  // namespace
