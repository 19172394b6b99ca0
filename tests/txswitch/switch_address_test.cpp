/*
 * Table tests of two layout value types. They check the defaults and IsValid rules of
 * ExternalUnitConfig, where IsValid(true) also demands a bus row, and how ElectrodeRef turns kind
 * and number into one code and back, with equality and order taken from the code and then the
 * role.
 */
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
  // Address 0 or -1, or a negative switch id, fails either way; a row of -1 fails only when a row
  // is asked for.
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

TEST(ElectrodeRef, CodesOfEverySwitch) {
  struct Row {
    const char* legend;
    int kind, number, code;
    int backKind, backNumber;  // what FromCode(code) gives
  };
  // Take-out n gives code n - 1; codes 64 and 65 are own terminals 3 and 4, and 66 is external
  // electrode 1. Kinds without a code give 0, which reads back as take-out 1.
  const Row rows[] = {
      {"take-out 1", 1, 1, 0, 1, 1},
      {"take-out 64", 1, 64, 63, 1, 64},
      {"own terminal M", 0, 3, 64, 0, 3},
      {"own terminal N", 0, 4, 65, 0, 4},
      {"own terminal A has no code of its own", 0, 1, 0, 1, 1},
      {"external electrode 1", 2, 1, 66, 2, 1},
      {"borehole probe", 3, 5, 0, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const ElectrodeRef ref(r.kind, r.number, 7);
    EXPECT_EQ(r.code, ref.Code());
    ElectrodeRef back(9, 9, 7);
    back.FromCode(r.code);
    EXPECT_EQ(r.backKind, back.kind);
    EXPECT_EQ(r.backNumber, back.number);
    EXPECT_EQ(7, back.role);
  }
}

TEST(ElectrodeRef, EqualityAndOrderByCodeThenRole) {
  // Kind 0 number 1 shares code 0 with take-out 1, so the two compare equal.
  EXPECT_EQ(ElectrodeRef(0, 1, 2), ElectrodeRef(1, 1, 2));  // both code 0
  EXPECT_NE(ElectrodeRef(1, 1, 2), ElectrodeRef(1, 1, 3));
  EXPECT_LT(ElectrodeRef(1, 5, 3), ElectrodeRef(1, 5, 4));
  EXPECT_LT(ElectrodeRef(1, 5, 9), ElectrodeRef(1, 6, 0));
  EXPECT_TRUE(ElectrodeRef(0, 3, -1).IsTerminal(3));
  EXPECT_FALSE(ElectrodeRef(1, 3, -1).IsTerminal());
}

}  // namespace
