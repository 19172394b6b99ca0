// The lists of stored records on the projects list over a fake session: the special row first
// in every order, the selection a refill keeps (exact name only), comparisons outside the
// list's copy, the row a deletion selects, and a refill while the name editor waits.
#include "gui/pages/record_list.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "gui/fake_session.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/projects_page.h"

namespace {

// The special row's text as the list shows it. Every order these tests expect starts with this
// row, whatever column sorts the list.
const char* const kSpecialRow = "< Create New Project >";

using ListedProject = InstrumentSession::ListedProject;

// Builds a listed project with directory "/projects/<name>/" and a known modification time
// hoursAgo hours before now. The date order therefore follows hoursAgo: in the fixture "c" (1
// hour) is newest and "b" (48 hours) is oldest.
ListedProject Listed(const char* name, int hoursAgo, bool active = false) {
  ListedProject project;
  project.name = name;
  project.directory = wxString("/projects/") + name + "/";
  project.active = active;
  project.modifiedKnown = true;
  project.modified = wxDateTime::Now() - wxTimeSpan::Hours(hoursAgo);
  return project;
}

class RecordListTest : public ::testing::Test {
 protected:
  RecordListTest() {
    // Four projects in no particular order. "b" and "Bb" differ from "A" only by case, which tests
    // the case-ignoring name sort; "c" is the active project.
    session_.projects = {Listed("b", 48), Listed("A", 3), Listed("c", 1, true), Listed("Bb", 2)};
    // The list is created as a child of the frame's panel. The sizer is set and the frame shown
    // before the first Fill, so the list is laid out when it fills.
    list_ = new ProjList(frame_.panel());
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(list_, 1, wxEXPAND);
    frame_.panel()->SetSizer(box);
    frame_.ShowAndSettle();
    // Tests change session_.projects and call Fill again to see the change on the list.
    list_->Fill();
  }

  // Column 0 text of every row from top to bottom, including the special row.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (long i = 0; i < list_->GetItemCount(); ++i)
      names.push_back(list_->GetItemText(i, 0).utf8_string());
    return names;
  }
  // Text of the first selected row. GetFirstSelected gives -1 when nothing is selected, and then
  // this returns an empty string.
  std::string Selected() const {
    const long row = list_->GetFirstSelected();
    return row >= 0 ? list_->GetItemText(row, 0).utf8_string() : std::string();
  }
  // Selects every row whose text matches exactly. The ASSERT only leaves this helper on failure;
  // the calling test goes on.
  void SelectName(const std::string& name) {
    for (long i = 0; i < list_->GetItemCount(); ++i)
      if (list_->GetItemText(i, 0).utf8_string() == name) list_->Select(i);
    ASSERT_EQ(name, Selected());
  }
  // Sends a column-click event straight to the list's handler, as a header click would. A repeat
  // click on the same column reverses that column's order, as the first test's steps show.
  void ClickColumn(int column) {
    wxListEvent click(wxEVT_LIST_COL_CLICK, list_->GetId());
    click.m_col = column;
    click.SetEventObject(list_);
    list_->GetEventHandler()->ProcessEvent(click);
  }

  // Members are built in this order and destroyed in reverse, so the frame, with the list in it,
  // is destroyed before art_ and session_.
  FakeSession session_;
  ArtScope art_;
  TestFrame frame_;
  ProjList* list_;
};

TEST_F(RecordListTest, TheSpecialRowIsFirstInEveryOrder) {
  struct Step {
    const char* legend;
    int click;  // the column clicked before
    std::vector<std::string> names;
  };
  // The steps run in order on one list, each click acting on the order left by the one before.
  // Clicking column 0 again turns ascending names into descending ones. The first click on column
  // 1 sorts by date newest first, for ages c 1, Bb 2, A 3 and b 48 hours; a second click on column
  // 1 reverses that.
  const Step steps[] = {
      {"name, ascending (case ignored)", -1, {kSpecialRow, "A", "b", "Bb", "c"}},
      {"name, descending", 0, {kSpecialRow, "c", "Bb", "b", "A"}},
      {"date, descending", 1, {kSpecialRow, "c", "Bb", "A", "b"}},
      {"date, ascending", 1, {kSpecialRow, "b", "A", "Bb", "c"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    if (step.click >= 0) ClickColumn(step.click);
    EXPECT_EQ(step.names, Names());
  }
  {
    SCOPED_TRACE("the active project's row: bold italic with the active image");
    wxListItem item;
    // After the last step (date, ascending) the rows are special, b, A, Bb, c, so row 4 is "c".
    item.SetId(4);  // "c", the newest
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(list_->GetItem(item));
    EXPECT_EQ(1, item.GetImage());
    EXPECT_EQ(wxFONTSTYLE_ITALIC, list_->GetItemFont(4).GetStyle());
  }
  {
    SCOPED_TRACE("data outside the copy compares equal; the special row before any");
    // 4 lies past the four copies (0 to 3) and -5 lies before them; either one outside the copy
    // makes the pair compare as 0.
    EXPECT_EQ(0, list_->CompareSpecial(0, 4));
    EXPECT_EQ(0, list_->CompareSpecial(-5, 0));
    // kSpecialItemData sorts before project 3 on either side, so the sign flips when the arguments
    // swap.
    EXPECT_LT(list_->CompareSpecial(ZulListView::kSpecialItemData, 3), 0);
    EXPECT_GT(list_->CompareSpecial(3, ZulListView::kSpecialItemData), 0);
  }
  {
    SCOPED_TRACE("an unknown time leaves the pair's order open");
    // Project 0 is "b". The refill takes a new copy with its time unknown, and comparing item data
    // 0 and 1 then gives 0.
    session_.projects[0].modifiedKnown = false;
    list_->Fill();
    EXPECT_EQ(0, list_->CompareSpecial(0, 1));
    EXPECT_EQ(kSpecialRow, Names()[0]);
  }
}

TEST_F(RecordListTest, ARefillKeepsTheSelectionOnTheExactNameOnly) {
  SelectName("b");
  // Inserting "a0" at the front moves "b" from index 0 to index 1, so the refill has to find the
  // selection by its name, not its position.
  session_.projects.insert(session_.projects.begin(), Listed("a0", 5));
  list_->Fill();
  EXPECT_EQ("b", Selected());
  ASSERT_NE(nullptr, list_->GetSelectedProject());
  EXPECT_EQ("/projects/b/", list_->GetSelectedProject()->directory.utf8_string());

  // After the insertion, index 1 is "b". The new name differs from it, so nothing matches and the
  // selection falls back to the special row.
  session_.projects[1].name = "B2";  // was "b"
  list_->Fill();
  EXPECT_EQ(kSpecialRow, Selected()) << "a name that differs is another project's";
  EXPECT_EQ(ZulListView::kSpecialItemData, list_->GetRememberedItemData());
  EXPECT_EQ(nullptr, list_->GetSelectedProject());
}

TEST_F(RecordListTest, ADeletionSelectsTheRowAtTheSameIndexOrTheLast) {
  struct Case {
    const char* name;
    const char* then;
  };
  // Rows: special, A, b, Bb, c (active, never deleted).
  const Case cases[] = {{"A", "b"}, {"Bb", "c"}};
  // The cases run in order on one list. Deleting "A" at row 1 leaves "b" at row 1. Deleting "Bb"
  // from special, b, Bb, c (row 2) leaves "c" at row 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectName(c.name);
    // The confirmation dialog is modal, so its answer, F10 sent to it, must be set up before
    // OnDelete opens it.
    WhenModal([](wxDialog& question) { SendKeyToDialog(question, WXK_F10); });
    wxListEvent event;
    list_->OnDelete(event);
    // The fake session records the directory of each deleted project in order; back() is this
    // case's.
    EXPECT_EQ(wxString("/projects/") + c.name + "/", session_.deletedProjects.back());
    EXPECT_EQ(c.then, Selected());
    ASSERT_NE(nullptr, list_->GetSelectedProject());
    EXPECT_EQ(c.then, list_->GetSelectedProject()->name.utf8_string());
  }
  EXPECT_EQ((std::vector<std::string>{kSpecialRow, "b", "c"}), Names());
  {
    SCOPED_TRACE("the active project is not offered for deletion");
    SelectName("c");
    // NoModalGuard is in scope while OnDelete runs, so no question dialog may appear for the
    // active project. The deletion count stays at the two from the loop.
    NoModalGuard none;
    wxListEvent event;
    list_->OnDelete(event);
    EXPECT_EQ(2u, session_.deletedProjects.size());
  }
  {
    SCOPED_TRACE("the last row deleted: the new last row is selected");
    // This test starts from the name order. "d" sorts last: special, b, c, d. Deleting row 3
    // leaves no row at that index, so the new last row "c" is selected.
    session_.projects.push_back(Listed("d", 0));
    list_->Fill();
    SelectName("d");
    WhenModal([](wxDialog& question) { SendKeyToDialog(question, WXK_F10); });
    wxListEvent event;
    list_->OnDelete(event);
    EXPECT_EQ((std::vector<std::string>{kSpecialRow, "b", "c"}), Names());
    EXPECT_EQ("c", Selected());
  }
}

// A refill while the editor waits (a project announced meanwhile) replaces the listed copies:
// the answer still renames the project that was selected when the editor opened.
TEST_F(RecordListTest, ARefillWhileTheNameEditorWaitsLeavesTheRenameToItsProject) {
  SelectName("b");
  // While the modal editor waits, the callback inserts a project and refills, which replaces the
  // copies and moves "b" to index 1. The rename recorded afterwards must still name "b"'s
  // directory.
  WhenModal([this](wxDialog& editor) {
    session_.projects.insert(session_.projects.begin(), Listed("a0", 5));
    list_->Fill();
    EnterNameAndOk(editor, "renamed");
  });
  // The fake session records each rename as its directory and the new name.
  list_->RenameProject();
  ASSERT_EQ(1u, session_.renamedProjects.size());
  EXPECT_EQ("/projects/b/", session_.renamedProjects[0].first.utf8_string());
  EXPECT_EQ("renamed", session_.renamedProjects[0].second.utf8_string());
}

}  // namespace
