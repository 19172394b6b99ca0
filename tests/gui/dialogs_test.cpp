// Message and question dialogs driven through their modal loops: rows, sign and the answers
// to Escape, F10 and Return by style; the least message height; the helper texts; the notice
// that refuses work while measuring; the current progress dialog. Screenshots of a question,
// an error and a long-text message.
#include "gui/framework/dialogs.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

#include "gui/fake_session.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"

namespace {

constexpr const char* kQuestionSign = "zulART_MISC_DIALOG_SIGN_QUESTION";
constexpr const char* kYellowSign = "zulART_MISC_DIALOG_SIGN_WARNING_YELLOW";
constexpr const char* kWhiteSign = "zulART_MISC_DIALOG_SIGN_WARNING_WHITE";

// The bitmap of the dialog's sign; the null bitmap when it shows none.
wxBitmap SignOf(wxWindow* dialog) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child)) return bitmap->GetBitmap();
  }
  return wxNullBitmap;
}

// The message as the dialog was given it (it shows it wrapped to its width).
wxString MessageOf(wxWindow* dialog) {
  auto* message = dynamic_cast<ZulDialog*>(dialog);
  return message != nullptr ? message->GetMessage() : wxString();
}

class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() { frame_.ShowAndSettle(); }

  ArtScope art_;
  TestFrame frame_;
};

TEST_F(DialogsTest, StyleGivesRowsSignAndKeyAnswers) {
  struct Case {
    const char* legend;
    int style;
    std::vector<int> rows;
    const char* sign;  // null: no sign
    int escape;
    int f10;
  };
  const Case cases[] = {
      {"question", 0x40A, {wxID_YES, wxID_NO}, kQuestionSign, wxID_NO, wxID_YES},
      {"error", 0x204, {wxID_OK}, kYellowSign, wxID_CANCEL, wxID_OK},
      {"warning", 0x104, {wxID_OK}, kWhiteSign, wxID_CANCEL, wxID_OK},
      {"yes, no and cancel",
       wxYES_NO | wxCANCEL,
       {wxID_YES, wxID_NO, wxID_CANCEL},
       nullptr,
       wxID_CANCEL,
       wxID_YES},
      {"OK and cancel", wxOK | wxCANCEL, {wxID_OK, wxID_CANCEL}, nullptr, wxID_CANCEL, wxID_OK},
      {"no button bit: one OK row", 0x200, {wxID_OK}, kYellowSign, wxID_CANCEL, wxID_OK},
      {"exclamation wins over question",
       wxOK | wxICON_EXCLAMATION | wxICON_QUESTION,
       {wxID_OK},
       kWhiteSign,
       wxID_CANCEL,
       wxID_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    for (int key : {WXK_ESCAPE, WXK_F10}) {
      ZulDialog dialog(frame_.frame(), "One line", "Caption", c.style);
      WhenModal([&](wxDialog& shown) {
        EXPECT_EQ(c.rows, RowIdsOf(&shown));
        const wxBitmap expected =
            c.sign != nullptr ? wxArtProvider::GetBitmap(c.sign, wxART_OTHER) : wxNullBitmap;
        EXPECT_TRUE(SameBitmap(expected, SignOf(&shown)));
        // The first row has the focus.
        const SettingsList* list = RowsOf(&shown).front()->GetOwningList();
        EXPECT_TRUE(PumpUntil([list] { return list->GetSelectedIndex() == 0; }));
        SendKeyToDialog(shown, key);
      });
      EXPECT_EQ(key == WXK_ESCAPE ? c.escape : c.f10, dialog.ShowModal());
    }
  }
}

TEST_F(DialogsTest, ReturnOnARowAnswersItsId) {
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ZulDialog dialog(frame_.frame(), "Question?", "Caption", wxYES_NO | wxCANCEL);
    WhenModal([row](wxDialog& shown) {
      SettingsBase* target = RowsOf(&shown)[row];
      ASSERT_TRUE(FocusAndWait(target));
      SendKeyDown(target, WXK_RETURN);
    });
    const int expected[] = {wxID_YES, wxID_NO, wxID_CANCEL};
    EXPECT_EQ(expected[row], dialog.ShowModal());
  }
}

// Without a window manager nothing activates a window that opens: the dialog takes the
// keyboard itself (so its first row's focus arrives) and gives it back when it closes.
TEST_F(DialogsTest, DialogTakesTheKeyboardWhenShownAndGivesItBackWhenClosed) {
  ASSERT_TRUE(PumpUntil([this] { return IsActiveWindow(frame_.frame()); }));
  ZulDialog dialog(frame_.frame(), "Question?", "Caption", wxYES_NO);
  bool active = false;
  bool firstRowFocused = false;
  WhenModal([&](wxDialog& shown) {
    active = IsActiveWindow(&shown);
    SettingsBase* first = RowsOf(&shown).front();
    int focusEvents = 0;
    first->Bind(wxEVT_SET_FOCUS, [&focusEvents](wxFocusEvent& event) {
      ++focusEvents;
      event.Skip();
    });
    // Moved away and back, so that a focus event shows the row really has the keyboard.
    RowsOf(&shown)[1]->SetFocus();
    first->SetFocus();
    firstRowFocused = PumpUntil([&focusEvents] { return focusEvents > 0; });
    SendKeyToDialog(shown, WXK_ESCAPE);
  });
  EXPECT_EQ(wxID_NO, dialog.ShowModal());
  EXPECT_TRUE(active);
  EXPECT_TRUE(firstRowFocused);
  EXPECT_TRUE(PumpUntil([this] { return IsActiveWindow(frame_.frame()); }));
}

// A question of the frame itself (F12's) puts the focus on its first row while it is made,
// before it is shown: however it is left, the keyboard goes back to the list that had it, not
// to the frame, where no key arrives once the list has lost its focus.
TEST_F(DialogsTest, QuestionOfTheFrameGivesTheKeyboardBackToTheListThatHadIt) {
  auto* list = new wxListView(frame_.panel(), wxID_ANY, wxPoint(10, 10), wxSize(200, 100));
  list->AppendColumn("Rows");
  list->InsertItem(0, "first");
  ASSERT_TRUE(FocusAndWait(list));
  ASSERT_TRUE(PumpUntil([this] { return IsActiveWindow(frame_.frame()); }));
  for (const int key : {WXK_ESCAPE, WXK_RETURN}) {
    SCOPED_TRACE(key == WXK_ESCAPE ? "Escape" : "Return");
    ZulDialog question(frame_.frame(), "Power off?", "Caption", wxYES_NO | wxICON_QUESTION);
    WhenModal([key](wxDialog& shown) { SendKeyToDialog(shown, key); });
    question.ShowModal();
    EXPECT_EQ(list, wxWindow::FindFocus());
    ASSERT_TRUE(FocusAndWait(list));
  }
}

TEST_F(DialogsTest, OneLineMessageIsAtLeast48PixelsHigh) {
  ZulDialog dialog(frame_.frame(), "x", "Caption", wxOK);
  dialog.Layout();
  EXPECT_GE(dialog.FindWindow(1)->GetSize().GetHeight(), 48);
}

TEST_F(DialogsTest, Screenshots) {
  {
    ZulDialog dialog(frame_.frame(), "Do you want to start the measuring process?",
                     "Confirm Start Measuring", 0x40A, wxDefaultPosition, wxSize(300, -1));
    WhenModal([](wxDialog& shown) {
      SaveScreenshot(&shown, "dialog_question");
      shown.EndModal(wxID_NO);
    });
    dialog.ShowModal();
  }
  {
    ZulDialog dialog(frame_.frame(), "Delete P1 failed!", "Delete project error", 0x204,
                     wxDefaultPosition, wxSize(300, -1));
    WhenModal([](wxDialog& shown) {
      SaveScreenshot(&shown, "dialog_error");
      shown.EndModal(wxID_OK);
    });
    dialog.ShowModal();
  }
  {
    wxString text;
    for (int line = 1; line <= 20; ++line) {
      text += wxString::Format("Line %d of a long report that needs its own scroll bars\n", line);
    }
    ZulTextMessageDialog dialog(frame_.frame(), text, "Report", wxOK | wxCANCEL | wxICON_WARNING);
    WhenModal([](wxDialog& shown) {
      EXPECT_EQ((std::vector<int>{wxID_OK, wxID_CANCEL}), RowIdsOf(&shown));
      SaveScreenshot(&shown, "dialog_text_message");
      SendKeyToDialog(shown, WXK_ESCAPE);
    });
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
  }
}

TEST_F(DialogsTest, TextMessageDialogAnswersLikeTheMessageDialog) {
  ZulTextMessageDialog dialog(frame_.frame(), "Long text", "Caption", wxYES_NO);
  WhenModal([](wxDialog& shown) {
    EXPECT_EQ((std::vector<int>{wxID_YES, wxID_NO}), RowIdsOf(&shown));
    SendKeyToDialog(shown, WXK_ESCAPE);
  });
  EXPECT_EQ(wxID_NO, dialog.ShowModal());
}

TEST_F(DialogsTest, ConfirmProjectDeleteNamesTheProject) {
  for (int key : {WXK_F10, WXK_ESCAPE}) {
    WhenModal([key](wxDialog& shown) {
      EXPECT_EQ("Do you really want to delete the P1  project?", MessageOf(&shown));
      EXPECT_EQ("Confirm Delete Project", shown.GetTitle());
      EXPECT_EQ((std::vector<int>{wxID_YES, wxID_NO}), RowIdsOf(&shown));
      SendKeyToDialog(shown, key);
    });
    EXPECT_EQ(key == WXK_F10, ConfirmProjectDelete(frame_.frame(), "P1"));
  }
}

TEST_F(DialogsTest, RefuseIfMeasuringWarnsOnlyWhileMeasuring) {
  FakeSession control;
  {
    NoModalGuard guard;
    EXPECT_FALSE(RefuseIfMeasuring(frame_.frame()));
  }
  control.measuring = true;
  WhenModal([](wxDialog& shown) {
    EXPECT_EQ("Measurement is running", shown.GetTitle());
    EXPECT_TRUE(MessageOf(&shown).StartsWith("The requested operation can not be performed"));
    EXPECT_EQ((std::vector<int>{wxID_OK}), RowIdsOf(&shown));
    SendKeyToDialog(shown, WXK_F10);
  });
  EXPECT_TRUE(RefuseIfMeasuring(frame_.frame()));
  EXPECT_EQ(0, control.stops);
}

TEST_F(DialogsTest, WithoutAnInstalledControlNothingMeasures) {
  NoModalGuard guard;
  EXPECT_FALSE(RefuseIfMeasuring(frame_.frame()));
}

TEST_F(DialogsTest, DestroyedRegisteredProgressDialogClearsTheCurrentOne) {
  EXPECT_EQ(nullptr, GetCurrentProgressDialog());
  auto* first = new ZulProgressDialog("Loading", "Task", 100, frame_.frame(), wxPD_AUTO_HIDE);
  EXPECT_EQ(nullptr, GetCurrentProgressDialog()) << "not registered yet";
  EXPECT_EQ(first, first->Register());
  EXPECT_EQ(first, GetCurrentProgressDialog());

  auto* second = new ZulProgressDialog("Loading", "Points", 100, frame_.frame(), wxPD_AUTO_HIDE);
  second->Register();
  EXPECT_EQ(second, GetCurrentProgressDialog());
  delete first;
  EXPECT_EQ(nullptr, GetCurrentProgressDialog()) << "cleared whichever dialog it named";

  auto* unregistered = new ZulProgressDialog("Other", "", 100, frame_.frame(), wxPD_AUTO_HIDE);
  second->Register();
  delete unregistered;
  EXPECT_EQ(second, GetCurrentProgressDialog()) << "an unregistered dialog leaves it";
  delete second;
  EXPECT_EQ(nullptr, GetCurrentProgressDialog());
}

// Made, the toolkit's progress dialog disables the windows below it, which loses their focus;
// whether it goes or hides itself at its end, app-modal or over its parent alone, the
// keyboard comes back to the window that had it.
TEST_F(DialogsTest, ProgressDialogGivesTheKeyboardBackWhenItGoesOrHides) {
  auto* target = new wxWindow(frame_.frame(), wxID_ANY, wxPoint(10, 10), wxSize(50, 50));
  int keys = 0;
  target->Bind(wxEVT_KEY_DOWN, [&keys](wxKeyEvent&) { ++keys; });
  ASSERT_TRUE(FocusAndWait(target));
  ASSERT_TRUE(PumpUntil([this] { return IsActiveWindow(frame_.frame()); }));
  struct Case {
    const char* legend;
    int style;
    bool runToEnd;
  };
  const Case cases[] = {
      {"app-modal, destroyed while pulsing", wxPD_APP_MODAL | wxPD_AUTO_HIDE, false},
      {"over its parent, destroyed while pulsing", wxPD_AUTO_HIDE, false},
      {"app-modal, hidden at its end", wxPD_APP_MODAL | wxPD_AUTO_HIDE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    {
      ZulProgressDialog dialog("Stop measure", "Wait for measuring to stop", 2, frame_.frame(),
                               c.style);
      dialog.Pulse(wxEmptyString);
      PumpEvents(50);
      if (c.runToEnd) {
        dialog.Update(2);
        EXPECT_FALSE(dialog.IsShown());
        EXPECT_EQ(target, wxWindow::FindFocus());
      }
    }
    EXPECT_EQ(target, wxWindow::FindFocus());
    keys = 0;
    ASSERT_TRUE(PressXKey("Down"));
    EXPECT_TRUE(PumpUntil([&keys] { return keys > 0; }, 1000));
    EXPECT_TRUE(IsActiveWindow(frame_.frame()));
    // The next case starts with the keyboard where it belongs.
    frame_.frame()->Raise();
    ASSERT_TRUE(FocusAndWait(target));
  }
}

// A dialog that closes and a progress dialog made at once after it, before the toolkit has
// given the window below its focus again (storing what the dialog asked for): a list below,
// which the caller focuses again, still gets the keys.
TEST_F(DialogsTest, ProgressDialogRightAfterADialogGivesTheListBelowTheKeyboard) {
  auto* list = new wxListView(frame_.panel(), wxID_ANY, wxPoint(10, 10), wxSize(200, 100));
  list->AppendColumn("Rows");
  list->InsertItem(0, "first");
  int keys = 0;
  list->Bind(wxEVT_LIST_KEY_DOWN, [&keys](wxListEvent&) { ++keys; });
  ASSERT_TRUE(FocusAndWait(list));
  ASSERT_TRUE(PumpUntil([this] { return IsActiveWindow(frame_.frame()); }));
  for (const char* way : {"Return", "Escape"}) {
    SCOPED_TRACE(way);
    ZulDialog question(list, "Store it?", "Caption", wxOK | wxCANCEL);
    WhenModal([way](wxDialog&) { PressXKey(way); });
    question.ShowModal();
    {
      ZulProgressDialog progress("Syncronize task", "Update data points", 100, list);
      progress.Pulse(wxEmptyString);
    }
    list->SetFocus();
    keys = 0;
    ASSERT_TRUE(PressXKey("Down"));
    EXPECT_TRUE(PumpUntil([&keys] { return keys > 0; }, 1000));
    frame_.frame()->Raise();
    ASSERT_TRUE(FocusAndWait(list));
  }
}

// A dialog that closes while a progress dialog runs over another keypad dialog (which the
// progress dialog disabled): the progress dialog stays the top window with the keyboard, and
// once it goes the dialog below is on top again.
TEST_F(DialogsTest, ADialogClosingOverAProgressDialogLeavesItOnTop) {
  ZulDialog below(frame_.frame(), "Below", "Below", wxOK);
  below.Show();
  ASSERT_TRUE(PumpUntil([&below] { return IsActiveWindow(&below); }));
  {
    ZulProgressDialog progress("Stop measure", "Wait for measuring to stop", 100, &below,
                               wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    progress.Pulse(wxEmptyString);
    ASSERT_TRUE(PumpUntil([&progress] { return IsActiveWindow(&progress); }));
    ZulDialog question(frame_.frame(), "Go on?", "Question", wxYES_NO);
    question.Show();
    ASSERT_TRUE(PumpUntil([&question] { return IsActiveWindow(&question); }));
    question.Leave(wxID_NO);
    PumpEvents(50);
    EXPECT_EQ(&progress, TopmostWindow())
        << "top: " << (TopmostWindow() != nullptr ? TopmostWindow()->GetTitle() : "none");
    EXPECT_TRUE(PumpUntil([&progress] { return IsActiveWindow(&progress); }, 1000));
  }
  EXPECT_EQ(&below, TopmostWindow());
  EXPECT_TRUE(PumpUntil([&below] { return IsActiveWindow(&below); }, 1000));
  below.Leave(wxID_OK);
}

}  // namespace
