// The settings list and its button, text and number rows: highlight and selected index,
// row stepping with Up and Down, empty and bad indices, number conversions, button clicks,
// the keyboard opened by Return, value widths, button labels, clearing, and a screenshot of
// every row kind.
#include "gui/framework/settings_list.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <climits>
#include <vector>

#include "gui/framework/choice_setting.h"
#include "gui/framework/virtual_keyboard.h"
#include "gui/gui_test_support.h"

namespace {

constexpr int kRowHeight = 32;
constexpr int kListValueWidth = 120;

bool IsHighlighted(const SettingsBase* row) {
  return row->GetBackgroundColour() == kRowHighlightColour;
}

class SettingsListTest : public ::testing::Test {
 protected:
  SettingsListTest() { frame_.ShowAndSettle(); }
  ~SettingsListTest() override {
    if (list_ != nullptr) list_->Destroy();
  }
  void TearDown() override { SaveTestScreenshot(frame_.frame()); }

  // A fresh list filling the frame's panel, with the option menu's margins.
  SettingsList* NewList() {
    if (list_ != nullptr) list_->Destroy();
    list_ = new SettingsList(frame_.panel(), wxID_ANY, kRowHeight, kListValueWidth, 10, 10, 0);
    list_->SetSize(frame_.panel()->GetClientSize());
    return list_;
  }

  // Waits until the focus events have reached the row that is to be highlighted.
  static bool WaitForHighlight(const SettingsBase* row) {
    return PumpUntil([row] { return IsHighlighted(row); });
  }

  ArtScope art_;
  TestFrame frame_;
  SettingsList* list_ = nullptr;
};

TEST_F(SettingsListTest, SetRowsFocusesAndHighlightsTheChosenRow) {
  for (int selected : {0, 2}) {
    SCOPED_TRACE(selected);
    SettingsList* list = NewList();
    std::vector<SettingsBase*> rows = {new SettingButton(list, 1, "Save", -1, false, false),
                                       new TextSetting(list, 2, "Name", -1),
                                       new NumericSetting(list, 3, "Spacing", -1)};
    list->SetRows(rows, selected);
    ASSERT_TRUE(WaitForHighlight(rows[selected]));
    EXPECT_EQ(selected, list->GetSelectedIndex());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(i, rows[i]->GetRowIndex());
      EXPECT_EQ(list, rows[i]->GetOwningList());
      EXPECT_EQ(i == selected, IsHighlighted(rows[i])) << "row " << i;
      EXPECT_EQ(kRowHeight, rows[i]->GetMinSize().y);
      EXPECT_EQ(kRowHeight, rows[i]->GetMaxSize().y);
    }
  }
}

TEST_F(SettingsListTest, UpAndDownWrapAndPassOverDisabledRows) {
  enum Kind { kButton, kText, kNumber, kChoice };
  struct Case {
    const char* legend;
    std::vector<Kind> kinds;
    std::vector<bool> enabled;  // applied after the start row has the focus
    int start;
    int key;
    int expected;
  };
  const Case cases[] = {
      {"Down on the last row wraps to the first",
       {kButton, kButton, kButton},
       {1, 1, 1},
       2,
       WXK_DOWN,
       0},
      {"Up on the first row wraps to the last",
       {kButton, kButton, kButton},
       {1, 1, 1},
       0,
       WXK_UP,
       2},
      {"Down passes over disabled rows",
       {kButton, kButton, kButton, kButton},
       {1, 0, 0, 1},
       0,
       WXK_DOWN,
       3},
      {"Up passes over disabled rows, wrapping",
       {kButton, kButton, kButton, kButton},
       {1, 1, 0, 0},
       0,
       WXK_UP,
       1},
      {"only the selected row enabled: nothing moves",
       {kButton, kButton, kButton},
       {1, 0, 0},
       0,
       WXK_DOWN,
       0},
      {"every row disabled: the selection stays",
       {kButton, kButton, kButton},
       {0, 0, 0},
       0,
       WXK_DOWN,
       0},
      {"Down from a text field", {kButton, kText, kNumber}, {1, 1, 1}, 1, WXK_DOWN, 2},
      {"Up from a number field", {kButton, kText, kNumber}, {1, 1, 1}, 2, WXK_UP, 1},
      {"Down from a choice row", {kChoice, kButton}, {1, 1}, 0, WXK_DOWN, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SettingsList* list = NewList();
    std::vector<SettingsBase*> rows;
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      const wxString label = wxString::Format("row %zu", i);
      switch (c.kinds[i]) {
        case kButton:
          rows.push_back(new SettingButton(list, wxID_ANY, label, -1, false, false));
          break;
        case kText:
          rows.push_back(new TextSetting(list, wxID_ANY, label, -1));
          break;
        case kNumber:
          rows.push_back(new NumericSetting(list, wxID_ANY, label, -1));
          break;
        case kChoice:
          rows.push_back(new ChoiceSetting(list, wxID_ANY, label, -1));
          break;
      }
    }
    list->SetRows(rows, c.start);
    ASSERT_TRUE(WaitForHighlight(rows[c.start]));
    for (size_t i = 0; i < rows.size(); ++i) rows[i]->Enable(c.enabled[i]);
    PumpEvents();

    // The key goes where the keypad's key would: to the focused window (a text row's field).
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* target =
        focus != nullptr && rows[c.start]->IsDescendant(focus) ? focus : rows[c.start];
    SendKeyDown(target, c.key);
    if (c.expected != c.start) {
      ASSERT_TRUE(WaitForHighlight(rows[c.expected]));
    }
    PumpEvents();
    SaveTestScreenshot(frame_.frame(), "_" + std::to_string(&c - cases));
    EXPECT_EQ(c.expected, list->GetSelectedIndex());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (static_cast<int>(i) != c.expected) {
        EXPECT_FALSE(IsHighlighted(rows[i])) << "row " << i;
      }
    }
  }
}

// A window that the X server has not activated (no window manager raises a new one) gets no
// focus events; its list still shows and moves its selection, so the row that Return reaches
// is the one shown. A row keeps its highlight when the focus leaves the list.
// The screen's bottom right corner, off the window the test opens.
constexpr int kScreenCornerX = 635;
constexpr int kScreenCornerY = 475;

TEST_F(SettingsListTest, SelectionIsShownAndMovedWhateverTheFocus) {
  wxFrame* other = new wxFrame(frame_.frame(), wxID_ANY, "other", wxPoint(100, 100),
                               wxSize(300, 200), wxFRAME_FLOAT_ON_PARENT);
  auto* list = new SettingsList(other, wxID_ANY, kRowHeight, kListValueWidth, 10, 10, 0);
  list->SetSize(other->GetClientSize());
  std::vector<SettingsBase*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(
        new SettingButton(list, 100 + i, wxString::Format("row %d", i), -1, false, false));
  }
  int focusEvents = 0;
  for (SettingsBase* row : rows) {
    row->Bind(wxEVT_SET_FOCUS, [&focusEvents](wxFocusEvent& event) {
      ++focusEvents;
      event.Skip();
    });
  }
  // Rows given while the window is hidden, as a dialog's are before it is shown.
  list->SetRows(rows, 0);
  // Without a window manager, while the keyboard focus follows the pointer (as on a fresh X
  // server) or is the root window's, the X server gives the keys to the window under the
  // pointer: the pointer is kept off the new window, which the premise is about.
  ASSERT_TRUE(MovePointerTo(kScreenCornerX, kScreenCornerY));
  other->Show();
  PumpUntil([other] { return other->IsShownOnScreen(); });
  PumpEvents(50);
  ASSERT_EQ(0, focusEvents) << "the premise: the focus has not reached the unactivated window";
  EXPECT_EQ(0, list->GetSelectedIndex());
  EXPECT_TRUE(IsHighlighted(rows[0]));

  // The keypad's key reaches the row that the toolkit had been asked to focus.
  SendKeyDown(rows[0], WXK_DOWN);
  EXPECT_EQ(1, list->GetSelectedIndex());
  EXPECT_EQ(
      (std::vector<bool>{false, true, false}),
      (std::vector<bool>{IsHighlighted(rows[0]), IsHighlighted(rows[1]), IsHighlighted(rows[2])}));
  int clicked = 0;
  other->Bind(wxEVT_BUTTON, [&clicked](wxCommandEvent& event) { clicked = event.GetId(); });
  SendKeyDown(rows[1], WXK_RETURN);
  EXPECT_EQ(101, clicked);
  SaveTestScreenshot(other, "_unactivated");
  other->Destroy();

  // In the activated frame the focus leaves the list; the selection stays shown.
  SettingsList* shown = NewList();
  std::vector<SettingsBase*> more = {new SettingButton(shown, 1, "A", -1, false, false),
                                     new SettingButton(shown, 2, "B", -1, false, false)};
  shown->SetSize(frame_.panel()->GetClientSize().x, 100);
  auto* elsewhere = new wxTextCtrl(frame_.panel(), wxID_ANY, "", wxPoint(0, 200));
  shown->SetRows(more, 1);
  ASSERT_TRUE(FocusAndWait(more[1]));
  ASSERT_TRUE(FocusAndWait(elsewhere));
  EXPECT_EQ(1, shown->GetSelectedIndex());
  EXPECT_TRUE(IsHighlighted(more[1]));
  EXPECT_FALSE(IsHighlighted(more[0]));
  // Given the focus again, the list hands it to its selected row.
  shown->SetFocus();
  EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == more[1]; }));
  elsewhere->Destroy();
}

TEST_F(SettingsListTest, EmptyRowsAndBadIndicesGiveNoFocus) {
  NoModalGuard noKeyboard;
  SettingsList* list = NewList();
  std::vector<SettingsBase*> none;
  list->SetRows(none, 0);
  EXPECT_EQ(-1, list->GetSelectedIndex());
  list->FocusRow(0);
  list->FocusRow(-1);
  list->SelectFirst();
  list->SelectLast();
  SendKeyDown(list, WXK_DOWN);
  SendKeyDown(list, WXK_UP);
  wxCommandEvent enter(wxEVT_TEXT_ENTER, wxID_ANY);
  list->GetEventHandler()->ProcessEvent(enter);
  EXPECT_EQ(-1, list->GetSelectedIndex());

  list = NewList();
  std::vector<SettingsBase*> rows = {new SettingButton(list, 1, "A", -1, false, false),
                                     new SettingButton(list, 2, "B", -1, false, false)};
  list->SetRows(rows, 7);
  PumpEvents(50);
  EXPECT_EQ(-1, list->GetSelectedIndex());
  EXPECT_FALSE(IsHighlighted(rows[0]));
  EXPECT_FALSE(IsHighlighted(rows[1]));
  // No selected row: Up, Down and a text enter do nothing.
  SendKeyDown(rows[0], WXK_DOWN);
  list->GetEventHandler()->ProcessEvent(enter);
  PumpEvents(50);
  EXPECT_EQ(-1, list->GetSelectedIndex());
}

TEST_F(SettingsListTest, RowFocusedBeforeJoiningAListIsHighlightedButWritesNoIndex) {
  SettingsList* list = NewList();
  auto* row = new SettingButton(frame_.panel(), wxID_ANY, "Loose", -1, false, false);
  row->SetSize(0, 0, 300, kRowHeight);
  ASSERT_TRUE(FocusAndWait(row));
  EXPECT_TRUE(WaitForHighlight(row));
  EXPECT_EQ(nullptr, row->GetOwningList());
  EXPECT_EQ(-1, list->GetSelectedIndex());
  row->Destroy();
}

TEST_F(SettingsListTest, NumberRowTextsAndValues) {
  SettingsList* list = NewList();
  auto* row = new NumericSetting(list, wxID_ANY, "Value", -1);
  struct Written {
    double value;
    const char* text;
  };
  for (const Written& w :
       {Written{0.5, "0.5"}, Written{1000000, "1e+06"}, Written{-2.25, "-2.25"}}) {
    row->SetDouble(w.value);
    EXPECT_EQ(w.text, row->GetTextCtrl()->GetValue());
  }
  row->SetInt(-12);
  EXPECT_EQ("-12", row->GetTextCtrl()->GetValue());

  struct Read {
    const char* text;
    double asDouble;
    int asInt;
  };
  const Read reads[] = {{"", 0.0, 0},
                        {"12abc", 12.0, 12},
                        {"2.5x", 2.5, 2},
                        {"abc", 0.0, 0},
                        {"-3", -3.0, -3},
                        {"1e3", 1000.0, 1},
                        {"99999999999", 99999999999.0, INT_MAX}};
  for (const Read& r : reads) {
    SCOPED_TRACE(r.text);
    row->GetTextCtrl()->ChangeValue(r.text);
    EXPECT_DOUBLE_EQ(r.asDouble, row->GetDouble());
    EXPECT_EQ(r.asInt, row->GetInt());
  }
}

TEST_F(SettingsListTest, ReturnOnAButtonRowSendsOneClick) {
  SettingsList* list = NewList();
  auto* button = new SettingButton(list, 4711, "Apply", -1, false, false);
  std::vector<SettingsBase*> rows = {button};
  list->SetRows(rows, 0);
  int clicks = 0;
  frame_.panel()->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
    ++clicks;
    EXPECT_EQ(4711, event.GetId());
    EXPECT_EQ(button, event.GetEventObject());
  });
  for (int key : {WXK_RETURN, WXK_NUMPAD_ENTER}) {
    clicks = 0;
    SendKeyDown(button, key);
    EXPECT_EQ(1, clicks);
  }
  clicks = 0;
  SendKeyDown(button, 'A');
  EXPECT_EQ(0, clicks);
}

TEST_F(SettingsListTest, ReturnOpensTheNumericKeyboardInANumberRowAndLettersInATextRow) {
  enum Path { kRowKey, kFieldEnter, kReturnChar };
  struct Case {
    const char* legend;
    bool numberRow;
    Path path;
  };
  const Case cases[] = {
      {"number row, Return on the row", true, kRowKey},
      {"text row, Return on the row", false, kRowKey},
      {"number row, text enter from the field", true, kFieldEnter},
      {"text row, text enter from the field", false, kFieldEnter},
      {"number row, Return typed into the field", true, kReturnChar},
      {"text row, Return typed into the field", false, kReturnChar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SettingsList* list = NewList();
    SettingsBase* row;
    wxOKTextCtrl* field;
    if (c.numberRow) {
      auto* number = new NumericSetting(list, wxID_ANY, "Spacing", -1);
      number->SetDouble(2.5);
      row = number;
      field = number->GetTextCtrl();
    } else {
      auto* text = new TextSetting(list, wxID_ANY, "Name", -1);
      text->SetValue("AB");
      row = text;
      field = text->GetTextCtrl();
    }
    std::vector<SettingsBase*> rows = {new SettingButton(list, wxID_ANY, "Other", -1, false, false),
                                       row};
    list->SetRows(rows, 1);
    ASSERT_TRUE(WaitForHighlight(row));
    ASSERT_TRUE(FocusAndWait(field));

    bool opened = false;
    WhenModal([&](wxDialog& dialog) {
      opened = true;
      auto* keyboard = dynamic_cast<VirtualKeyboard*>(&dialog);
      ASSERT_NE(nullptr, keyboard);
      EXPECT_EQ(c.numberRow, keyboard->IsNumeric());
      // Key presses reach the row's field at once.
      wxCommandEvent four(wxEVT_BUTTON, kKeyDigit0Id + 4);
      dialog.FindWindow(kKeyDigit0Id + 4)->GetEventHandler()->ProcessEvent(four);
      EXPECT_EQ(c.numberRow ? "4" : "AB4", field->GetValue());
      wxCommandEvent done(wxEVT_BUTTON, kKeyAffirmativeId);
      dialog.FindWindow(kKeyAffirmativeId)->GetEventHandler()->ProcessEvent(done);
    });
    switch (c.path) {
      case kRowKey:
        SendKeyDown(row, WXK_RETURN);
        break;
      case kFieldEnter: {
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(enter);
        break;
      }
      case kReturnChar: {
        // The character the keypad's Return makes in the field, handled by the text control.
        wxKeyEvent character(wxEVT_CHAR);
        character.m_keyCode = WXK_RETURN;
        character.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(character);
        break;
      }
    }
    PumpEvents();
    EXPECT_TRUE(opened);
    if (c.numberRow) {
      EXPECT_DOUBLE_EQ(4.0, static_cast<NumericSetting*>(row)->GetDouble());
    } else {
      EXPECT_EQ("AB4", static_cast<TextSetting*>(row)->GetValue());
    }
  }
}

TEST_F(SettingsListTest, OwnValueWidthIsKeptAndOtherRowsTakeTheListsWidth) {
  SettingsList* list = NewList();
  auto* own = new NumericSetting(list, wxID_ANY, "Own", 200);
  auto* number = new NumericSetting(list, wxID_ANY, "Number", -1);
  auto* text = new TextSetting(list, wxID_ANY, "Text", -1);
  auto* choice = new ChoiceSetting(list, wxID_ANY, "Choice", -1);
  auto* button = new SettingButton(list, wxID_ANY, "Button", -1, false, false);
  auto* wide = new SettingButton(list, wxID_ANY, "Wide", -1, true, true);
  std::vector<SettingsBase*> rows = {own, number, text, choice, button, wide};
  list->SetRows(rows, 0);
  list->Layout();
  PumpEvents();
  struct Expected {
    SettingsBase* row;
    int width;
  };
  for (const Expected& e : {Expected{own, 200}, Expected{number, 120}, Expected{text, 120},
                            Expected{choice, 120}, Expected{button, 120}}) {
    SCOPED_TRACE(e.row->GetLabel());
    EXPECT_EQ(e.width, e.row->GetEffectiveValueWidth());
  }
  EXPECT_EQ(200, own->GetTextCtrl()->GetMinSize().x);
  EXPECT_EQ(200, own->GetTextCtrl()->GetSize().x);
  EXPECT_EQ(120, number->GetTextCtrl()->GetSize().x);
  EXPECT_EQ(120, text->GetTextCtrl()->GetSize().x);
  // A wide button does not take a value width at all.
  EXPECT_EQ(-1, wide->GetEffectiveValueWidth());
  // Every value control sits between spacers of the arrow's width, so the columns align.
  EXPECT_GT(own->GetArrowWidth(), 0);
}

TEST_F(SettingsListTest, ButtonRowShowsItsTextInBracketsUntilTheLabelIsReplaced) {
  SettingsList* list = NewList();
  auto* button = new SettingButton(list, wxID_ANY, "Save", -1, false, false);
  EXPECT_EQ("< Save >", button->GetLabel());
  button->SetLabel("OK");
  EXPECT_EQ("OK", button->GetLabel());
  // What shows is the inner text (the row's own label stays empty).
  std::vector<wxString> shown;
  for (wxWindow* child : button->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) shown.push_back(text->GetLabel());
  }
  EXPECT_EQ((std::vector<wxString>{"", "OK"}), shown);
}

TEST_F(SettingsListTest, ClearRowsDeletesTheRowsAndAcceptsNewOnes) {
  SettingsList* list = NewList();
  std::vector<SettingsBase*> rows = {new SettingButton(list, wxID_ANY, "A", -1, false, false),
                                     new TextSetting(list, wxID_ANY, "B", -1)};
  list->SetRows(rows, 0);
  list->ClearRows();
  EXPECT_TRUE(list->GetRows().empty());
  EXPECT_TRUE(list->GetChildren().empty());
  EXPECT_EQ(0u, list->GetSizer()->GetItemCount());
  std::vector<SettingsBase*> again = {new SettingButton(list, wxID_ANY, "C", -1, false, false)};
  list->SetRows(again, 0);
  EXPECT_TRUE(WaitForHighlight(again[0]));
  EXPECT_EQ(0, list->GetSelectedIndex());
}

TEST_F(SettingsListTest, ScreenshotOfEveryRowKind) {
  SettingsList* list = NewList();
  auto* plain = new SettingsBase(list, wxID_ANY, "Plain row", -1);
  auto* choice = new ChoiceSetting(list, wxID_ANY, "Sample rate", -1);
  for (int hz : {250, 500, 1000}) {
    choice->Append(wxString::Format("%d Hz", hz), reinterpret_cast<void*>(intptr_t{hz}));
  }
  choice->SetValue(500, 0);
  auto* onOff = new OnOffChoice(list, wxID_ANY, "Full waveform", -1);
  onOff->SetBool(false);
  auto* text = new TextSetting(list, wxID_ANY, "Task name", -1);
  text->SetValue("LINE1");
  auto* number = new NumericSetting(list, wxID_ANY, "Current (A)", -1);
  number->SetDouble(0.5);
  auto* disabled = new NumericSetting(list, wxID_ANY, "Disabled row", -1);
  disabled->SetInt(7);
  auto* button = new SettingButton(list, wxID_ANY, "Save", -1, false, false);
  auto* wide = new SettingButton(list, wxID_ANY, "OK", -1, true, true);
  std::vector<SettingsBase*> rows = {plain, choice, onOff, text, number, disabled, button, wide};
  list->SetRows(rows, 1);
  disabled->Disable();
  list->Layout();
  ASSERT_TRUE(WaitForHighlight(choice));
  // The focused choice row shows its arrows; the others keep theirs hidden.
  EXPECT_TRUE(choice->FindWindow(101)->IsShown());
  EXPECT_TRUE(choice->FindWindow(102)->IsShown());
  EXPECT_FALSE(onOff->FindWindow(101)->IsShown());
  SaveScreenshot(frame_.frame(), "settings_rows");
}

}  // namespace
