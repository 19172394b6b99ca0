// The option menu and the name editor driven through their modal loops: a menu of disabled
// rows cancels without a command, the first F11 stays, a chosen row returns its id and
// reaches the owner once after the menu closed, an empty menu returns at once; the by-id
// helpers on known and unknown ids; the editor's OK and Cancel. Screenshots of both dialogs.
#include "gui/framework/opt_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"

namespace {

constexpr int kCopyId = 501;
constexpr int kRenameId = 502;
constexpr int kDeleteId = 503;

class OptMenuTest : public ::testing::Test {
 protected:
  OptMenuTest() {
    // The owner's menu handler records each command and whether the menu was still open.
    frame_.panel()->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
      commands_.push_back(event.GetId());
      menuOpenAtCommand_ = openMenu_ != nullptr && openMenu_->IsModal();
    });
    frame_.ShowAndSettle();
  }

  // A menu owned by the panel with three commands.
  void AddCommands(OptMenu& menu) {
    menu.AddItem(kCopyId, "Copy");
    menu.AddItem(kRenameId, "Rename");
    menu.AddItem(kDeleteId, "Delete");
  }

  int Show(OptMenu& menu) {
    openMenu_ = &menu;
    const int result = menu.ShowMenu();
    openMenu_ = nullptr;
    return result;
  }

  ArtScope art_;
  TestFrame frame_;
  std::vector<int> commands_;
  bool menuOpenAtCommand_ = false;
  OptMenu* openMenu_ = nullptr;
};

TEST_F(OptMenuTest, MenuOfDisabledRowsIsCancelledWithoutACommand) {
  for (int key : {WXK_ESCAPE, WXK_F10}) {
    SCOPED_TRACE(key);
    OptMenu menu(frame_.panel(), "Project Options");
    AddCommands(menu);
    for (int id : {kCopyId, kRenameId, kDeleteId}) EnableWindowById(&menu, id, false);
    WhenModal([key](wxDialog& shown) {
      for (SettingsBase* row : RowsOf(&shown)) {
        EXPECT_NE(kRowHighlightColour, row->GetBackgroundColour()) << "a disabled row";
      }
      SendKeyToDialog(shown, key);
    });
    EXPECT_EQ(wxID_CANCEL, Show(menu));
    PumpEvents(50);
    EXPECT_TRUE(commands_.empty());
  }
}

TEST_F(OptMenuTest, FirstF11StaysSecondCloses) {
  OptMenu menu(frame_.panel(), "Project Options");
  AddCommands(menu);
  WhenModal([](wxDialog& shown) {
    SendKeyToDialog(shown, WXK_F11);
    PumpEvents(50);
    EXPECT_TRUE(shown.IsModal());
    SendKeyToDialog(shown, WXK_F11);
  });
  EXPECT_EQ(wxID_CANCEL, Show(menu));
  PumpEvents(50);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(OptMenuTest, ChosenRowReturnsItsIdAndReachesTheOwnerOnceAfterClosing) {
  OptMenu menu(frame_.panel(), "Project Options");
  AddCommands(menu);
  EnableWindowById(&menu, kCopyId, false);
  WhenModal([](wxDialog& shown) {
    std::vector<SettingsBase*> rows = RowsOf(&shown);
    // The greyed-out first command leaves the highlight to the next one.
    EXPECT_TRUE(PumpUntil([&] { return rows[0]->GetOwningList()->GetSelectedIndex() == 1; }));
    SendKeyDown(rows[0]->GetOwningList(), WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == rows[2]; }));
    SaveScreenshot(&shown, "opt_menu");
    SendKeyDown(rows[2], WXK_RETURN);
  });
  EXPECT_EQ(kDeleteId, Show(menu));
  EXPECT_TRUE(PumpUntil([this] { return !commands_.empty(); }));
  PumpEvents(50);
  EXPECT_EQ(std::vector<int>{kDeleteId}, commands_);
  EXPECT_FALSE(menuOpenAtCommand_);
}

TEST_F(OptMenuTest, MenuWithoutItemsReturnsCancelAtOnce) {
  OptMenu menu(frame_.panel(), "Task Options");
  NoModalGuard guard;
  EXPECT_EQ(wxID_CANCEL, menu.ShowMenu());
}

TEST_F(OptMenuTest, ByIdHelpers) {
  OptMenu menu(frame_.panel(), "Project Options");
  AddCommands(menu);
  EXPECT_NE(nullptr, GetChildById(&menu, kRenameId));
  EXPECT_EQ("< Rename >", GetLabelById(&menu, kRenameId));
  SetLabelById(&menu, kRenameId, "Move");
  EXPECT_EQ("Move", GetLabelById(&menu, kRenameId));
  EXPECT_TRUE(IsWindowEnabledById(&menu, kRenameId));
  EnableWindowById(&menu, kRenameId, false);
  EXPECT_FALSE(IsWindowEnabledById(&menu, kRenameId));

  // An id that no row has, and no window at all.
  constexpr int kUnknownId = 999;
  EXPECT_EQ(nullptr, GetChildById(&menu, kUnknownId));
  EXPECT_EQ("", GetLabelById(&menu, kUnknownId));
  EXPECT_FALSE(IsWindowEnabledById(&menu, kUnknownId));
  EnableWindowById(&menu, kUnknownId, false);
  SetLabelById(&menu, kUnknownId, "x");
  EXPECT_EQ(nullptr, GetChildById(nullptr, kRenameId));
}

// ---------------------------------------------------------------------------------------
// Name editor

class EditTextDialogTest : public ::testing::Test {
 protected:
  EditTextDialogTest() { frame_.ShowAndSettle(); }

  ArtScope art_;
  TestFrame frame_;
};

TEST_F(EditTextDialogTest, OkReturnsTheNameAsTypedAndCancelKeepsTheCallersText) {
  struct Case {
    const char* legend;
    int row;  // 1 OK, 2 Cancel
    int result;
    const char* text;
  };
  const Case cases[] = {
      {"OK", 1, wxID_OK, "Line 7/b"},
      {"Cancel", 2, wxID_CANCEL, "Line 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EditTextDialog dialog(frame_.frame(), "Rename project");
    dialog.SetText("Line 7");
    WhenModal([&c](wxDialog& shown) {
      std::vector<SettingsBase*> rows = RowsOf(&shown);
      ASSERT_EQ(3u, rows.size());
      auto* name = dynamic_cast<TextSetting*>(rows[0]);
      ASSERT_NE(nullptr, name);
      EXPECT_EQ("Line 7", name->GetValue());
      EXPECT_EQ((std::vector<int>{0, wxID_OK, wxID_CANCEL}), RowIdsOf(&shown));
      name->SetValue("Line 7/b");
      if (c.row == 1) SaveScreenshot(&shown, "edit_text");
      ASSERT_TRUE(FocusAndWait(rows[c.row]));
      SendKeyDown(rows[c.row], WXK_RETURN);
    });
    EXPECT_EQ(c.result, dialog.ShowModal());
    EXPECT_EQ(c.text, dialog.GetText());
  }
}

}  // namespace
