// Choice rows: the item container, choosing by value with a fallback, stepping with Left and
// Right (wrapping), and exactly one choice-selected event per change by key or by program.
#include "gui/framework/choice_setting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/gui_test_support.h"

namespace {

// Rows built with this id are expected to send their events with row_ as the event object. Events
// with any other id are expected to carry no object.
constexpr int kRowId = 4242;

// One recorded choice event: the sender's id, the event's integer (the chosen index) and its
// string (the chosen item's text).
struct SelectionEvent {
  int id;
  int selection;
  wxString text;
};

class ChoiceSettingTest : public ::testing::Test {
 protected:
  // wxEVT_CHOICE is a command event, so events sent by a row rise through the list to this handler
  // on the panel. The list is sized to the panel's client area so that its rows have room to lay
  // out.
  ChoiceSettingTest() {
    frame_.ShowAndSettle();
    list_ = new SettingsList(frame_.panel(), wxID_ANY, 32, 120, 10, 10, 0);
    list_->SetSize(frame_.panel()->GetClientSize());
    frame_.panel()->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
      // This check also catches events that arrive before row_ is set, because row_ starts as
      // null.
      EXPECT_EQ(event.GetEventObject(), event.GetId() == kRowId ? row_ : nullptr);
      events_.push_back({event.GetId(), event.GetInt(), event.GetString()});
    });
  }

  // The screenshot is taken in TearDown, so every test, whether it passed or failed, leaves an
  // image of the frame before the members are destroyed.
  void TearDown() override { SaveTestScreenshot(frame_.frame()); }

  // A row with the items "ten", "twenty", "thirty" carrying 10, 20, 30.
  ChoiceSetting* RowWithItems() {
    row_ = new ChoiceSetting(list_, kRowId, "Choice", -1);
    for (int value : {10, 20, 30}) {
      const wxString text = value == 10 ? "ten" : value == 20 ? "twenty" : "thirty";
      // The int value travels as client data through intptr_t. GetClientData is cast back the same
      // way to read it.
      row_->Append(text, reinterpret_cast<void*>(intptr_t{value}));
    }
    // Only this row is in the list, so keys that move the list's selection land on this row again.
    std::vector<SettingsBase*> rows = {row_};
    list_->SetRows(rows, 0);
    return row_;
  }

  // Members are built in declaration order and destroyed in reverse, so art_ exists before frame_
  // and outlives it.
  ArtScope art_;
  TestFrame frame_;
  SettingsList* list_;
  ChoiceSetting* row_ = nullptr;
  std::vector<SelectionEvent> events_;
};

TEST_F(ChoiceSettingTest, RowWithoutItemsChoosesNothingAndSendsNoEvent) {
  row_ = new ChoiceSetting(list_, kRowId, "Empty", -1);
  // With no items at all, the selection still reads 0 and the value reads 0.
  EXPECT_EQ(0, row_->GetSelection());
  EXPECT_EQ(0, row_->GetValue());
  EXPECT_EQ(SettingsBase::kChoiceRow, row_->GetRowKind());
  // Left and Right are still reported as handled, even with nothing to step to, and they send no
  // event.
  EXPECT_TRUE(SendKeyDown(row_, WXK_RIGHT));
  EXPECT_TRUE(SendKeyDown(row_, WXK_LEFT));
  row_->SetSelection(0);
  row_->Select(0);
  // Neither the value nor fallback index 0 exists among zero items, so SetValue returns -1.
  EXPECT_EQ(-1, row_->SetValue(0, 0));
  EXPECT_EQ("", row_->GetShownText());
  EXPECT_TRUE(events_.empty());
}

TEST_F(ChoiceSettingTest, AppendedItemsShowNothingUntilOneIsChosen) {
  ChoiceSetting* row = RowWithItems();
  EXPECT_EQ(3u, row->GetCount());
  EXPECT_EQ("twenty", row->GetString(1));
  // An index past the last item yields an empty string.
  EXPECT_EQ("", row->GetString(3));
  EXPECT_EQ(20, static_cast<int>(reinterpret_cast<intptr_t>(row->GetClientData(1))));
  // The selection member is 0, and GetValue reads item 0's value, 10, but nothing is shown until
  // an item is chosen.
  EXPECT_EQ("", row->GetShownText());
  EXPECT_EQ(0, row->GetSelection());
  EXPECT_EQ(10, row->GetValue());
  EXPECT_TRUE(events_.empty());
}

TEST_F(ChoiceSettingTest, SetValueChoosesByValueOrFallback) {
  struct Case {
    const char* legend;
    int value;
    int fallback;
    int returned;
    // SetValue returns the chosen index or -1. With value 25 missing, fallback 0 selects "ten",
    // while fallback 3 (not below the count of 3) returns -1 and keeps item 2. A found value wins
    // over the fallback, so 10 with fallback 2 selects item 0.
    int selection;  // after the call, starting from item 2
    const char* shown;
  };
  const Case cases[] = {
      {"value found", 20, 0, 1, 1, "twenty"},
      {"value missing, fallback 0", 25, 0, 0, 0, "ten"},
      {"value missing, no fallback", 25, -1, -1, 2, "thirty"},
      {"value missing, fallback beyond the items", 25, 3, -1, 2, "thirty"},
      {"first item with the value", 10, 2, 0, 0, "ten"},
  };
  ChoiceSetting* row = RowWithItems();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The start is set before events_ is cleared, so the event from this SetSelection is not
    // counted.
    row->SetSelection(2);
    events_.clear();
    EXPECT_EQ(c.returned, row->SetValue(c.value, c.fallback));
    EXPECT_EQ(c.selection, row->GetSelection());
    EXPECT_EQ(c.shown, row->GetShownText());
    // Exactly one event arrives when an item was chosen, and none when SetValue returned -1.
    ASSERT_EQ(c.returned >= 0 ? 1u : 0u, events_.size());
    if (!events_.empty()) {
      EXPECT_EQ(kRowId, events_[0].id);
      EXPECT_EQ(c.selection, events_[0].selection);
      EXPECT_EQ(c.shown, events_[0].text);
    }
  }
}

// A stored value is shown as it is: on an item that item, else an item of its own in value
// order, which the next stored value replaces; only choosing another item counts as a change.
TEST_F(ChoiceSettingTest, StoredValuesShowAsTheyAreAndOnlyAChangeCounts) {
  ChoiceSetting* row = RowWithItems();
  EXPECT_TRUE(row->IsChangedFromStored()) << "no stored value yet: the row stores";
  struct Case {
    const char* legend;
    int value;
    const char* text;
    std::vector<wxString> items;
    int selection;
  };
  // The text is shown only for a value that lies on no item; on an item the item's own text is
  // shown, so 20 shows "twenty". Traced: 25 is inserted between 20 and 30 at index 2. Then 5
  // replaces that entry and goes first. Then 99 replaces the 5 entry at the end. Finally 10 lands
  // on item 0 and the 99 entry goes.
  const Case cases[] = {
      {"on an item", 20, "20!", {"ten", "twenty", "thirty"}, 1},
      {"between two items", 25, "25!", {"ten", "twenty", "25!", "thirty"}, 2},
      {"below every item, the earlier one gone", 5, "5!", {"5!", "ten", "twenty", "thirty"}, 0},
      {"above every item", 99, "99!", {"ten", "twenty", "thirty", "99!"}, 3},
      {"on an item again", 10, "10!", {"ten", "twenty", "thirty"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    events_.clear();
    EXPECT_EQ(c.selection, row->ShowStoredValue(c.value, c.text));
    std::vector<wxString> items;
    for (unsigned i = 0; i < row->GetCount(); ++i) items.push_back(row->GetString(i));
    EXPECT_EQ(c.items, items);
    EXPECT_EQ(c.selection, row->GetSelection());
    EXPECT_EQ(c.value, row->GetValue());
    EXPECT_EQ(c.items[static_cast<size_t>(c.selection)], row->GetShownText());
    // Every ShowStoredValue call sends one event.
    EXPECT_EQ(1u, events_.size());
    EXPECT_FALSE(row->IsChangedFromStored());
    // Right then Left leaves the stored index and returns to it. The changed flag follows only
    // whether the selection differs from the stored item.
    SendKeyDown(row, WXK_RIGHT);
    EXPECT_TRUE(row->IsChangedFromStored());
    SendKeyDown(row, WXK_LEFT);
    EXPECT_FALSE(row->IsChangedFromStored()) << "back on the stored item";
  }
  row->Clear();
  EXPECT_TRUE(row->IsChangedFromStored()) << "cleared items have no stored one";
}

TEST_F(ChoiceSettingTest, LeftAndRightStepAndWrapWithOneEventEach) {
  struct Case {
    const char* legend;
    int start;
    int key;
    int expected;
  };
  // With three items, Right on index 2 wraps to 0 and Left on index 0 wraps to 2.
  const Case cases[] = {
      {"Right to the next item", 0, WXK_RIGHT, 1},
      {"Right on the last item chooses the first", 2, WXK_RIGHT, 0},
      {"Left to the previous item", 2, WXK_LEFT, 1},
      {"Left on the first item chooses the last", 0, WXK_LEFT, 2},
  };
  ChoiceSetting* row = RowWithItems();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    row->SetSelection(c.start);
    events_.clear();
    EXPECT_TRUE(SendKeyDown(row, c.key));  // handled, not passed on
    EXPECT_EQ(c.expected, row->GetSelection());
    EXPECT_EQ(row->GetString(c.expected), row->GetShownText());
    ASSERT_EQ(1u, events_.size());
    EXPECT_EQ(kRowId, events_[0].id);
    EXPECT_EQ(c.expected, events_[0].selection);
    EXPECT_EQ(row->GetString(c.expected), events_[0].text);
  }
}

TEST_F(ChoiceSettingTest, ProgramChangesSendOneEventAndBadIndicesNone) {
  ChoiceSetting* row = RowWithItems();
  struct Case {
    const char* legend;
    std::function<void()> change;
    size_t events;
    int selection;
  };
  // The cases run in order on one row, each starting where the previous one left the selection. It
  // goes 1, then 2, then Step(true) wraps to 0, and every later case must leave it at 0 and send
  // nothing.
  const Case cases[] = {
      {"SetSelection", [row] { row->SetSelection(1); }, 1, 1},
      {"Select", [row] { row->Select(2); }, 1, 2},
      {"Step forward", [row] { row->Step(true); }, 1, 0},
      {"SetSelection beyond the items", [row] { row->SetSelection(3); }, 0, 0},
      {"SetSelection below 0", [row] { row->SetSelection(-1); }, 0, 0},
      {"Select beyond the items", [row] { row->Select(7); }, 0, 0},
      {"Select below 0", [row] { row->Select(-1); }, 0, 0},
      {"SetString leaves the shown text", [row] { row->SetString(0, "TEN"); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    events_.clear();
    c.change();
    EXPECT_EQ(c.events, events_.size());
    EXPECT_EQ(c.selection, row->GetSelection());
  }
  // SetString renamed item 0, but the shown text is still the text from when it was chosen.
  EXPECT_EQ("ten", row->GetShownText());
  EXPECT_EQ("TEN", row->GetString(0));
}

TEST_F(ChoiceSettingTest, UpAndDownGoOnToTheList) {
  ChoiceSetting* row = RowWithItems();
  // Up and Down are not steps of the choice, so they send no choice event.
  EXPECT_TRUE(SendKeyDown(row, WXK_DOWN));  // the list moves (here: to the only row)
  EXPECT_TRUE(events_.empty());
}

// Delete and Clear change the items but not the selection index. After Delete(0), index 2 is past
// the two remaining items.
TEST_F(ChoiceSettingTest, ClearAndDeleteKeepTheSelectionMember) {
  ChoiceSetting* row = RowWithItems();
  row->SetSelection(2);
  row->Delete(0);
  EXPECT_EQ(2u, row->GetCount());
  EXPECT_EQ("twenty", row->GetString(0));
  EXPECT_EQ(2, row->GetSelection());
  EXPECT_EQ(0, row->GetValue());  // the selection is no longer an item
  row->Clear();
  EXPECT_EQ(0u, row->GetCount());
  EXPECT_EQ("", row->GetShownText());
  EXPECT_EQ(0, row->GetValue());
  EXPECT_EQ(2, row->GetSelection());
}

TEST_F(ChoiceSettingTest, OnOffChoice) {
  auto* row = new OnOffChoice(list_, kRowId, "Enabled", -1);
  row_ = row;
  // On is item 0 and Off is item 1, yet GetValue gives 0 for Off and 1 for On. Each SetBool sends
  // one event, two in all.
  EXPECT_EQ(2u, row->GetCount());
  EXPECT_EQ("On", row->GetString(0));
  EXPECT_EQ("Off", row->GetString(1));
  row->SetBool(false);
  EXPECT_EQ("Off", row->GetShownText());
  EXPECT_EQ(0, row->GetValue());
  EXPECT_FALSE(row->GetBool());
  row->SetBool(true);
  EXPECT_EQ("On", row->GetShownText());
  EXPECT_EQ(1, row->GetValue());
  EXPECT_TRUE(row->GetBool());
  EXPECT_EQ(2u, events_.size());
}

// In a list only as wide as its widest label, the left arrow keeps a gap to that label, and the
// choice's value stands where a number row has its field.
TEST_F(ChoiceSettingTest, TheLeftArrowKeepsAGapToTheWidestLabel) {
  // The long label makes this row the widest, so its label sets the column width.
  row_ = new ChoiceSetting(list_, kRowId, "Maximum # of Stackings", -1);
  row_->Append("3", reinterpret_cast<void*>(intptr_t{3}));
  auto* number = new NumericSetting(list_, wxID_ANY, "Delay", -1);
  std::vector<SettingsBase*> rows = {row_, number};
  list_->SetRows(rows, 0);
  // The width is the sizer's minimum, so the list is exactly as wide as its widest row needs.
  list_->SetSize(wxSize(list_->GetSizer()->CalcMin().x, frame_.panel()->GetClientSize().y));
  list_->Layout();
  // Events are pumped so that the layout and sizing have reached the child windows before
  // positions are read.
  PumpEvents(30);
  // The test finds the label, the left arrow and the value as children with ids 0, 101 and 100.
  wxWindow* label = row_->FindWindow(0);
  wxWindow* arrow = row_->FindWindow(101);
  wxWindow* value = row_->FindWindow(100);
  ASSERT_NE(nullptr, label);
  ASSERT_NE(nullptr, arrow);
  ASSERT_NE(nullptr, value);
  // The label takes the column's width, which its text fills in the widest row.
  EXPECT_GE(arrow->GetPosition().x - label->GetRect().GetRight(), 4);
  EXPECT_EQ(number->GetTextCtrl()->GetPosition().x, value->GetPosition().x);
}

}  // namespace
