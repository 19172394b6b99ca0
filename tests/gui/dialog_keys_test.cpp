// Every dialog of the program on the instrument's 640 x 480 screen, worked with the keypad's
// keys as the X server delivers them: whatever key was pressed before (and wherever it moved
// the focus), Escape still closes the dialog, and no dialog is larger than the screen.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/fake_session.h"
#include "gui/framework/app_event_listeners.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/main_menu.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/virtual_keyboard.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/page_test_support.h"
#include "gui/pages/boreholelog_dialogs.h"
#include "gui/pages/new_station_dialog.h"
#include "gui/pages/task_dialog.h"
#include "gui/pages/user_select_page.h"
#include "store/task.h"

namespace {

// A keypad key as PressKey takes it: a key code and a wxMOD_ modifier mask, with the name used
// only to label the trace.
struct Key {
  const char* name;
  int code;
  int modifiers;
};
// The keys pressed before Escape: the four arrows, Tab in both directions, F10 to F12 and a digit.
// The power-off test below skips F10 because it answers Yes there.
const Key kKeys[] = {
    {"Up", WXK_UP, wxMOD_NONE},     {"Down", WXK_DOWN, wxMOD_NONE},
    {"Left", WXK_LEFT, wxMOD_NONE}, {"Right", WXK_RIGHT, wxMOD_NONE},
    {"Tab", WXK_TAB, wxMOD_NONE},   {"Shift+Tab", WXK_TAB, wxMOD_SHIFT},
    {"F10", WXK_F10, wxMOD_NONE},   {"F11", WXK_F11, wxMOD_NONE},
    {"F12", WXK_F12, wxMOD_NONE},   {"digit", '5', wxMOD_NONE},
};

// Each test gets an art scope, a shown page frame with its main menu, an event handler installed
// as the app with a relay built over it, and a fake session.
class DialogKeysTest : public ::testing::Test {
 protected:
  DialogKeysTest() {
    RegisterZulEventTypes();
    SetApp(&appHandler_);
    // As the main frame does: the events reach the dialogs that follow them.
    relay_.emplace(appHandler_);
    pages_.ShowAndSettle();
    CreateMainMenu(pages_.pageMgr);
  }
  // Clears the app pointer before the members are destroyed. They go in reverse order, so relay_
  // is destroyed before appHandler_, from which it was built.
  ~DialogKeysTest() override { SetApp(nullptr); }

  ArtScope art_;
  PageFrame pages_;
  wxEvtHandler appHandler_;
  // Held in an optional so it is built in the constructor body, after SetApp, rather than during
  // member construction.
  std::optional<AppEventRelay> relay_;
  FakeSession control_;
};

TEST_F(DialogKeysTest, EscapeClosesEveryDialogAfterAnyKeypadKey) {
  wxWindow* parent = pages_.Page(0, 0);
  // The task the create-task case edits. It is captured by reference, so it has to outlive every
  // case.
  Task task(nullptr, -1);
  struct Case {
    const char* name;
    std::function<void()> open;  // returns once the dialog has closed
  };
  const std::vector<Case> cases = {
      {"question", [&] { ConfirmShutdown(parent); }},
      {"notice", [&] { NotifyTaskDeleteFailed(parent, "Line 1"); }},
      {"text message",
       [&] {
         ZulTextMessageDialog dialog(parent, "Line 1\nLine 2", "Report",
                                     wxYES_NO | wxICON_QUESTION);
         dialog.ShowModal();
       }},
      {"measure error",
       [&] {
         MeasureErrorDialog dialog(parent, "No contact", "Measuring Error", 15, wxICON_ERROR);
         dialog.ShowModal();
       }},
      {"pause, stopped", [&] { RunPauseDialog(parent, false); }},
      // Its rows are disabled until the stop has taken effect, which here it never does.
      {"pause, stopping",
       [&] {
         // The flag is cleared after the dialog closes, so the following cases run with a session
         // that is not measuring.
         control_.measuring = true;
         RunPauseDialog(parent, true);
         control_.measuring = false;
       }},
      {"electric warning",
       [&] {
         ElectricWarningDialog dialog(parent);
         dialog.ShowModal();
       }},
      {"option menu",
       [&] {
         OptMenu menu(parent, "Task Options");
         menu.AddItem(7068, "Create New Task");
         menu.AddItem(7069, "Open Task");
         menu.ShowMenu();
       }},
      {"name editor",
       [&] {
         EditTextDialog editor(parent, "Project Name");
         editor.SetText("Survey");
         editor.ShowModal();
       }},
      {"main menu",
       [&] {
         wxKeyEvent alt(wxEVT_KEY_DOWN);
         OpenMainMenu(alt);
       }},
      {"numeric keyboard", [&] { VirtualKeyboard keyboard(parent, nullptr, true); }},
      {"letter keyboard", [&] { VirtualKeyboard keyboard(parent, nullptr, false); }},
      {"new station",
       [&] {
         NewStationDlg dialog(parent, InstrumentSession::NewStationPlan{});
         dialog.ShowModal();
       }},
      {"create task",
       [&] {
         TaskDialog dialog(parent, nullptr, &task);
         dialog.ShowModal();
       }},
      {"move electrode",
       [&] {
         MoveElectrodeDialog dialog(parent, MoveElectrodeStarts{});
         dialog.ShowModal();
       }},
      {"fluid level",
       [&] {
         FindWaterLevelDialog dialog(parent);
         dialog.ShowModal();
       }},
      {"depolarize",
       [&] {
         DepolarizeDialog dialog(parent);
         dialog.ShowModal();
       }},
      {"start measure",
       [&] {
         StartMesaureDialog dialog(parent);
         dialog.ShowModal();
       }},
  };
  // Unlike the fit test, the screen's size is not asserted here; each dialog only has to lie
  // within display 0's rectangle.
  const wxRect screen = wxDisplay(0u).GetGeometry();
  for (const Case& c : cases) {
    // Every dialog is opened once per key: 18 dialogs times 10 keys, 180 openings in all.
    for (const Key& key : kKeys) {
      SCOPED_TRACE(std::string(c.name) + ", " + key.name);
      bool closed = false;
      wxRect shownAt;
      WhenModal([&](wxDialog& shown) {
        shownAt = shown.GetScreenRect();
        PressKey(key.code, key.modifiers);
        // The key itself may already end the dialog, as F10 does on the power-off question, so
        // Escape is sent only while it is still modal. PumpUntil then waits up to 2000 ms for the
        // loop to end.
        if (shown.IsModal()) PressKey(WXK_ESCAPE);
        closed = PumpUntil([&] { return !shown.IsModal(); }, 2000);
      });
      c.open();
      // This stays false if the hook never ran or the dialog was still modal when the wait ran
      // out.
      EXPECT_TRUE(closed);
      EXPECT_TRUE(screen.Contains(shownAt))
          << shownAt.x << "," << shownAt.y << " " << shownAt.width << " x " << shownAt.height;
    }
  }
}

// The power-off question answers only Return on its highlighted row (and F10, its Yes key):
// Tab moves nothing in a dialog of one list, so Return answers the row the operator sees.
TEST_F(DialogKeysTest, TheQuestionAnswersTheHighlightedRowWhateverTabDid) {
  struct Case {
    const char* legend;
    std::vector<Key> keys;  // then Return
    bool yes;
  };
  const Key down{"Down", WXK_DOWN, wxMOD_NONE};
  const Key up{"Up", WXK_UP, wxMOD_NONE};
  const Key tab{"Tab", WXK_TAB, wxMOD_NONE};
  const Key backTab{"Shift+Tab", WXK_TAB, wxMOD_SHIFT};
  // Yes is the first row and starts highlighted. Down moves to No and Up back to Yes, while Tab,
  // wherever it comes, leaves the highlight where it was.
  const Case cases[] = {
      {"Return on Yes", {}, true},
      {"Tab, Return: still Yes", {tab}, true},
      {"Down, Return: No", {down}, false},
      {"Down, Tab, Return: No", {down, tab}, false},
      {"Down, Shift+Tab, Return: No", {down, backTab}, false},
      {"Tab, Down, Return: No", {tab, down}, false},
      {"Down, Tab, Up, Return: Yes", {down, tab, up}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    WhenModal([&](wxDialog& shown) {
      for (const Key& key : c.keys) {
        PressKey(key.code, key.modifiers);
        // A failed assertion returns from the hook only, so Return is not pressed; the question
        // has then already been answered by that key.
        ASSERT_TRUE(shown.IsModal()) << key.name << " answered the question";
      }
      PressKey(WXK_RETURN);
    });
    EXPECT_EQ(c.yes, ConfirmShutdown(pages_.Page(0, 0)));
  }
  {
    SCOPED_TRACE("a long report: Tab takes the text, whose Down scrolls; Return answers the row");
    wxString report;
    // Sixty lines make the text long enough to scroll; %02d gives CH01 to CH60.
    for (int line = 1; line <= 60; ++line) report += wxString::Format("CAL: CH%02d OK.\n", line);
    ZulTextMessageDialog dialog(pages_.Page(0, 0), report, "Report", wxYES_NO | wxICON_QUESTION);
    bool textTookTheKeys = false;
    // Down moves the highlight to No, and Tab then hands the focus to the text. The two Downs
    // scroll the text, not the list, so Return still answers No.
    WhenModal([&](wxDialog& shown) {
      PressKey(WXK_DOWN);
      PressKey(WXK_TAB);
      wxWindow* focus = wxWindow::FindFocus();
      // Read right after Tab: the cast gives a non-null pointer only when a text control holds the
      // focus.
      textTookTheKeys = dynamic_cast<wxTextCtrl*>(focus) != nullptr;
      PressKey(WXK_DOWN);
      PressKey(WXK_DOWN);
      ASSERT_TRUE(shown.IsModal());
      PressKey(WXK_RETURN);
    });
    EXPECT_EQ(wxID_NO, dialog.ShowModal());
    EXPECT_TRUE(textTookTheKeys);
  }
  // Each key except F10 must leave the question open. Escape then answers it, so ConfirmShutdown
  // returns false.
  for (const Key& key : kKeys) {
    if (key.code == WXK_F10) continue;
    SCOPED_TRACE(key.name);
    bool open = false;
    WhenModal([&](wxDialog& shown) {
      PressKey(key.code, key.modifiers);
      open = shown.IsModal();
      if (open) PressKey(WXK_ESCAPE);
    });
    EXPECT_FALSE(ConfirmShutdown(pages_.Page(0, 0)));
    // A false value here means the key itself ended the question before Escape was sent.
    EXPECT_TRUE(open) << "the key answered the question";
  }
}

}  // namespace
