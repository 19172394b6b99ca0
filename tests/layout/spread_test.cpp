/*
 * Checks how a Spread reads a layout XML file and what it answers afterwards: the electrode table
 * indexed by Id, lookups by index and role, the pole mode, rollalong and station positions,
 * reloading, exclude patterns, state counts, extents, move actions and dump text. Each test first
 * builds a spread through LoadSpread, because nearly every query reads the table and cables that
 * Load builds. Load reports problems only as printed text, so LoadSpread keeps both captured
 * streams beside the spread for the tests to search. ByName reaches electrodes that have no table
 * slot by walking the listed items.
 */
#include "layout/spread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layout/actions.h"
#include "support/temp_dir.h"

namespace {

// QV_TEST_DATA_DIR comes from the build; every fixture named with kDataDir lies in its layout
// subfolder.
const wxString kDataDir = wxString(QV_TEST_DATA_DIR) + "/layout/";

// Bundles a spread with what its loading printed, since Load reports problems only on stdout and
// stderr.
struct Loaded {
  std::unique_ptr<Spread> spread = std::make_unique<Spread>();
  std::string out;
  std::string err;
};

// Both streams are captured only around Load, so each test sees exactly the messages of this one
// load and nothing printed before it.
Loaded LoadSpread(const wxString& path) {
  Loaded l;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  l.spread->Load(path);
  l.err = testing::internal::GetCapturedStderr();
  l.out = testing::internal::GetCapturedStdout();
  return l;
}

// Linear search over ListItems; the first item whose name matches is returned through
// AsKindOf<Electrode>, and nullptr comes back when no name matches.
Electrode* ByName(Spread& spread, const wxString& name) {
  std::vector<SpreadItem*> items;
  spread.ListItems(items);
  for (SpreadItem* item : items) {
    if (item->GetName() == name) return AsKindOf<Electrode>(item);
  }
  return nullptr;
}

TEST(SpreadLoad, ElectrodeTableHolesDuplicatesAndInvalidIds) {
  Loaded l = LoadSpread(kDataDir + "spread_table.xml");
  Spread& s = *l.spread;
  EXPECT_EQ(2u, s.CountCables()) << "the Electrode directly under Spread is ignored";
  // The table is sized by the highest Id plus one, with slot 0 kept free: the highest Id here is
  // 7, so the size is 8.
  ASSERT_EQ(8u, s.GetElectrodeTableSize());
  struct Row {
    int index;
    const char* name;  // nullptr: empty entry
  };
  // Ids that no electrode uses leave null slots. Id 7 appears twice and the later electrode,
  // "second seven", holds the slot.
  const Row rows[] = {{0, nullptr}, {1, "E1"},  {2, "E10"},   {3, nullptr},
                      {4, nullptr}, {5, "CE1"}, {6, nullptr}, {7, "second seven"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    Electrode* e = s.GetElectrode(r.index);
    if (r.name == nullptr) {
      EXPECT_EQ(nullptr, e);
    } else {
      ASSERT_NE(nullptr, e);
      EXPECT_EQ(r.name, e->GetName());
    }
  }
  // Both sevens and the electrodes without a usable id stay in their cables.
  for (const char* name : {"first seven", "no id", "negative id"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(nullptr, ByName(s, name));
  }
  // Cable1 keeps E1, E10, first seven and no id, and Cable2 keeps CE1, second seven and negative
  // id, whether or not they got a table slot.
  EXPECT_EQ(4u, s.GetChild(0)->GetChildCount());
  EXPECT_EQ(3u, s.GetChild(1)->GetChildCount());
  // A missing Id is read as -1. Both it and an Id of -2 are reported but do not stop the load.
  EXPECT_NE(std::string::npos, l.err.find("Invalid element: electrode\n"));
  EXPECT_NE(std::string::npos, l.err.find("no id with Id -1 is not in the electrode table"));
  EXPECT_NE(std::string::npos, l.err.find("negative id with Id -2 is not in the electrode table"));
  EXPECT_EQ(std::string::npos, l.err.find("Prio")) << "known elements are accepted silently";

  // The spread's own Name and X are not applied; the cable's X is.
  EXPECT_EQ("", s.GetName());
  EXPECT_DOUBLE_EQ(0, s.GetPosition().x);
  // GetGridPosition(false) adds the cable's X to the electrode's own: Cable1 lies at 10, so E10
  // ends up at 11.
  EXPECT_DOUBLE_EQ(11, s.GetElectrode(2)->GetGridPosition(false).x);
}

// 2147483647 is the largest int, and the loader refuses it rather than growing the table that far.
// "1e300" is not read as a number, so that electrode gets Id 0. Both electrodes stay in the cable.
TEST(SpreadLoad, ElectrodeIdBeyondTheTableLimitIsRefused) {
  TempDir dir;
  const auto file =
      dir.WriteFile("huge.xml",
                    "<Spread><Cable><Electrode><Id>2147483647</Id><X>0</X></Electrode>"
                    "<Electrode><Id>1e300</Id><X>1</X></Electrode></Cable></Spread>");
  Loaded l = LoadSpread(wxString::FromUTF8(file.string()));
  EXPECT_EQ(1u, l.spread->GetElectrodeTableSize()) << "only the id 0 of the unreadable number";
  EXPECT_NE(std::string::npos, l.err.find("Id 2147483647 is not in the electrode table"));
  EXPECT_EQ(2u, l.spread->GetChild(0)->GetChildCount());
}

// An index of 0 with a role means a search among the remote electrodes. A positive index is a
// plain table lookup, and an index outside 0 to table size - 1 gives nullptr. Both overloads must
// agree on every row.
TEST(SpreadLookup, FindElectrode) {
  Loaded l = LoadSpread(kDataDir + "spread_remote.xml");
  Spread& s = *l.spread;
  Electrode* rxOnly = s.GetElectrode(1);
  Electrode* tx = s.GetElectrode(2);
  ASSERT_NE(nullptr, rxOnly);
  ASSERT_NE(nullptr, tx);
  struct Row {
    const char* legend;
    int index, role;
    Electrode* expected;
  };
  const Row rows[] = {
      {"index 0 role A skips the remote electrode that may not transmit", 0, ROLE_A, tx},
      {"index 0 role M takes the first remote electrode", 0, ROLE_M, rxOnly},
      {"index above 0 is the table entry", 3, ROLE_A, s.GetElectrode(3)},
      {"negative index", -1, ROLE_M, nullptr},
      {"index at the table size", 4, ROLE_M, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.expected, s.FindElectrode(r.index, r.role));
    EXPECT_EQ(r.expected, s.FindElectrode(SpreadElectrodeRef{r.index, r.role}));
  }
  // The only remote electrode that may transmit is now excluded, so a search for role A has
  // nothing left to return.
  tx->SetUserSetting(USER_EXCLUDE);
  EXPECT_EQ(nullptr, s.FindElectrode(0, ROLE_A)) << "no usable remote electrode left";
}

// Mode names are found as substrings inside the text, longest name first. That is why "P1P2Half"
// is not taken as P1P2 or P2, and why "uses P1P2 here" still matches. The match is case-sensitive,
// so "p1" fails. An invalid text leaves the mode to be worked out from the terminals, and an empty
// spread gives NOPOL.
TEST(SpreadPoleMode, NamesSearchedLongestFirst) {
  struct Row {
    const char* text;
    int mode;  // -1: not valid
  };
  const Row rows[] = {
      {"P1P2Half", POLE_MODE_P1P2HALF},
      {"uses P1P2 here", POLE_MODE_P1P2},
      {"P1Half", POLE_MODE_P1HALF},
      {"P2All", POLE_MODE_P2ALL},
      {"NoPol", POLE_MODE_NOPOL},
      {"P2", POLE_MODE_P2},
      {"p1", -1},
      {"", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Spread s;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The row is picked by its position in SpreadElementTable, not by its id, so reordering the
    // table changes which element this sets.
    s.SetAttribute(SpreadElementTable[11], r.text);  // the PoleMode row
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    if (r.mode < 0) {
      EXPECT_EQ(std::string("*** PoleMode not valid: ") + r.text + "\n", err);
      EXPECT_EQ(POLE_MODE_NOPOL, s.GetFixedRxTerminals()) << "computed: no terminals";
    } else {
      EXPECT_EQ(std::string("Spread uses PoleMode:") + PoleModeName(r.mode) + "\n", out);
      EXPECT_EQ(r.mode, s.GetFixedRxTerminals());
    }
  }
}

// A mode read from the file is used as it stands. Without one, the mode is computed from the
// electrodes' terminals on the first call and kept.
TEST(SpreadPoleMode, FromFileOrComputedOnceFromTerminals) {
  Loaded fromFile = LoadSpread(kDataDir + "rollalong_single.xml");
  EXPECT_EQ(POLE_MODE_P1P2HALF, fromFile.spread->GetFixedRxTerminals());

  Loaded computed = LoadSpread(kDataDir + "spread_remote.xml");
  EXPECT_NE(std::string::npos, computed.err.find("*** PoleMode not valid: nothing here"));
  Spread& s = *computed.spread;
  EXPECT_EQ(POLE_MODE_P2, s.GetFixedRxTerminals()) << "an electrode on terminal N only";
  // Putting electrode 1 on terminal M would change the computed mode; the result stays P2, which
  // shows the first answer was cached.
  ExternalUnitConfig terminalM;
  terminalM.switchId = SWITCH_ID_TERMINALS;
  terminalM.address = ROLE_M;
  s.GetElectrode(1)->SetSwitchAddress(terminalM);
  EXPECT_EQ(POLE_MODE_P2, s.GetFixedRxTerminals()) << "cached";
}

// With a single Rollalong, position 1 is the spread as laid out ("No MOVE" at x 0) and the file's
// rollalong becomes position 2.
TEST(SpreadPositions, SingleRollalongGetsTheUnmovedSpreadFirst) {
  Loaded l = LoadSpread(kDataDir + "rollalong_single.xml");
  Spread& s = *l.spread;
  ASSERT_EQ(2, s.GetPositionCount());
  EXPECT_EQ("No MOVE", s.GetPositionText(1));
  EXPECT_DOUBLE_EQ(0, s.GetPosition(1).x);
  EXPECT_EQ(2, s.GetNextRollalong(1));
  EXPECT_EQ("Move 24;0;0", s.GetPositionText(2));
  EXPECT_DOUBLE_EQ(24, s.GetPosition(2).x);
  EXPECT_EQ(7, s.GetNextRollalong(2)) << "leading digits of the text";
}

// Positions are numbered from 1. Any number of 1 or less reads the first position, and a number
// past the end gives a zero position, an empty text and its own number as the next rollalong.
TEST(SpreadPositions, RollalongsNumberedFromOne) {
  Loaded l = LoadSpread(kDataDir + "rollalong_many.xml");
  Spread& s = *l.spread;
  EXPECT_EQ("", l.err) << "children of Rollalong are not looked up in the table";
  ASSERT_EQ(3, s.GetPositionCount()) << "the Rollalong without coordinates is dropped";
  struct Row {
    int n;
    double x, y, z;
    const char* text;
    int next;
  };
  const Row rows[] = {
      {0, 12, 0, 0, "Half", 2},  // 1 or less is the first
      {1, 12, 0, 0, "Half", 2},
      {2, 24, 0, 0.5, "Move 24;0;0.5", 2},  // next -1 gives the own number
      {3, 0, 0, 0, "Move 0;0;0", 2},        // Y that is no number reads as 0
      {5, 0, 0, 0, "", 5},                  // beyond the list
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    const GridPoint p = s.GetPosition(r.n);
    EXPECT_DOUBLE_EQ(r.x, p.x);
    EXPECT_DOUBLE_EQ(r.y, p.y);
    EXPECT_DOUBLE_EQ(r.z, p.z);
    // Positions built from rollalongs are never remote.
    EXPECT_FALSE(p.remote);
    EXPECT_EQ(r.text, s.GetPositionText(r.n));
    EXPECT_EQ(r.next, s.GetNextRollalong(r.n));
  }
}

// Once CreateStation entries are present, they alone make up the position list and the Rollalong
// entries drop out.
TEST(SpreadPositions, CreateStationsReplaceRollalongs) {
  Loaded l = LoadSpread(kDataDir + "rollalong_mixed.xml");
  Spread& s = *l.spread;
  ASSERT_EQ(2, s.GetPositionCount());
  EXPECT_EQ("First", s.GetPositionText(1));
  EXPECT_DOUBLE_EQ(-24, s.GetPosition(1).x);
  EXPECT_EQ("", s.GetPositionText(2)) << "CreateStation texts stay as read";
  EXPECT_DOUBLE_EQ(10, s.GetPosition(2).y);
}

// Each bad file leaves the spread empty but keeps the file name. Because Load compares names
// before reading, a second Load with the same name prints nothing at all, not even the error
// again.
TEST(SpreadLoad, BadFilesKeepTheNameAndAreNotReadAgain) {
  struct Row {
    const char* legend;
    const char* file;
    const char* message;
  };
  const Row rows[] = {
      {"missing file", "no_such_spread.xml", "File was not found"},
      {"malformed XML", "spread_malformed.xml", ""},
      {"no Spread root", "not_a_spread.xml", "No Spread element"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const wxString path = kDataDir + r.file;
    Loaded l = LoadSpread(path);
    // A result of 0 means the message sits at the very start of stdout, with the path followed by
    // one space.
    EXPECT_EQ(0, l.out.find("Load spread exception " + path.utf8_string() + " ")) << l.out;
    EXPECT_NE(std::string::npos, l.out.find(r.message));
    EXPECT_NE('\n', l.out.back());
    EXPECT_EQ(0u, l.spread->GetChildCount());
    EXPECT_EQ(0u, l.spread->GetElectrodeTableSize());
    EXPECT_EQ(path, l.spread->GetFileName());
    testing::internal::CaptureStdout();
    l.spread->Load(path);
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "same name: not read again";
  }
}

// Load skips a file whose name equals the current one, even when the file has changed on disk. A
// different name clears the cables, the table, the positions and the pole mode, and gives the
// spread a new identity.
TEST(SpreadLoad, SameFileIsReadOnceAnotherFileReplacesEverything) {
  TempDir dir;
  const auto first = dir.WriteFile(
      "a.xml",
      "<Spread><PoleMode>P1</PoleMode><Rollalong><X>4</X></Rollalong>"
      "<Cable><Name>A</Name><Electrode><Id>9</Id><X>0</X></Electrode></Cable></Spread>");
  const wxString firstName = wxString::FromUTF8(first.string());
  Loaded l = LoadSpread(firstName);
  Spread& s = *l.spread;
  // The highest Id is 9, so the table has 10 entries.
  ASSERT_EQ(10u, s.GetElectrodeTableSize());
  const std::uint64_t firstIdentity = s.GetIdentity();
  // The identity is never 0, and two spreads never share one.
  EXPECT_NE(0u, firstIdentity);
  EXPECT_NE(firstIdentity, Spread().GetIdentity()) << "another spread";

  dir.WriteFile("a.xml", "<Spread/>");
  s.Load(firstName);
  EXPECT_EQ(10u, s.GetElectrodeTableSize()) << "the same name is not read again";
  EXPECT_EQ(firstIdentity, s.GetIdentity()) << "the same items";

  const auto second = dir.WriteFile(
      "b.xml",
      "<Spread><Cable><Name>B</Name><Electrode><Id>1</Id><X>0</X></Electrode></Cable></Spread>");
  s.Load(wxString::FromUTF8(second.string()));
  EXPECT_EQ(1u, s.GetChildCount());
  EXPECT_EQ("B", s.GetChild(0)->GetName());
  // The highest Id in b.xml is 1, so the table shrinks to 2 entries.
  EXPECT_EQ(2u, s.GetElectrodeTableSize()) << "the old table went with the old cables";
  EXPECT_EQ(nullptr, s.FindElectrode(9, ROLE_M));
  EXPECT_FALSE(s.HasPositions());
  EXPECT_EQ(POLE_MODE_NOPOL, s.GetFixedRxTerminals()) << "the old pole mode is forgotten";
  EXPECT_NE(firstIdentity, s.GetIdentity()) << "new items";
}

// The pattern is a regular expression searched, without anchors, in each electrode's name and in
// its cable's name: "Cable2" excludes every electrode of Cable2. A pattern that does not compile
// excludes nothing, and the empty pattern excludes all. Each row reloads the fixture so exclusions
// do not carry over between rows, and the expected order is the ListItems order, cable by cable.
TEST(SpreadExclude, PatternsOnElectrodeAndCableNames) {
  struct Row {
    const char* pattern;
    std::vector<std::string> excluded;
  };
  const Row rows[] = {
      {"E1", {"E1", "E10", "CE1"}},
      {"^E1$", {"E1"}},
      {"Cable2", {"CE1", "second seven", "negative id"}},
      {"seven|^E10", {"E10", "first seven", "second seven"}},
      {"([", {}},  // does not compile
      {"", {"E1", "E10", "first seven", "no id", "CE1", "second seven", "negative id"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("pattern '") + r.pattern + "'");
    Loaded l = LoadSpread(kDataDir + "spread_table.xml");
    // Whatever ExcludeMatching prints to stderr is captured and thrown away.
    testing::internal::CaptureStderr();
    l.spread->ExcludeMatching(r.pattern);
    testing::internal::GetCapturedStderr();
    std::vector<SpreadItem*> items;
    l.spread->ListItems(items);
    std::vector<std::string> excluded;
    for (SpreadItem* item : items) {
      auto* e = AsKindOf<Electrode>(item);
      if (e != nullptr && e->GetUserSetting() == USER_EXCLUDE) {
        excluded.push_back(e->GetName().utf8_string());
      }
    }
    EXPECT_EQ(r.excluded, excluded);
  }
}

// ClearTestStatus(true) sets every test status back to not tested, resets user settings and then
// applies the Exclude patterns of the current position. Position -1 behaves like position 1, and
// position 3, past the end, applies no pattern.
TEST(SpreadExclude, ClearTestStatusAppliesTheCurrentPositionsPatterns) {
  TempDir dir;
  const auto file =
      dir.WriteFile("s.xml",
                    "<Spread><Rollalong><X>0</X><Exclude>^A$</Exclude></Rollalong>"
                    "<Rollalong><X>1</X><Exclude>^B$</Exclude></Rollalong>"
                    "<Cable><Electrode><Id>1</Id><Name>A</Name><X>0</X></Electrode>"
                    "<Electrode><Id>2</Id><Name>B</Name><X>1</X></Electrode></Cable></Spread>");
  struct Row {
    int positionId;
    int settingA, settingB;
  };
  const Row rows[] = {{-1, USER_EXCLUDE, USER_NONE},
                      {1, USER_EXCLUDE, USER_NONE},
                      {2, USER_NONE, USER_EXCLUDE},
                      {3, USER_NONE, USER_NONE}};
  Loaded l = LoadSpread(wxString::FromUTF8(file.string()));
  Spread& s = *l.spread;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.positionId);
    s.GetElectrode(1)->SetTestStatus(TEST_OK);
    // Setting B to USER_USE before each row shows that the call resets it; only the position's
    // pattern can leave it excluded.
    s.GetElectrode(2)->SetUserSetting(USER_USE);
    s.SetPositionId(r.positionId);
    s.ClearTestStatus(true);
    EXPECT_EQ(r.settingA, s.GetElectrode(1)->GetUserSetting());
    EXPECT_EQ(r.settingB, s.GetElectrode(2)->GetUserSetting());
    EXPECT_EQ(TEST_NOT_TESTED, s.GetElectrode(1)->GetTestStatus());
  }
  s.GetElectrode(2)->SetUserSetting(USER_USE);
  // With false, user settings are left as the user set them.
  s.ClearTestStatus(false);
  EXPECT_EQ(USER_USE, s.GetElectrode(2)->GetUserSetting());
}

// The demo spread of two 16-electrode cables, the second one laid 16 m on: its electrodes
// span 0 to 31, as the electrode table places them.
TEST(SpreadExtent, CableOffsetsCount) {
  // This file is read from the source tree's protocol data, not from the test fixtures.
  Loaded l = LoadSpread(wxString(QV_SOURCE_DIR) + "/data/protocols/demo_2x16_spread.xml");
  Spread& s = *l.spread;
  // Ids run up to 32 (two cables of 16) plus the free slot 0, which makes 33 entries. Electrode
  // 17, the first on the second cable, lies at 16.
  ASSERT_EQ(33u, s.GetElectrodeTableSize());
  EXPECT_DOUBLE_EQ(16, SpreadGridPosition(s.GetElectrode(17)).x);
  GridPoint min, max;
  s.GetExtent(min, max);
  EXPECT_EQ(PositionToText(GridPoint(0, 0, 0)), PositionToText(min));
  EXPECT_EQ(PositionToText(GridPoint(31, 0, 0)), PositionToText(max));
  EXPECT_FALSE(min.remote || max.remote);
}

TEST(SpreadCounts, StatesSwitchAddressesExtentAndCablesInUse) {
  Loaded l = LoadSpread(kDataDir + "spread_table.xml");
  Spread& s = *l.spread;
  // Table: 1 E1 (addr 1), 2 E10 (addr 2), 5 CE1 (addr 5), 7 second seven (addr 9).
  s.GetElectrode(1)->SetTestStatus(TEST_FAIL);
  s.GetElectrode(2)->SetTestStatus(TEST_OK);
  s.GetElectrode(5)->SetTestStatus(TEST_FATAL);
  s.GetElectrode(5)->SetUserSetting(USER_EXCLUDE);
  s.GetElectrode(7)->SetUserSetting(USER_USE);

  ElectrodeStateCounts counts;
  // Filling with 7 first shows that ClearElectrodeStateCounts zeroes every one of the nine
  // counters.
  counts.fill(7);
  ClearElectrodeStateCounts(counts);
  s.CountElectrodeStates(counts);
  const ElectrodeStateCounts expected = {1, 1, 1, 0, 1, 2, 1, 1, 0};
  EXPECT_EQ(expected, counts);

  // An electrode that failed its test becomes USER_EXCLUDE_BAD, while one the user already
  // excluded keeps USER_EXCLUDE.
  s.ExcludeFailedElectrodes();
  EXPECT_EQ(USER_EXCLUDE_BAD, s.GetElectrode(1)->GetUserSetting());
  EXPECT_EQ(USER_EXCLUDE, s.GetElectrode(5)->GetUserSetting()) << "user's choice kept";

  // This is the highest internal address among electrodes that are not excluded. At first that is
  // 9 (second seven); CE1, at 5, is already excluded. Once second seven is excluded as well, E10's
  // address 2 is the highest left.
  EXPECT_EQ(9, s.GetLastSwitchAddress(SWITCH_ID_INTERNAL).address);
  s.GetElectrode(7)->SetUserSetting(USER_EXCLUDE);
  EXPECT_EQ(2, s.GetLastSwitchAddress(SWITCH_ID_INTERNAL).address)
      << "excluded electrodes do not count";
  // When no electrode uses the external switch, every field is -1 and state is true.
  const ExternalUnitConfig none = s.GetLastSwitchAddress(SWITCH_ID_EXTERNAL);
  EXPECT_EQ(-1, none.switchId);
  EXPECT_EQ(-1, none.address);
  EXPECT_EQ(-1, none.busRow);
  EXPECT_TRUE(none.state);

  // Positions on the spread: Cable1 lies at 10, so E1 and E10 at 10 and 11; Cable2's CE1 and
  // "second seven" at 4 and 5.
  GridPoint min(-9, -9, -9), max(9, 9, 9);
  s.GetExtent(min, max);
  EXPECT_DOUBLE_EQ(4, min.x);
  EXPECT_DOUBLE_EQ(11, max.x);
  EXPECT_DOUBLE_EQ(0, max.y);
  Spread empty;
  GridPoint untouched(-9, -9, -9);
  empty.GetExtent(untouched, untouched);
  EXPECT_DOUBLE_EQ(-9, untouched.x);

  // No electrode is left to test, so the text holds only blanks. Making E10 untested and giving it
  // an AB count of 1 puts Cable1 in front of them.
  EXPECT_FALSE(s.AnyElectrodeToTest());
  EXPECT_EQ("  ", s.GetCablesInUseText());
  s.GetElectrode(2)->SetTestStatus(TEST_NOT_TESTED);
  s.GetElectrode(2)->SetABCount(1);
  EXPECT_TRUE(s.AnyElectrodeToTest());
  EXPECT_EQ("Cable1  ", s.GetCablesInUseText());
}

// Builds one selection entry holding one MoveElectrodeAction for each electrode index and target
// pair.
std::unique_ptr<SelectEntry> Entry(const char* label,
                                   std::vector<std::pair<int, GridPoint>> moves) {
  auto entry = std::make_unique<SelectEntry>();
  entry->label = label;
  for (const auto& [electrode, to] : moves) {
    entry->moves.push_back(std::make_unique<MoveElectrodeAction>(electrode, to));
  }
  return entry;
}

// Before applying an entry, ApplyMoveActions puts back the positions every electrode had when it
// was created. Indices outside the table (-1, 99) and actions that are not moves are skipped, and
// nullptr only restores the positions.
TEST(SpreadMoves, AppliedOverRestoredPositions) {
  Loaded l = LoadSpread(kDataDir + "spread_remote.xml");
  Spread& s = *l.spread;
  Electrode* remote = s.GetElectrode(1);
  Electrode* placed = s.GetElectrode(3);
  auto first = Entry("first", {{1, GridPoint(3, 0, 0)},
                               {3, GridPoint(0, 0, 0, true)},
                               {-1, GridPoint(9, 9, 9)},
                               {99, GridPoint(9, 9, 9)}});
  first->moves.push_back(std::make_unique<Action>());  // not a move: ignored
  auto second = Entry("second", {{2, GridPoint(8, 0, 0)}});

  s.ApplyMoveActions(first.get());
  EXPECT_FALSE(remote->GetPosition().remote);
  EXPECT_DOUBLE_EQ(3, remote->GetPosition().x);
  EXPECT_TRUE(placed->GetPosition().remote);

  s.ApplyMoveActions(second.get());
  // The second entry first restores all positions, so electrode 1 is remote again and electrode 3
  // is back at x 0, and then it moves electrode 2.
  EXPECT_TRUE(remote->GetPosition().remote) << "an electrode created remote is restored remote";
  EXPECT_FALSE(placed->GetPosition().remote);
  EXPECT_DOUBLE_EQ(0, placed->GetPosition().x);
  EXPECT_DOUBLE_EQ(8, s.GetElectrode(2)->GetPosition().x);

  // With no entry, only the restore happens, and electrode 2 goes back to remote.
  s.ApplyMoveActions(nullptr);
  EXPECT_TRUE(s.GetElectrode(2)->GetPosition().remote);
}

// Each item prints "Id=<id> x;y;z(subitems:n)" and then its children. An electrode first prints
// its AB and MN counts, and a Station prints its name before the common line.
TEST(SpreadDump, ItemForms) {
  Loaded l = LoadSpread(kDataDir + "rollalong_single.xml");
  testing::internal::CaptureStdout();
  l.spread->Dump();
  EXPECT_EQ("Id=-1 0;0;0(subitems:1)\nCableC\n", testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  l.spread->GetElectrode(1)->Dump();
  Station station;
  station.Dump();
  EXPECT_EQ("Electrode (AB=0 MN=0)Id=1 0;0;0(subitems:0)\nStation\nId=-1 0;0;0(subitems:0)\n",
            testing::internal::GetCapturedStdout());
}

}  // namespace
