// Every page of the main frame's four categories in the languages whose texts run longest or
// need another script, on the instrument's 640 x 480 screen, before and after a survey: no
// text is wider than the box it is drawn in or reaches past its row (unless the box ends it in
// an ellipsis), and no text shows the missing-translation marker while that is switched on.
// Screenshots of each page are left for people to look at.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/translation.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"

namespace {

// The language codes: the longest texts (German), another script (Russian) and a script
// written from right to left (Arabic).
const char* const kLanguageCodes[] = {"ger", "rus", "ara"};

// The widest line of the text in the window's font.
int WidestLine(const wxWindow* window, const wxString& text) {
  int widest = 0;
  for (const wxString& line : wxSplit(text, '\n', 0)) {
    widest = std::max(widest, window->GetTextExtent(line).GetWidth());
  }
  return widest;
}

// Collects what is wrong with the texts of a shown page: each finding names the window's
// place ("where") and the text.
class TextChecker {
 public:
  explicit TextChecker(std::string where) : where_(std::move(where)) {}

  void CheckTree(wxWindow* window) {
    if (!window->IsShownOnScreen()) return;
    if (auto* list = dynamic_cast<wxListCtrl*>(window)) CheckList(list);
    if (auto* grid = dynamic_cast<wxGrid*>(window)) CheckGrid(grid);
    if (auto* choice = dynamic_cast<ChoiceSetting*>(window)) CheckChoice(choice);
    if (auto* text = dynamic_cast<wxStaticText*>(window)) CheckStaticText(text);
    for (wxWindow* child : window->GetChildren()) {
      if (!child->IsTopLevel()) CheckTree(child);
    }
  }

  void CheckMarker(const wxString& text, const char* kind) {
    if (text.Contains(kMissingTextMarker)) Report(kind, text, "shows the missing-text marker");
  }

  const std::vector<std::string>& Findings() const { return findings_; }

 private:
  void Report(const char* kind, const wxString& text, const std::string& what) {
    findings_.push_back(where_ + ": " + kind + " \"" + text.utf8_string() + "\" " + what);
  }

  static bool Ellipsizes(const wxWindow* window) {
    return window->HasFlag(wxST_ELLIPSIZE_START) || window->HasFlag(wxST_ELLIPSIZE_MIDDLE) ||
           window->HasFlag(wxST_ELLIPSIZE_END);
  }

  void CheckStaticText(wxStaticText* text) {
    const wxString label = text->GetLabelText();
    CheckMarker(label, "text");
    if (label.empty()) return;
    if (!Ellipsizes(text)) {
      const int widest = WidestLine(text, label);
      if (widest > text->GetClientSize().x) {
        Report("text", label,
               "is " + std::to_string(widest) + " px wide in a box of " +
                   std::to_string(text->GetClientSize().x));
      }
    }
    CheckInsideAncestors(text, "text", label);
  }

  // Every item can be shown in the row's value box (its last text, after the label), not only
  // the chosen one.
  void CheckChoice(ChoiceSetting* choice) {
    wxStaticText* box = nullptr;
    for (wxWindow* child : choice->GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticText*>(child)) box = text;
    }
    for (unsigned i = 0; i < choice->GetCount(); ++i) {
      const wxString item = choice->GetString(i);
      CheckMarker(item, "choice item");
      if (box != nullptr && !Ellipsizes(box) && WidestLine(box, item) > box->GetClientSize().x) {
        Report("choice item", item,
               "is " + std::to_string(WidestLine(box, item)) + " px wide in a value box of " +
                   std::to_string(box->GetClientSize().x));
      }
    }
  }

  // The list draws its headings and cells itself and ends a text too long for its column in an
  // ellipsis, so only the marker is looked for.
  void CheckList(wxListCtrl* list) {
    for (int column = 0; column < list->GetColumnCount(); ++column) {
      wxListItem heading;
      heading.SetMask(wxLIST_MASK_TEXT);
      if (list->GetColumn(column, heading)) CheckMarker(heading.GetText(), "list heading");
      for (long row = 0; row < list->GetItemCount(); ++row) {
        CheckMarker(list->GetItemText(row, column), "list cell");
      }
    }
  }

  void CheckGrid(wxGrid* grid) {
    for (int column = 0; column < grid->GetNumberCols(); ++column) {
      CheckMarker(grid->GetColLabelValue(column), "grid heading");
      for (int row = 0; row < grid->GetNumberRows(); ++row) {
        CheckMarker(grid->GetCellValue(row, column), "grid cell");
      }
    }
  }

  // Horizontally the window stays inside the client area of each window it sits in, up to the
  // top-level window: what reaches past one of them is cut off on the screen.
  void CheckInsideAncestors(wxWindow* window, const char* kind, const wxString& text) {
    const wxRect own = window->GetScreenRect();
    for (wxWindow* outer = window->GetParent(); outer != nullptr; outer = outer->GetParent()) {
      const int left = outer->ClientToScreen(wxPoint(0, 0)).x;
      const int right = left + outer->GetClientSize().x;
      if (own.GetLeft() < left || own.GetRight() >= right) {
        Report(kind, text,
               "reaches from x " + std::to_string(own.GetLeft()) + " to " +
                   std::to_string(own.GetRight()) + " beyond its " +
                   wxString(outer->GetClassInfo()->GetClassName()).utf8_string() + " (" +
                   std::to_string(left) + " to " + std::to_string(right - 1) + ")");
        return;
      }
      if (outer->IsTopLevel()) return;
    }
  }

  std::string where_;
  std::vector<std::string> findings_;
};

// The operator's way through a survey in one language: the program on the simulated
// instrument with its frame built in that language, every page with a project but no task,
// then a task measured from the progress page (F10 and the warning) to its end, and every page
// again with the survey's data, log and status.
class TranslatedPagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetLanguage(LanguageCodeFromString("eng"));
    SetShowMissingTranslations(true);
  }

  // Shows every page of the frame, collecting what is wrong with its texts; screenshots named
  // "language_<code>_<state><page id>".
  void VisitPages(SimProgram& program, const std::string& code, const std::string& state) {
    for (const MainFramePageSlot& slot : MainFramePageSlots()) {
      program.ShowPage(slot.windowId);
      const std::string where = code + "_" + state + std::to_string(slot.windowId);
      Check(program.Frame(), where);
      SaveScreenshot(program.Frame(), "language_" + where);
    }
  }

  void Check(wxWindow* window, const std::string& where) {
    TextChecker checker(where);
    checker.CheckTree(window);
    if (auto* frame = dynamic_cast<wxFrame*>(window)) {
      checker.CheckMarker(frame->GetStatusBar()->GetStatusText(0), "status text");
    }
    for (const std::string& finding : checker.Findings()) findings_.push_back(finding);
  }

  std::vector<std::string> findings_;
};

TEST_F(TranslatedPagesTest, EveryPageOfASurveyFitsTheScreenWithoutMissingTexts) {
  for (const std::string code : kLanguageCodes) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(SetLanguage(LanguageCodeFromString(code)));
    SetShowMissingTranslations(true);
    InstrumentRoot root;
    SimProgram program(root);
    program.OpenProject();
    VisitPages(program, code, "notask_");

    program.CreateTask("Line", "short_spread.xml", "short_wenner.xml");
    program.ShowPage(kProgressPageId);
    AnswerModal([&](wxDialog& warning) {
      Check(&warning, code + "_warning");
      SaveScreenshot(&warning, "language_" + code + "_warning");
      SendKeyToDialog(warning, WXK_F10);
    });
    PressKey(WXK_F10);
    // The run logs its start with the count of data points and its end by text id once every
    // data point is measured, each row with the English beside the language's own wording.
    StoreRows rows(program);
    const std::string done = "FROM Log WHERE EventClassId='126'";
    ASSERT_TRUE(PumpUntil([&] { return rows.Count("SELECT COUNT(*) " + done) > 0; }, 120000));
    ASSERT_TRUE(program.WaitMeasuringEnded());
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"Measuring Started. (5 data points requested.)",
                   TranslateFormatInt(148, "num_datapoints", 5).utf8_string()},
                  {"Measuring done", wxString(Translate(126)).utf8_string()}}),
              rows.Rows("SELECT WhatEnglish, What FROM Log WHERE WhatEnglish LIKE 'Measuring %'"
                        " ORDER BY ID"));
    PumpEvents(100);
    VisitPages(program, code, "");
  }
  for (const std::string& finding : findings_) ADD_FAILURE() << finding;
}

}  // namespace
