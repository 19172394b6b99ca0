/*
 * Tests ActionList cursor movement and lookup, and creating MoveElectrodeAction by its class name.
 * Fixture owns SelectEntry objects labelled e1, e2 and so on, and appends raw pointers to them to
 * the list in that order, so the list starts on e1. CircularStepping replays a table of operations
 * on a fresh fixture per row and compares the labels seen. FindMovesTheCursorOnlyWhenFound and
 * CreatableByNameWithNoElectrode each check a single object directly.
 */
#include "layout/actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// entries is declared before list, so list is destroyed first and never outlives the SelectEntry
// objects its pointers refer to.
struct Fixture {
  explicit Fixture(int count) {
    for (int i = 0; i < count; ++i) {
      entries.push_back(std::make_unique<SelectEntry>());
      entries.back()->label = wxString::Format("e%d", i + 1);
      list.Append(entries.back().get());
    }
  }
  // A null current entry turns into the text "null", so empty-list rows can be compared as strings
  // alongside real labels.
  std::string Current() {
    SelectEntry* e = list.Current();
    return e != nullptr ? e->label.utf8_string() : "null";
  }
  std::vector<std::unique_ptr<SelectEntry>> entries;
  ActionList list;
};

TEST(ActionList, CircularStepping) {
  // Each row starts from a fresh list and applies the steps in order (0: Current only,
  // +1/-1: Step then Current, 9: Rewind then Current).
  struct Row {
    const char* legend;
    int entries;
    std::vector<int> ops;
    std::vector<std::string> seen;
  };
  // Row one traced: with 3 entries, Current is e1, Step(-1) from the head wraps to e3, and
  // Step(+1) from e3 wraps back to e1.
  const Row rows[] = {
      {"current, back wraps to the last, forward wraps to the first",
       3,
       {0, -1, +1},
       {"e1", "e3", "e1"}},
      {"forward from the head skips the first", 3, {+1}, {"e2"}},
      {"backward from the head lands on the last", 3, {-1}, {"e3"}},
      {"backward in the middle", 3, {+1, +1, -1, -1}, {"e2", "e3", "e2", "e1"}},
      {"single entry: every step returns to it", 1, {+1, -1, +1}, {"e1", "e1", "e1"}},
      {"rewind after steps", 3, {+1, 9}, {"e2", "e1"}},
      {"empty list", 0, {0, +1, -1, 9}, {"null", "null", "null", "null"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Fixture f(r.entries);
    std::vector<std::string> seen;
    for (int op : r.ops) {
      if (op == 9) {
        // Rewind is expected to return 0 each time, even on an empty list.
        EXPECT_EQ(0, f.list.Rewind());
      } else if (op != 0) {
        // Step returns the list itself by reference, so the test compares addresses rather than
        // contents.
        EXPECT_EQ(&f.list, &f.list.Step(op));
      }
      seen.push_back(f.Current());
    }
    EXPECT_EQ(r.seen, seen);
  }
}

// Find returns 1 and moves the cursor to a listed entry, and returns 0 and leaves the cursor in
// place for an unlisted entry or nullptr.
TEST(ActionList, FindMovesTheCursorOnlyWhenFound) {
  Fixture f(3);
  EXPECT_EQ(1, f.list.Find(f.entries[2].get()));
  EXPECT_EQ("e3", f.Current());
  SelectEntry stranger;
  EXPECT_EQ(0, f.list.Find(&stranger));
  EXPECT_EQ("e3", f.Current());
  EXPECT_EQ(0, f.list.Find(nullptr));
  EXPECT_EQ("e3", f.Current());
}

TEST(MoveElectrodeAction, CreatableByNameWithNoElectrode) {
  // wxCreateDynamicObject builds an object from its registered class name and returns nullptr if
  // that name is unknown; the caller deletes the result.
  wxObject* created = wxCreateDynamicObject("MoveElectrodeAction");
  ASSERT_NE(nullptr, created);
  auto* move = AsKindOf<MoveElectrodeAction>(created);
  ASSERT_NE(nullptr, move);
  EXPECT_TRUE(created->IsKindOf(wxCLASSINFO(Action)));
  // A newly created action has electrode -1 and a non-remote position.
  EXPECT_EQ(-1, move->electrode);
  EXPECT_FALSE(move->position.remote);
  delete created;
}

}  // namespace
