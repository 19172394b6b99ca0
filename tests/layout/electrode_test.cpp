/*
 * Tests Electrode in several ways. It reads electrode fields from an XML spread file and checks
 * role and exclusion predicates from a table. It also checks identity comparison, grid position
 * built from station, cable and electrode, display texts and the clear operations. ByName finds an
 * electrode by name in a loaded spread, Make builds one from a Config that differs from a default
 * relay electrode, and RoleMask packs per-role predicate results into bits so a whole table row
 * fits in two ints.
 */
#include "layout/electrode.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <memory>
#include <string>

#include "layout/spread.h"

namespace {

// QV_TEST_DATA_DIR is a macro naming the test data root; the spread files sit in its layout
// subfolder.
const wxString kDataDir = wxString(QV_TEST_DATA_DIR) + "/layout/";

// Walks the spread's listed items in order and returns the first with a matching name, or null
// when none matches.
Electrode* ByName(Spread& spread, const wxString& name) {
  std::vector<SpreadItem*> items;
  spread.ListItems(items);
  for (SpreadItem* item : items) {
    if (item->GetName() == name) return AsKindOf<Electrode>(item);
  }
  return nullptr;
}

TEST(ElectrodeFields, ReadFromTheSpreadFile) {
  struct Row {
    const char* name;
    int id;
    bool remote;
    double x, y, z;
    bool tx, rx;
    int switchId, address;
  };
  // usage-rx and usage-none both expect receive but no transmit, while usage-TX expects both.
  // id-text expects id 0 with a remote point and switch address 0/0.
  const Row rows[] = {
      {"remote", 1, true, 0, 0, 0, true, true, 1, 5},
      {"x-only", 2, false, 3, 0, 0, true, true, 1, -1},
      {"usage-TX", 3, false, 0, 0, 0, true, true, 1, -1},
      {"usage-rx", 4, false, 0, 0, 0, false, true, 1, -1},
      {"usage-none", 5, false, 0, 0, 0, false, true, 1, -1},
      {"id-fraction", 12, false, 1, 2, -3.5, true, true, 1, -1},
      {"id-text", 0, true, 0, 0, 0, true, true, 0, 0},
      {"switch", 8, false, 0, 0, 0, true, true, 2, 17},
  };
  Spread spread;
  // The load result is not checked; a failed load shows up as a null electrode at the ASSERT
  // below.
  spread.Load(kDataDir + "electrode_fields.xml");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Electrode* e = ByName(spread, r.name);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(r.id, e->GetId());
    const GridPoint& p = e->GetPosition();
    EXPECT_EQ(r.remote, p.remote);
    EXPECT_DOUBLE_EQ(r.x, p.x);
    EXPECT_DOUBLE_EQ(r.y, p.y);
    EXPECT_DOUBLE_EQ(r.z, p.z);
    EXPECT_EQ(r.tx, e->MayTransmit());
    EXPECT_EQ(r.rx, e->MayReceive());
    EXPECT_EQ(r.switchId, e->GetSwitchAddress().switchId);
    EXPECT_EQ(r.address, e->GetSwitchAddress().address);
  }
  // The name given as an attribute is not read: the electrode with Id 9 has no name.
  Electrode* nine = spread.GetElectrode(9);
  ASSERT_NE(nullptr, nine);
  EXPECT_EQ("", nine->GetName());
}

// Electrode on the given switch address with the given state.
struct Config {
  // The defaults form the baseline row: id 1, switch 1 address 5, transmitting, untested, no user
  // setting, one AB use and no MN use.
  int id = 1;
  int switchId = 1;
  int address = 5;
  bool tx = true;
  int status = TEST_NOT_TESTED;
  int user = USER_NONE;
  int ab = 1;
  int mn = 0;
};

// Receive is always enabled here, so tables vary only the transmit flag.
std::unique_ptr<Electrode> Make(const Config& s) {
  auto made = std::make_unique<Electrode>(s.id, GridPoint());
  Electrode& e = *made;
  ExternalUnitConfig address;
  address.switchId = s.switchId;
  address.address = s.address;
  e.SetSwitchAddress(address);
  e.SetUsage(s.tx, true);
  e.SetTestStatus(s.status);
  e.SetUserSetting(s.user);
  e.SetABCount(s.ab);
  e.SetMNCount(s.mn);
  return made;
}

// Roles 1-4 as bits 1-4 of a mask.
int RoleMask(const Electrode& e, bool (Electrode::*pred)(int) const) {
  int mask = 0;
  // Bit 0 is never set, so role G is checked separately after the table. kAll, 0x1E, is bits 1 to
  // 4.
  for (int role = ROLE_A; role <= ROLE_N; ++role) {
    if ((e.*pred)(role)) mask |= 1 << role;
  }
  return mask;
}

TEST(ElectrodePredicates, Table) {
  constexpr int kAll = 0x1E;  // roles A, B, M, N
  constexpr int kMN = 0x18;   // roles M, N
  struct Row {
    const char* legend;
    Config setup;
    bool excluded, excludedUserOnly, excludedOrOk, candidate, inTest;
    int takeRole, usedAs;
  };
  // Copies the default Config and applies one change, so each row differs from the baseline in
  // exactly what its lambda sets.
  auto with = [](auto change) {
    Config s;
    change(s);
    return s;
  };
  // Failed and fatal tests give IsExcluded true but IsExcluded(true) false, because the argument
  // limits the check to the user setting. User-excluded rows keep every CanTakeRole bit but no
  // CanBeUsedAs bit. On switch 0, address 2 allows only B, address 3 only M, and address 5 no
  // role.
  const Row rows[] = {
      {"plain relay electrode in use", Config{}, false, false, false, true, true, kAll, kAll},
      {"not in use by the protocol", with([](Config& s) { s.ab = 0; }), false, false, false, false,
       false, kAll, kAll},
      {"excluded by the user: no test, no use, switching still possible",
       with([](Config& s) { s.user = USER_EXCLUDE; }), true, true, true, false, false, kAll, 0},
      {"excluded as bad", with([](Config& s) { s.user = USER_EXCLUDE_BAD; }), true, true, true,
       false, false, kAll, 0},
      {"failed test: excluded unless user only", with([](Config& s) { s.status = TEST_FAIL; }),
       true, false, false, true, true, kAll, 0},
      {"fatal test", with([](Config& s) { s.status = TEST_FATAL; }), true, false, false, true, true,
       kAll, 0},
      {"tested ok: no second test", with([](Config& s) { s.status = TEST_OK; }), false, false, true,
       false, false, kAll, kAll},
      {"receive only: M and N only", with([](Config& s) { s.tx = false; }), false, false, false,
       false, false, 0, kMN},
      {"terminal B: role B only", with([](Config& s) { s.switchId = 0, s.address = 2; }), false,
       false, false, true, true, 1 << ROLE_B, 1 << ROLE_B},
      {"terminal address 5: no role", with([](Config& s) { s.switchId = 0, s.address = 5; }), false,
       false, false, true, true, 0, 0},
      {"terminal M: never a test candidate", with([](Config& s) { s.switchId = 0, s.address = 3; }),
       false, false, false, false, false, 1 << ROLE_M, 1 << ROLE_M},
      {"borehole probe: no role, no test", with([](Config& s) { s.switchId = 3; }), false, false,
       false, false, false, 0, kAll},
      {"no address: candidate but not in the test", with([](Config& s) { s.address = -1; }), false,
       false, false, true, false, 0, 0},
      {"no id: never used", with([](Config& s) { s.id = -1; }), false, false, false, true, true,
       kAll, 0},
  };
  // Each row builds its own electrode, so no state carries from one row to the next.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const auto made = Make(r.setup);
    const Electrode& e = *made;
    EXPECT_EQ(r.excluded, e.IsExcluded());
    EXPECT_EQ(r.excludedUserOnly, e.IsExcluded(true));
    EXPECT_EQ(r.excludedOrOk, e.IsExcludedOrOk());
    EXPECT_EQ(r.candidate, e.IsTestCandidate());
    EXPECT_EQ(r.inTest, e.TakesPartInTest());
    EXPECT_EQ(r.takeRole, RoleMask(e, &Electrode::CanTakeRole));
    EXPECT_EQ(r.usedAs, RoleMask(e, &Electrode::CanBeUsedAs));
  }
  // Role G (0) is no terminal role and needs a transmitting electrode.
  EXPECT_TRUE(Make(with([](Config& s) { s.switchId = 0, s.address = 3; }))->CanBeUsedAs(ROLE_G));
  EXPECT_FALSE(Make(with([](Config& s) { s.tx = false; }))->CanBeUsedAs(ROLE_G));
}

TEST(ElectrodePredicates, SameElectrodeComparesAddressAndName) {
  auto a = Make(Config{});
  auto b = Make(Config{});
  a->SetName("E1");
  b->SetName("E1");
  b->SetId(9);  // ids do not take part
  EXPECT_TRUE(a->IsSameElectrode(*b));
  b->SetName("E2");
  // Same address but a different name makes them different electrodes.
  EXPECT_FALSE(a->IsSameElectrode(*b));
  Config other;
  other.address = 6;
  auto c = Make(other);
  c->SetName("E1");
  // Same name but address 6 instead of 5 also makes them different.
  EXPECT_FALSE(a->IsSameElectrode(*c));
}

TEST(GridPosition, SumsStationCableAndElectrode) {
  Spread spread;
  Station station;
  // The station is attached by pointer, so the loop's SetPosition changes results without
  // re-adding anything. For the first row, 100 + 10 + 2 gives x 112.
  spread.SetStation(&station);
  auto* cable = new Cable;
  cable->SetPosition(GridPoint(10, 0, 0));
  spread.AddChild(cable);
  auto* e = new Electrode(1, GridPoint(2, 0, 0));
  cable->AddChild(e);
  auto* remote = new Electrode(2, GridPoint(7, 7, 7, true));
  cable->AddChild(remote);

  struct Row {
    const char* legend;
    GridPoint station;
    const Electrode* electrode;
    GridPoint expected;
  };
  const Row rows[] = {
      {"station plus cable plus electrode", GridPoint(100, 0, 0), e, GridPoint(112, 0, 0)},
      {"remote station gives the station's point", GridPoint(100, 5, 0, true), e,
       GridPoint(100, 5, 0, true)},
      {"remote electrode gives its own point", GridPoint(100, 0, 0), remote,
       GridPoint(7, 7, 7, true)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    station.SetPosition(r.station);
    const GridPoint p = r.electrode->GetGridPosition(false);
    EXPECT_EQ(r.expected.remote, p.remote);
    EXPECT_DOUBLE_EQ(r.expected.x, p.x);
    EXPECT_DOUBLE_EQ(r.expected.y, p.y);
    EXPECT_DOUBLE_EQ(r.expected.z, p.z);
  }
  // With true the result is the electrode's own x of 2, not the summed 112.
  EXPECT_DOUBLE_EQ(2, e->GetGridPosition(true).x);
  EXPECT_EQ(e, spread.FindDescendant(e));
  // FindDescendant returns the same pointer for a node in the tree and null for an electrode never
  // added.
  Electrode stranger;
  EXPECT_EQ(nullptr, spread.FindDescendant(&stranger));
}

TEST(ElectrodeTexts, StatusAndSettingTexts) {
  // Both -1 and 0 give "?", and 5, past the known statuses, gives "Test error"; for settings, 0
  // gives an empty text and 4 gives "? error".
  const std::pair<int, const char*> status[] = {
      {-1, "?"}, {0, "?"}, {1, "Fatal"}, {2, "Fail"}, {3, "Bad"}, {4, "OK"}, {5, "Test error"}};
  for (const auto& [value, text] : status) {
    SCOPED_TRACE(value);
    EXPECT_EQ(text, TestStatusText(value));
  }
  const std::pair<int, const char*> setting[] = {
      {-1, "?"}, {0, ""}, {1, "Use"}, {2, "Exclude"}, {3, "Exclude bad"}, {4, "? error"}};
  for (const auto& [value, text] : setting) {
    SCOPED_TRACE(value);
    EXPECT_EQ(text, UserSettingText(value));
  }
}

TEST(ElectrodeTexts, ListColumns) {
  struct Row {
    const char* legend;
    bool tx, rx;
    int ab, mn, user;
    const char* col0;
    const char* col4;
    const char* col5;
  };
  // Column 0 shows X for USER_EXCLUDE and x for USER_EXCLUDE_BAD. Column 4 shows AB counts only
  // for transmitters and MN counts only for receivers, and "(Not active)" when neither is set.
  // Column 5 is empty for USER_EXCLUDE_BAD.
  const Row rows[] = {
      {"in both roles", true, true, 3, 2, USER_NONE, "", "(AB:3 MN:2)", "Normal"},
      {"transmit and receive, only AB used", true, true, 3, 0, USER_USE, "", "(AB:3)", "Use"},
      {"receive only", false, true, 3, 2, USER_EXCLUDE, "X", "(MN:2)", "Exclude"},
      {"transmit only with MN uses", true, false, 0, 2, USER_EXCLUDE_BAD, "x", "", ""},
      {"unused", true, true, 0, 0, USER_NONE, "", "", "Normal"},
      {"neither transmit nor receive", false, false, 0, 0, USER_NONE, "", "(Not active)", "Normal"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Electrode e(1, GridPoint(1.5, 0, -2));
    e.SetName("E1");
    e.SetUsage(r.tx, r.rx);
    e.SetABCount(r.ab);
    e.SetMNCount(r.mn);
    e.SetUserSetting(r.user);
    EXPECT_EQ(r.col0, e.GetColumnText(0, nullptr));
    EXPECT_EQ("E1", e.GetColumnText(1, nullptr));
    EXPECT_EQ("<1.5;0;-2>", e.GetColumnText(2, nullptr));
    EXPECT_EQ(r.col4, e.GetColumnText(4, nullptr));
    EXPECT_EQ(r.col5, e.GetColumnText(5, nullptr));
    EXPECT_EQ("", e.GetColumnText(6, nullptr));
    EXPECT_EQ("", e.GetColumnText(7, nullptr));
  }

  // Column 3: resistance with three digits and its unit before the status text for Bad and
  // Ok; the status text and the resistance with two digits in parentheses for the others.
  Electrode e(1, GridPoint());
  // 1500 appears as "1.50kΩ" before the Bad and Ok texts, and as "(1.5)" after the text for the
  // other statuses.
  e.SetResistance(1500);
  const std::pair<int, const char*> column3[] = {{TEST_OK, "1.50k\u03a9 Ok"},
                                                 {TEST_BAD, "1.50k\u03a9 Bad"},
                                                 {TEST_NOT_TESTED, "(1.5)"},
                                                 {TEST_FATAL, " Error(1.5)"},
                                                 {TEST_FAIL, " *No contact*(1.5)"}};
  for (const auto& [value, text] : column3) {
    SCOPED_TRACE(value);
    e.SetTestStatus(value);
    EXPECT_EQ(wxString::FromUTF8(text), e.GetColumnText(3, nullptr));
  }

  Cable cable;
  cable.SetName("C1");
  EXPECT_EQ("C1", cable.GetColumnText(1, nullptr));
  EXPECT_EQ("", cable.GetColumnText(2, nullptr));
  Station station;
  station.SetName("S");
  station.SetPosition(GridPoint(24, 0, 0));
  EXPECT_EQ("<24;0;0>", station.GetColumnText(2, nullptr));

  Electrode both(1, GridPoint());
  // An electrode that transmits and receives ends its role text with "PC", and a receive-only one
  // with "P".
  EXPECT_TRUE(both.GetPositionRoleText(nullptr).EndsWith("PC"));
  both.SetUsage(false, true);
  EXPECT_TRUE(both.GetPositionRoleText(nullptr).EndsWith("P"));
}

TEST(ElectrodeClear, TestDataUsageAndUserSetting) {
  // Each call gives a separately filled electrode, so every clear below starts from the same
  // state.
  auto filled = [] {
    auto made = std::make_unique<Electrode>(1, GridPoint());
    Electrode& e = *made;
    e.SetTestStatus(TEST_BAD);
    e.SetUserSetting(USER_EXCLUDE);
    e.SetResistance(10);
    e.SetCurrent(0.1);
    e.SetTestPositionId(4);
    e.SetABCount(2);
    e.SetMNCount(3);
    e.SetTxStatus(0x40);
    return made;
  };
  auto ap = filled();
  Electrode& a = *ap;
  // ClearTestStatus(false) resets only the test status and keeps the user setting and AB count.
  a.ClearTestStatus(false);
  EXPECT_EQ(TEST_NOT_TESTED, a.GetTestStatus());
  EXPECT_EQ(USER_EXCLUDE, a.GetUserSetting());
  EXPECT_EQ(2, a.GetABCount());

  auto bp = filled();
  Electrode& b = *bp;
  // ClearTestData(true) also resets the user setting, resistance, current, test position id (to
  // -1) and both use counts.
  b.ClearTestData(true);
  EXPECT_EQ(TEST_NOT_TESTED, b.GetTestStatus());
  EXPECT_EQ(USER_NONE, b.GetUserSetting());
  EXPECT_EQ(0, b.GetResistance());
  EXPECT_EQ(0, b.GetCurrent());
  EXPECT_EQ(-1, b.GetTestPositionId());
  EXPECT_EQ(0, b.GetABCount() + b.GetMNCount());
  EXPECT_EQ(0x40, b.GetTxStatus()) << "the transmitter status survives";

  auto cp = filled();
  Electrode& c = *cp;
  // ClearUsage zeroes only the AB and MN counts and keeps the test status.
  c.ClearUsage();
  EXPECT_EQ(0, c.GetABCount() + c.GetMNCount());
  EXPECT_EQ(TEST_BAD, c.GetTestStatus());
}

}  // namespace
