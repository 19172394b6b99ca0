// The on-screen keyboard, driven through its modal loop: the two layouts, every key action
// on the keyboard's box and its copy into the target, the locale's decimal separator, a
// keyboard without target, and closing with OK / Done!.
#include "gui/framework/virtual_keyboard.h"

#include <gtest/gtest.h>
#include <wx/gbsizer.h>

#include <optional>
#include <vector>

#include "gui/gui_test_support.h"
#include "support/comma_locale.h"

namespace {

// Sends a button command event with the key's id straight to that key's handler, so the keyboard
// reacts as if the key were clicked. If no window has the id, the ASSERT leaves only this helper,
// and the calling test goes on.
void PressKey(wxDialog& dialog, int id) {
  wxWindow* key = dialog.FindWindow(id);
  ASSERT_NE(nullptr, key) << "no key " << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  // Handlers that look at the event's object see the key itself.
  click.SetEventObject(key);
  key->GetEventHandler()->ProcessEvent(click);
}

// Returns null when no window has the box's id or when that window is not a wxTextCtrl.
wxTextCtrl* TextBox(wxDialog& dialog) {
  return wxDynamicCast(dialog.FindWindow(kKeyboardTextBoxId), wxTextCtrl);
}

// One key press, with the text expected in the keyboard's own box after it.
struct Press {
  int key;
  const char* box;
  // The target's text after the key (also when it did not change).
  const char* target;
};

// One modal session: the layout, the target's starting text, the locale, the expected box text on
// opening, and the keys in order.
struct KeyboardCase {
  const char* legend;
  bool numeric;
  std::optional<const char*> target;  // none: a keyboard without target
  // Runs the whole case under a CommaLocale.
  bool commaLocale;
  const char* initialBox;
  // Numeric: the whole text selected; letters: the insertion point at the end.
  std::vector<Press> presses;
};

// Digit ids run on from kKeyDigit0Id and letter ids from kKeyLetterAId, so kKeyC is A + 2.
constexpr int kKey0 = kKeyDigit0Id;
constexpr int kKey3 = kKeyDigit0Id + 3;
constexpr int kKey4 = kKeyDigit0Id + 4;
constexpr int kKey7 = kKeyDigit0Id + 7;
constexpr int kKeyA = kKeyLetterAId;
constexpr int kKeyC = kKeyLetterAId + 2;

class VirtualKeyboardTest : public ::testing::Test {
 protected:
  // Opens the keyboard on the case, presses its keys, checks box and target after each, and
  // closes it with the affirmative key.
  void Run(const KeyboardCase& c, const std::string& screenshotSuffix) {
    // The optional keeps the locale alive for the whole session. An ASSERT failure here returns
    // from Run, so the case fails rather than skips.
    std::optional<CommaLocale> locale;
    if (c.commaLocale) {
      locale.emplace();
      ASSERT_TRUE(locale->Active()) << "no comma locale could be made";
    }
    // A null target stands for a keyboard without target, and every target check below is skipped.
    wxTextCtrl* target = nullptr;
    int targetSets = 0;
    if (c.target) {
      // targetSets counts the wxEVT_TEXT events, one for each write into the target.
      target = new wxTextCtrl(frame_.panel(), wxID_ANY, *c.target, wxPoint(10, 400));
      target->Bind(wxEVT_TEXT, [&targetSets](wxCommandEvent&) { ++targetSets; });
    }
    frame_.ShowAndSettle();

    // ran proves the modal callback ran. setsAtClose holds the write count taken just before the
    // closing key.
    bool ran = false;
    int setsAtClose = 0;
    // Registered before the keyboard is built in the block below. ran must be true right after
    // that block, so the callback runs inside it. The callback ends the session by pressing the
    // affirmative key.
    WhenModal([&](wxDialog& dialog) {
      ran = true;
      wxTextCtrl* box = TextBox(dialog);
      ASSERT_NE(nullptr, box);
      // The first key has the focus, so keypad keys move between keys.
      ASSERT_TRUE(PumpUntil([] { return wxWindow::FindFocus() != nullptr; }));
      // The top-left key gets the focus: 7 in the numeric grid and 0 in the letter grid, both at
      // (0, 0) in the layout tests.
      EXPECT_EQ(c.numeric ? kKey7 : kKey0, wxWindow::FindFocus()->GetId());
      EXPECT_EQ(c.initialBox, box->GetValue());
      long from = -1;
      long to = -1;
      box->GetSelection(&from, &to);
      const long length = static_cast<long>(box->GetValue().length());
      // Numeric opens with everything selected, so the first key replaces the text. Letters open
      // with an empty selection at the end, so keys append.
      if (c.numeric) {
        EXPECT_EQ(0, from);
        EXPECT_EQ(length, to);
      } else {
        EXPECT_EQ(from, to);
        EXPECT_EQ(length, box->GetInsertionPoint());
      }
      for (const Press& press : c.presses) {
        SCOPED_TRACE(testing::Message() << "key " << press.key);
        // wxString() stands in when there is no target; it is never compared.
        const wxString before = target != nullptr ? target->GetValue() : wxString();
        const int setsBefore = targetSets;
        PressKey(dialog, press.key);
        EXPECT_EQ(press.box, box->GetValue());
        if (target != nullptr) {
          EXPECT_EQ(press.target, target->GetValue());
          // The target is written only when its text differs from the box's.
          if (before == target->GetValue()) {
            EXPECT_EQ(setsBefore, targetSets);
          }
        }
      }
      SaveTestScreenshot(&dialog, screenshotSuffix);
      // Taken before the affirmative press, so the check after the loop shows that closing writes
      // nothing.
      setsAtClose = targetSets;
      PressKey(dialog, kKeyAffirmativeId);
    });
    { VirtualKeyboard keyboard(frame_.panel(), target, c.numeric); }
    EXPECT_TRUE(ran);
    if (target != nullptr) {
      // Closing writes nothing more; the target keeps the last text.
      EXPECT_EQ(setsAtClose, targetSets);
      // A case with no presses has no last target text to compare.
      if (!c.presses.empty()) {
        EXPECT_EQ(c.presses.back().target, target->GetValue());
      }
      target->Destroy();
    }
  }

  ArtScope art_;
  TestFrame frame_;
};

TEST_F(VirtualKeyboardTest, KeysChangeTheBoxAndAreCopiedIntoTheTarget) {
  // In "+/- formats with %g", 1234567 negated becomes -1.23457e+06 because %g keeps six
  // significant digits. Without a target the box still changes while the expected target text
  // stays "", since no target is read.
  const KeyboardCase cases[] = {
      {"numeric: a key replaces the selected text, +/- negates and back",
       true,
       "12.5",
       false,
       "12.5",
       {{kKey7, "7", "7"}, {kKeySignId, "-7", "-7"}, {kKeySignId, "7", "7"}}},
      {"numeric: +/- leaves 0 alone", true, "0", false, "0", {{kKeySignId, "0", "0"}}},
      {"numeric: one separator at most",
       true,
       "12.5",
       false,
       "12.5",
       {{kKey3, "3", "3"}, {kKeyDecimalId, "3.", "3."}, {kKeyDecimalId, "3.", "3."}}},
      {"numeric: C clears to a selected 0 that the next key replaces",
       true,
       "12.5",
       false,
       "12.5",
       {{kKeyClearId, "0", "0"}, {kKey4, "4", "4"}}},
      {"numeric: +/- formats with %g",
       true,
       "1234567",
       false,
       "1234567",
       {{kKeySignId, "-1.23457e+06", "-1.23457e+06"}}},
      {"numeric: empty target opens with an empty box", true, "", false, "", {{kKey0, "0", "0"}}},
      {"letters: keys append, <- removes, space and -",
       false,
       "AB",
       false,
       "AB",
       {{kKeyC, "ABC", "ABC"},
        {kKeyBackspaceId, "AB", "AB"},
        {kKeySpaceId, "AB ", "AB "},
        {kKeyMinusId, "AB -", "AB -"},
        {kKeyExclamationId, "AB -!", "AB -!"}}},
      {"letters: the key labelled . inserts the locale's comma",
       false,
       "",
       true,
       "",
       {{kKeyA, "A", "A"}, {kKeyDecimalId, "A,", "A,"}, {kKeyDecimalId, "A,", "A,"}}},
      {"numeric: comma locale",
       true,
       "3",
       true,
       "3",
       {{kKey3, "3", "3"},
        {kKeyDecimalId, "3,", "3,"},
        {kKey4, "3,4", "3,4"},
        {kKeySignId, "-3,4", "-3,4"}}},
      {"numeric without target: C does nothing, keys change the box",
       true,
       std::nullopt,
       false,
       "0",
       {{kKeyClearId, "0", ""}, {kKey4, "4", ""}, {kKeySignId, "-4", ""}}},
      {"letters without target",
       false,
       std::nullopt,
       false,
       "",
       {{kKeyA, "A", ""}, {kKeyBackspaceId, "", ""}, {kKeyBackspaceId, "", ""}}},
  };
  for (const KeyboardCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // The suffix is the case's index in the array: the third case saves with "_2".
    Run(c, "_" + std::to_string(&c - cases));
  }
}

TEST_F(VirtualKeyboardTest, NumericLayout) {
  WhenModal([](wxDialog& dialog) {
    EXPECT_EQ("Keyboard Emulator", dialog.GetTitle());
    EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(kKeyAffirmativeId, dialog.GetAffirmativeId());
    // Every key is looked up in the sizer that holds 7, so all keys must share one grid bag.
    auto* grid = dynamic_cast<wxGridBagSizer*>(dialog.FindWindow(kKey7)->GetContainingSizer());
    ASSERT_NE(nullptr, grid);
    struct Key {
      int id;
      const char* label;
      wxGBPosition at;
      wxGBSpan span;
    };
    // Positions are {row, column} and spans are {rows, columns}. OK covers rows 2 and 3 in column
    // 3, and 0 covers columns 0 and 1 of the bottom row.
    const Key keys[] = {{kKey7, "7", {0, 0}, {1, 1}},
                        {kKeyClearId, "C", {0, 3}, {1, 1}},
                        {kKeySignId, "+/-", {1, 3}, {1, 1}},
                        {kKeyDigit0Id + 1, "1", {2, 0}, {1, 1}},
                        {kKeyAffirmativeId, "OK", {2, 3}, {2, 1}},
                        {kKey0, "0", {3, 0}, {1, 2}},
                        {kKeyDecimalId, ".", {3, 2}, {1, 1}}};
    for (const Key& key : keys) {
      SCOPED_TRACE(key.label);
      wxWindow* button = dialog.FindWindow(key.id);
      ASSERT_NE(nullptr, button);
      EXPECT_EQ(key.label, button->GetLabel());
      EXPECT_EQ(key.at, grid->GetItemPosition(button));
      EXPECT_EQ(key.span, grid->GetItemSpan(button));
    }
    // Numeric keys are 55 by 55 pixels, against 30 by 30 for letter keys.
    EXPECT_EQ(wxSize(55, 55), dialog.FindWindow(kKey7)->GetSize());
    // The letter and backspace keys exist only in the letter layout.
    EXPECT_EQ(nullptr, dialog.FindWindow(kKeyA));
    EXPECT_EQ(nullptr, dialog.FindWindow(kKeyBackspaceId));
    EXPECT_EQ(wxALIGN_CENTRE_HORIZONTAL,
              TextBox(dialog)->GetWindowStyle() & wxALIGN_CENTRE_HORIZONTAL);
    // The focused key is yellow; the key that loses the focus gets its own colour back.
    const wxColour yellow(252, 232, 82);
    wxWindow* seven = dialog.FindWindow(kKey7);
    wxWindow* eight = dialog.FindWindow(kKeyDigit0Id + 8);
    // Read before 8 ever takes the focus, so this is its own colour.
    const wxColour ownColour = eight->GetBackgroundColour();
    EXPECT_TRUE(PumpUntil([&] { return seven->GetBackgroundColour() == yellow; }));
    eight->SetFocus();
    EXPECT_TRUE(PumpUntil([&] { return eight->GetBackgroundColour() == yellow; }));
    // Once 8 takes the focus, 7 must return to its own colour and not stay yellow.
    EXPECT_EQ(ownColour, seven->GetBackgroundColour());
    SaveScreenshot(&dialog, "keyboard_numeric");
    PressKey(dialog, kKeyAffirmativeId);
  });
  // Built with no target. IsNumeric is checked after the modal loop has ended.
  VirtualKeyboard keyboard(frame_.panel(), nullptr, true);
  EXPECT_TRUE(keyboard.IsNumeric());
}

TEST_F(VirtualKeyboardTest, LetterLayout) {
  WhenModal([](wxDialog& dialog) {
    auto* grid = dynamic_cast<wxGridBagSizer*>(dialog.FindWindow(kKeyA)->GetContainingSizer());
    ASSERT_NE(nullptr, grid);
    struct Key {
      int id;
      const char* label;
      wxGBPosition at;
      wxGBSpan span;
    };
    // Row 0 holds the digits with <- at column 10. A (+0) to K (+10) fill row 1, so L (+11) wraps
    // to (2, 0) and W (+22) to (3, 0). Z ends at column 3 before -, . and !. Done! spans rows 3
    // and 4 over columns 7 to 10, and space spans columns 0 to 6 of row 4.
    const Key keys[] = {{kKey0, "0", {0, 0}, {1, 1}},
                        {kKeyBackspaceId, "<-", {0, 10}, {1, 1}},
                        {kKeyA, "A", {1, 0}, {1, 1}},
                        {kKeyLetterAId + 10, "K", {1, 10}, {1, 1}},
                        {kKeyLetterAId + 11, "L", {2, 0}, {1, 1}},
                        {kKeyLetterAId + 22, "W", {3, 0}, {1, 1}},
                        {kKeyLetterAId + 25, "Z", {3, 3}, {1, 1}},
                        {kKeyMinusId, "-", {3, 4}, {1, 1}},
                        {kKeyDecimalId, ".", {3, 5}, {1, 1}},
                        {kKeyExclamationId, "!", {3, 6}, {1, 1}},
                        {kKeyAffirmativeId, "Done!", {3, 7}, {2, 4}},
                        {kKeySpaceId, "space", {4, 0}, {1, 7}}};
    for (const Key& key : keys) {
      SCOPED_TRACE(key.label);
      wxWindow* button = dialog.FindWindow(key.id);
      ASSERT_NE(nullptr, button);
      EXPECT_EQ(key.label, button->GetLabel());
      EXPECT_EQ(key.at, grid->GetItemPosition(button));
      EXPECT_EQ(key.span, grid->GetItemSpan(button));
    }
    EXPECT_EQ(wxSize(30, 30), dialog.FindWindow(kKeyA)->GetSize());
    EXPECT_EQ(nullptr, dialog.FindWindow(kKeySignId));
    EXPECT_EQ(nullptr, dialog.FindWindow(kKeyClearId));
    // The whole dialog must lie inside a 640 by 480 screen at the origin.
    const wxRect screen(0, 0, 640, 480);
    EXPECT_TRUE(screen.Contains(dialog.GetScreenRect()));
    // Waits for the focus to settle before the screenshot.
    ASSERT_TRUE(PumpUntil([] { return wxWindow::FindFocus() != nullptr; }));
    SaveScreenshot(&dialog, "keyboard_letters");
    PressKey(dialog, kKeyAffirmativeId);
  });
  VirtualKeyboard keyboard(frame_.panel(), nullptr, false);
  EXPECT_FALSE(keyboard.IsNumeric());
}

}  // namespace
