// Every dialog of the framework, opened with the longest texts it is given, fits the
// instrument's 640 x 480 screen: the message texts wrap to the dialog's width, and a dialog
// whose content is larger than the screen is cut to it (its text or rows then scroll). A
// screenshot of each, for people.
#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/display.h>

#include <functional>
#include <string>
#include <vector>

#include "core/translation.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/main_menu.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/virtual_keyboard.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/fake_session.h"

namespace {

// A directory path without a blank to break at, as the copy of a project names it.
const wxString kLongDirectory =
    "/media/hda1/projects/Survey_of_the_northern_slope_near_the_old_quarry_second_season_2024_"
    "copy";
// A long name with blanks, used where a helper builds its message around a project, task or
// template name, so the wrap has to break between its words.
const wxString kLongName = "Northern slope near the old quarry, second season, line 12 east";

// A measuring error as the sequencer words it, with a long first line.
const wxString kLongError =
    "No contact between electrode 1 and electrode 64 on the second cable of the spread, checked "
    "twice with the highest transmitter voltage\nTx channel A-B\nEstimated load: 12.5 kOhm\n"
    "Status code:\nTX status 0x0004\nRelay board 3 reports an open circuit on take-out 17\n"
    "Relay board 4 reports an open circuit on take-out 18\nLast good measure: 42";

wxString LongReport() {
  wxString text;
  for (int line = 1; line <= 40; ++line) {
    text += wxString::Format(
        "Line %d of a long report: electrode %d, contact resistance %d.5 kOhm, checked twice and "
        "found wanting\n",
        line, line, line * 3);
  }
  return text;
}

// Each test gets a fresh art scope, a page frame and a fake session. The constructor body runs
// only after all three members exist, so the frame is shown and settled before any dialog opens
// over it.
class DialogFitTest : public ::testing::Test {
 protected:
  DialogFitTest() { pages_.ShowAndSettle(); }

  ArtScope art_;
  PageFrame pages_;
  // The refuse_if_measuring case turns this session's measuring flag on around its call, so the
  // refusal notice is really shown.
  FakeSession control_;
};

TEST_F(DialogFitTest, EveryDialogWithItsLongestTextsFitsTheScreen) {
  wxWindow* parent = pages_.frame;
  // The main menu has to exist before the main_menu case reaches it through OpenMainMenu.
  CreateMainMenu(pages_.pageMgr);
  // The helper questions and notices keep their width and wrap their texts to it.
  constexpr int kHelperWidth = 300;
  // One dialog to open. Its open call blocks in the dialog's modal loop until the WhenModal hook
  // below ends it, and width is checked only when it is not -1.
  struct Case {
    const char* name;
    std::function<void()> open;  // returns once the dialog has closed
    int width = -1;              // the width it must have; -1: any that fits
  };
  // The helpers are held to kHelperWidth. The dialogs built directly here, the menus and the
  // keyboards may take any width that fits the screen.
  const std::vector<Case> cases = {
      {"shutdown", [&] { ConfirmShutdown(parent); }, kHelperWidth},
      {"stop_measuring", [&] { ConfirmStopMeasuring(parent); }, kHelperWidth},
      {"start_measuring", [&] { ConfirmStartMeasuring(parent); }, kHelperWidth},
      {"calibration_reset", [&] { ConfirmCalibrationReset(parent); }, kHelperWidth},
      {"calibration_save", [&] { ConfirmCalibrationSave(parent); }, kHelperWidth},
      {"copy_while_measuring", [&] { NotifyCopyWhileMeasuring(parent); }, kHelperWidth},
      {"refuse_if_measuring",
       [&] {
         // The flag is cleared again after the notice closes, so no later case runs with a session
         // that is measuring.
         control_.measuring = true;
         RefuseIfMeasuring(parent);
         control_.measuring = false;
       },
       kHelperWidth},
      {"template_delete_failed", [&] { NotifyTemplateDeleteFailed(parent, kLongName); },
       kHelperWidth},
      {"template_delete", [&] { ConfirmTemplateDelete(parent, kLongName); }, kHelperWidth},
      {"task_delete_failed", [&] { NotifyTaskDeleteFailed(parent, kLongName); }, kHelperWidth},
      {"task_delete", [&] { ConfirmTaskDelete(parent, kLongName); }, kHelperWidth},
      {"overwrite_directory", [&] { ConfirmOverwriteDirectory(parent, kLongDirectory); },
       kHelperWidth},
      {"project_delete_failed", [&] { NotifyProjectDeleteFailed(parent, kLongName); },
       kHelperWidth},
      {"project_delete", [&] { ConfirmProjectDelete(parent, kLongName); }, kHelperWidth},
      {"message_default_width",
       [&] {
         // The default-width message gets the forty-line report, so its height is tested against
         // the screen, not only its wrapping.
         ZulDialog dialog(parent, LongReport(), "Report", wxOK | wxCANCEL | wxICON_WARNING);
         dialog.ShowModal();
       }},
      {"text_message",
       [&] {
         ZulTextMessageDialog dialog(parent, LongReport(), "Report",
                                     wxYES_NO | wxCANCEL | wxICON_QUESTION);
         dialog.ShowModal();
       }},
      {"measure_error",
       [&] {
         // kLongError has one very long first line followed by several short ones, so both
         // wrapping to the width and height are exercised.
         MeasureErrorDialog dialog(parent, kLongError, "Measuring Error", 15, wxICON_ERROR);
         dialog.ShowModal();
       }},
      {"pause",
       [&] {
         PauseDialog dialog(parent, false);
         dialog.ShowModal();
       }},
      {"electric_warning",
       [&] {
         ElectricWarningDialog dialog(parent);
         dialog.ShowModal();
       }},
      {"option_menu",
       [&] {
         // Twenty long items, so the menu's width and its height are both checked against the
         // screen.
         OptMenu menu(parent, "Task List");
         for (int id = 1; id <= 20; ++id) {
           menu.AddItem(id, wxString::Format("Export the task as a Res2DInv file, %d", id));
         }
         menu.ShowMenu();
       }},
      {"name_editor",
       [&] {
         EditTextDialog editor(parent, "New project name");
         editor.SetText(kLongName);
         editor.ShowModal();
       }},
      {"main_menu",
       [&] {
         // OpenMainMenu takes a key event; a bare key-down event is enough to open it here.
         wxKeyEvent alt(wxEVT_KEY_DOWN);
         OpenMainMenu(alt);
       }},
      {"keyboard_numeric", [&] { VirtualKeyboard keyboard(parent, nullptr, true); }},
      {"keyboard_letters", [&] { VirtualKeyboard keyboard(parent, nullptr, false); }},
  };
  // The assertion stops the test unless display 0 is exactly 640 x 480 at the origin, because
  // every containment check below compares against this rectangle.
  const wxRect screen = wxDisplay(0u).GetGeometry();
  ASSERT_EQ(wxRect(0, 0, 640, 480), screen) << "the instrument's screen";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wxRect shownAt;
    wxSize neededSize;
    // The hook runs once the case's dialog is modal. It records where the dialog sits, saves its
    // screenshot and reads its best size. Ending the modal loop with Cancel is what lets open()
    // return.
    WhenModal([&](wxDialog& shown) {
      shownAt = shown.GetScreenRect();
      SaveScreenshot(&shown, std::string("fit_") + c.name);
      // The content's own least size: nothing of it is cut off.
      neededSize = shown.GetBestSize();
      shown.EndModal(wxID_CANCEL);
    });
    c.open();
    // An empty rectangle means the hook never ran, that is, the case opened no modal dialog.
    EXPECT_FALSE(shownAt.IsEmpty());
    EXPECT_TRUE(screen.Contains(shownAt)) << "at " << shownAt.x << "," << shownAt.y << " "
                                          << shownAt.width << " x " << shownAt.height;
    if (c.width != -1) EXPECT_EQ(c.width, shownAt.width);
    // The best size must fit too. A dialog clipped to the screen would still pass the containment
    // check even if its content needed more room.
    EXPECT_LE(neededSize.x, screen.width);
    EXPECT_LE(neededSize.y, screen.height);
  }
}

TEST_F(DialogFitTest, WrappedTextsKeepEveryCharacterAndNoLineIsWiderThanAsked) {
  // Removes blanks and newlines, so the comparison checks that wrapping drops or adds no other
  // character. For example, "Delete P1  project?" strips to "DeleteP1project?".
  const auto strip = [](wxString text) {
    text.Replace(" ", "");
    text.Replace("\n", "");
    return text;
  };
  struct Case {
    const char* legend;
    wxString text;
    int width;
  };
  // The width-1 case is narrower than any letter, so each letter has to go on a line of its own.
  const Case cases[] = {
      {"a short text stays as it is, two blanks and all", "Delete P1  project?", 400},
      {"breaks at blanks", kLongName, 150},
      {"its own line breaks stay, blank lines too", "First line\n\nThird line", 400},
      {"a word wider than the width is broken", kLongDirectory, 120},
      {"a width narrower than one letter still puts one letter a line", "abc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // WrapText measures with the frame's font, the same font GetTextExtent uses for the width
    // check below.
    const wxString wrapped = WrapText(pages_.frame, c.text, c.width);
    EXPECT_EQ(strip(c.text), strip(wrapped));
    // Wrapping may only add line breaks: "First line\n\nThird line" has two and must keep at least
    // two.
    EXPECT_GE(wrapped.Freq('\n'), c.text.Freq('\n'));
    // Splitting with escape character 0 breaks at every newline. Lines of one character are exempt
    // from the width check because a single letter can be wider than the width asked for.
    for (const wxString& line : wxSplit(wrapped, '\n', 0)) {
      if (line.length() > 1) EXPECT_LE(pages_.frame->GetTextExtent(line).GetWidth(), c.width);
    }
  }
  // Beyond the general checks, these three texts must come back exactly. The double blank and the
  // blank line are kept, and "abc" at width 1 becomes one letter a line.
  EXPECT_EQ("Delete P1  project?", WrapText(pages_.frame, "Delete P1  project?", 400));
  EXPECT_EQ("First line\n\nThird line", WrapText(pages_.frame, "First line\n\nThird line", 400));
  EXPECT_EQ("a\nb\nc", WrapText(pages_.frame, "abc", 1));
}

// Checked straight after construction, with no WhenModal hook. The screenshot and rectangle are
// taken from the dialog object itself, and kLongError's first line is what has to wrap.
TEST_F(DialogFitTest, ProgressDialogWithALongMessageFitsTheScreen) {
  ZulProgressDialog dialog("Stop measure", kLongError, 40, pages_.frame,
                           wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
  const wxRect at = dialog.GetScreenRect();
  SaveScreenshot(&dialog, "fit_progress");
  EXPECT_TRUE(wxRect(0, 0, 640, 480).Contains(at))
      << "at " << at.x << "," << at.y << " " << at.width << " x " << at.height;
}

}  // namespace
