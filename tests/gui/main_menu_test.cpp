// The tree main menu over the page frame, driven through its modal loop: Return on the
// highlighted current page, Escape and Alt inside the menu, category and page entries, the
// collapsed tree, Alt before the menu exists or after its loop ended another way, a menu that
// the toolkit still counts shown after it was hidden, and the menu kept on top with the keys
// whatever closes below it.
#include "gui/framework/main_menu.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>

#include <functional>
#include <vector>

#include "gui/framework/dialogs.h"
#include "gui/framework/keypad_dialog.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/page_test_support.h"

namespace {

// Answers every modal dialog Cancel before its loop runs, as the shut-down's hook does.
class AnswerAtOnce : public wxModalDialogHook {
 public:
  AnswerAtOnce() { Register(); }
  ~AnswerAtOnce() override { Unregister(); }
  int entered = 0;

 protected:
  int Enter(wxDialog*) override {
    ++entered;
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() { pages_.ShowAndSettle(); }

  // Alt on the shown page; `inside` runs while the menu is open.
  void Alt(std::function<void(wxDialog&, wxTreeCtrl*)> inside) {
    WhenModal(
        [inside](wxDialog& shown) { inside(shown, dynamic_cast<MainMenu&>(shown).GetTree()); });
    SendKeyDown(pages_.pageMgr->GetCurrentPage(), WXK_ALT);
    PumpEvents(20);
  }
  // The tree item whose reference answers the window id.
  wxTreeItemId ItemOf(wxTreeCtrl* tree, int id) {
    std::vector<wxTreeItemId> pending = {tree->GetRootItem()};
    while (!pending.empty()) {
      const wxTreeItemId item = pending.back();
      pending.pop_back();
      auto* ref = dynamic_cast<PageMgrRef*>(tree->GetItemData(item));
      if (ref != nullptr && ref->GetId() == id) return item;
      wxTreeItemIdValue cookie;
      for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
           child = tree->GetNextChild(item, cookie)) {
        pending.push_back(child);
      }
    }
    return wxTreeItemId();
  }

  ArtScope art_;
  PageFrame pages_;
};

TEST_F(MainMenuTest, AltBeforeTheMenuExistsDoesNothing) {
  NoModalGuard noMenu;
  ASSERT_EQ(nullptr, GetMainMenu());
  SendKeyDown(pages_.pageMgr->GetCurrentPage(), WXK_ALT);
  PumpEvents(20);
  EXPECT_FALSE(IsMainMenuOpen());
  EXPECT_TRUE(pages_.shownIds.empty());
}

TEST_F(MainMenuTest, ReturnShowsTheHighlightedCurrentPageAgain) {
  CreateMainMenu(pages_.pageMgr);
  pages_.pageMgr->ShowWindow(PageId(2, 3));
  Alt([&](wxDialog& shown, wxTreeCtrl* tree) {
    EXPECT_TRUE(IsMainMenuOpen());
    EXPECT_EQ(pages_.pages[2][3]->GetTreeItem(), tree->GetSelection());
    // Collapsed but for the current page's category.
    wxTreeItemIdValue cookie;
    int c = 0;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie), ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(c == 2, tree->IsExpanded(item));
      EXPECT_EQ(pages_.pages[c].size(), tree->GetChildrenCount(item, false));
    }
    SaveScreenshot(&shown, "main_menu");
    SendCharHook(tree, WXK_RETURN);
  });
  EXPECT_FALSE(IsMainMenuOpen());
  EXPECT_EQ(std::vector<int>{PageId(2, 3)}, pages_.shownIds);
}

TEST_F(MainMenuTest, EscapeAndAltInsideCloseWithoutNavigation) {
  CreateMainMenu(pages_.pageMgr);
  for (int key : {WXK_ESCAPE, WXK_ALT}) {
    SCOPED_TRACE(key);
    Alt([key](wxDialog&, wxTreeCtrl* tree) { SendCharHook(tree, key); });
    EXPECT_FALSE(IsMainMenuOpen());
    EXPECT_TRUE(pages_.shownIds.empty());
  }
  // The next Alt opens the menu again.
  bool opened = false;
  Alt([&](wxDialog&, wxTreeCtrl* tree) {
    opened = true;
    SendCharHook(tree, WXK_ESCAPE);
  });
  EXPECT_TRUE(opened);
}

TEST_F(MainMenuTest, CategoryAndPageEntriesAnswerTheirWindowIds) {
  CreateMainMenu(pages_.pageMgr);
  for (int id : {CategoryId(3), PageId(1, 3), kFirstViewId + 1}) {
    SCOPED_TRACE(id);
    pages_.shownIds.clear();
    Alt([&](wxDialog&, wxTreeCtrl* tree) {
      const wxTreeItemId item = ItemOf(tree, id);
      ASSERT_TRUE(item.IsOk());
      tree->SelectItem(item);
      SendCharHook(tree, WXK_RETURN);
    });
    EXPECT_EQ(std::vector<int>{id}, pages_.shownIds);
  }
  EXPECT_EQ(pages_.multi->views[1], pages_.multi->GetCurrentView());
  EXPECT_EQ(pages_.multi, pages_.pageMgr->GetCurrentPage());
}

// The last category opened with Right below a long open one: its pages come into view.
TEST_F(MainMenuTest, ACategoryOpenedAtTheBottomShowsItsPages) {
  CreateMainMenu(pages_.pageMgr);
  pages_.pageMgr->ShowWindow(PageId(2, 0));
  bool lastPageVisible = false;
  bool categoryVisible = false;
  Alt([&](wxDialog& shown, wxTreeCtrl* tree) {
    const wxTreeItemId category = pages_.categories[3]->GetTreeItem();
    tree->SelectItem(category);
    tree->EnsureVisible(category);
    ASSERT_TRUE(FocusAndWait(tree));
    PressKey(WXK_RIGHT);
    ASSERT_TRUE(tree->IsExpanded(category));
    PumpEvents(50);
    SaveScreenshot(&shown, "main_menu_last_opened");
    lastPageVisible = tree->IsVisible(pages_.pages[3].back()->GetTreeItem());
    categoryVisible = tree->IsVisible(category);
    SendCharHook(tree, WXK_ESCAPE);
  });
  EXPECT_TRUE(lastPageVisible);
  EXPECT_TRUE(categoryVisible);
}

// However the menu came to be shown without its modal loop, its keys still close it.
TEST_F(MainMenuTest, AMenuShownWithoutItsLoopIsLeftWithItsKeys) {
  CreateMainMenu(pages_.pageMgr);
  MainMenu* menu = GetMainMenu();
  for (int key : {WXK_ESCAPE, WXK_ALT, WXK_RETURN}) {
    SCOPED_TRACE(key);
    menu->Show();
    ASSERT_TRUE(PumpUntil([menu] { return menu->IsShownOnScreen(); }));
    EXPECT_FALSE(menu->IsModal());
    SendCharHook(menu->GetTree(), key);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(IsMainMenuOpen());
    PumpEvents(20);
  }
}

// The toolkit counts a window shown when the X server maps it, also when the map arrives after
// the window was hidden again (the menu opened and closed at once): the next Alt still puts
// the menu on the screen, rather than running it where no one sees it and it takes every key.
TEST_F(MainMenuTest, AltShowsTheMenuThatTheToolkitStillCountsShown) {
  CreateMainMenu(pages_.pageMgr);
  MainMenu* menu = GetMainMenu();
  // What the toolkit does on that late map.
  menu->wxWindowBase::Show(true);
  ASSERT_TRUE(menu->IsShown());
  ASSERT_FALSE(IsMappedWindow(menu));
  bool mapped = false;
  Alt([&mapped](wxDialog& shown, wxTreeCtrl* tree) {
    mapped = PumpUntil([&shown] { return IsMappedWindow(&shown); });
    SendCharHook(tree, WXK_ESCAPE);
  });
  EXPECT_TRUE(mapped);
  EXPECT_FALSE(menu->IsShown());
  EXPECT_FALSE(IsMainMenuOpen());
}

// However the menu's loop ended (the toolkit's close, the shut-down ending the innermost
// dialog, a modal hook answering at once), the menu no longer counts open: the next Alt opens it.
TEST_F(MainMenuTest, AfterTheMenuEndedAnotherWayTheNextAltOpensIt) {
  CreateMainMenu(pages_.pageMgr);
  struct Way {
    const char* legend;
    std::function<void()> end;
  };
  const std::vector<Way> ways = {
      {"ended from outside its keys",
       [this] { Alt([](wxDialog& shown, wxTreeCtrl*) { shown.EndModal(wxID_CANCEL); }); }},
      {"a modal hook answered at once",
       [this] {
         AnswerAtOnce hook;
         SendKeyDown(pages_.pageMgr->GetCurrentPage(), WXK_ALT);
         PumpEvents(20);
         EXPECT_EQ(1, hook.entered);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.legend);
    way.end();
    EXPECT_FALSE(IsMainMenuOpen());
    bool opened = false;
    Alt([&opened](wxDialog&, wxTreeCtrl* tree) {
      opened = true;
      SendCharHook(tree, WXK_ESCAPE);
    });
    EXPECT_TRUE(opened);
    EXPECT_FALSE(IsMainMenuOpen());
    EXPECT_TRUE(pages_.shownIds.empty());
  }
}

// The page the menu chooses has the keys as soon as the menu has closed and its choice is
// handled, before the program is next idle: a key pressed then, however busy the machine,
// reaches the page. The page that had the keys may have gone while the menu was open (a page
// change handled then, as of a Tab typed just before the Alt), and the chosen page may belong
// to another category, hidden while the page is chosen in it.
TEST_F(MainMenuTest, ThePageChosenInTheMenuHasTheKeysBeforeTheNextIdle) {
  CreateMainMenu(pages_.pageMgr);
  struct Case {
    const char* legend;
    bool pageChangesUnderTheMenu;
    int category;
    int page;
  };
  const Case cases[] = {
      {"the page that had the keys went under the menu", true, 0, 1},
      {"the first page of a category not shown yet", false, 1, 0},
      {"a later page of a category not shown yet", false, 2, 3},
      {"a page of a category shown before, not its current page", false, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    pages_.shownIds.clear();
    ZulPage* before = pages_.pageMgr->GetCurrentPage();
    ASSERT_TRUE(FocusAndWait(before));
    ZulPage* chosen = pages_.pages[c.category][c.page];
    WhenModal([&](wxDialog& shown) {
      wxTreeCtrl* tree = dynamic_cast<MainMenu&>(shown).GetTree();
      if (c.pageChangesUnderTheMenu) pages_.pageMgr->GetCurrentCategory()->NextPage();
      tree->SelectItem(ItemOf(tree, chosen->GetId()));
      SendCharHook(tree, WXK_RETURN);
    });
    SendKeyDown(before, WXK_ALT);
    ASSERT_FALSE(IsMainMenuOpen());
    // The choice, queued as the menu closed; no idle event comes in between.
    wxTheApp->ProcessPendingEvents();
    ASSERT_EQ(std::vector<int>{chosen->GetId()}, pages_.shownIds);
    ASSERT_EQ(chosen, pages_.pageMgr->GetCurrentPage());
    const wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(chosen->HasKeyboard())
        << "the keys are with " << (focus != nullptr ? focus->GetName() : wxString("no window"));
  }
}

// Whatever closes or takes the focus around the menu, the open menu is the top window and has
// the keyboard: a question whose loop ends just as the menu opens (its close comes inside the
// menu's loop), a window of the frame that takes the focus, a give-back of the keyboard to the
// frame that runs once the menu is up, or a page switch that the menu is not told of. An Escape
// from the X server, which goes to the window that has the keyboard, closes the menu.
TEST_F(MainMenuTest, TheMenuStaysOnTopWithTheKeysWhateverHappensBelowIt) {
  CreateMainMenu(pages_.pageMgr);
  MainMenu* menu = GetMainMenu();
  ZulPage* page = pages_.pageMgr->GetCurrentPage();
  // Inside the menu's loop: once what closes below it has closed, the menu must be on top and
  // a real Escape must close it. Ended from here when it does not, so that the test goes on.
  const auto expectOnTopAndEscapeCloses = [menu](std::function<bool()> closed) {
    ASSERT_TRUE(PumpUntil(closed));
    EXPECT_TRUE(PumpUntil([menu] { return TopmostWindow() == menu; }, 1000))
        << "top window: "
        << (TopmostWindow() != nullptr ? TopmostWindow()->GetTitle() : wxString("none"));
    ASSERT_TRUE(PressXKey("Escape"));
    EXPECT_TRUE(PumpUntil([] { return !IsMainMenuOpen(); }))
        << "Escape did not close the menu; top window: "
        << (TopmostWindow() != nullptr ? TopmostWindow()->GetTitle() : wxString("none"));
    if (menu->IsModal()) menu->EndModal(wxID_CANCEL);
  };

  {
    SCOPED_TRACE("a question that closes in the turn in which the menu opens");
    // The page has the keyboard when the question is built, as in the program: the menu,
    // built before, took the focus into its tree, and a question built then would give the
    // keyboard back to the open menu's tree whatever the give-back does.
    ASSERT_TRUE(FocusAndWait(page));
    ZulDialog question(pages_.frame, "Go on?", "Question", wxYES_NO);
    question.Show();
    ASSERT_TRUE(PumpUntil([&question] { return IsActiveWindow(&question); }));
    // Queued in the turn that opens the menu, handled by the menu's loop: the question closes
    // after the menu rose.
    wxTheApp->CallAfter([&question] { question.Leave(wxID_NO); });
    wxTheApp->CallAfter(
        [&] { expectOnTopAndEscapeCloses([&question] { return !IsMappedWindow(&question); }); });
    SendKeyDown(page, WXK_ALT);
    PumpEvents(20);
    EXPECT_FALSE(question.IsShown());
    EXPECT_FALSE(IsMainMenuOpen());
  }
  {
    // The toolkit activates a window's top-level window when the window takes the focus: a
    // page that is shown or refreshed while the menu is open (a queued Tab's page change)
    // raises the frame over the menu.
    SCOPED_TRACE("a window of the frame that takes the focus once the menu is up");
    wxTheApp->CallAfter([&] {
      page->SetFocus();
      expectOnTopAndEscapeCloses([] { return true; });
    });
    SendKeyDown(page, WXK_ALT);
    PumpEvents(20);
    EXPECT_FALSE(IsMainMenuOpen());
  }
  {
    SCOPED_TRACE("a give-back of the keyboard to the frame once the menu is up");
    wxTheApp->CallAfter([&] {
      GiveKeyboardBack(page, pages_.frame);
      expectOnTopAndEscapeCloses([] { return true; });
    });
    SendKeyDown(page, WXK_ALT);
    PumpEvents(20);
    EXPECT_FALSE(IsMainMenuOpen());
  }
  {
    // The toolkit does not always tell the menu that it lost the keyboard when the frame took
    // it (its own record of the active window stays with the menu): a page switch inside the
    // menu's loop leaves the keys with the menu, whatever the menu hears. It hears nothing here.
    SCOPED_TRACE("a page switch inside the menu's loop that the menu is not told of");
    wxEvtHandler deaf;
    deaf.Bind(wxEVT_ACTIVATE, [](wxActivateEvent&) {});
    menu->PushEventHandler(&deaf);
    wxTheApp->CallAfter([&] {
      pages_.pageMgr->GetCurrentCategory()->NextPage();
      expectOnTopAndEscapeCloses([] { return true; });
    });
    SendKeyDown(page, WXK_ALT);
    PumpEvents(20);
    menu->PopEventHandler();
    EXPECT_FALSE(IsMainMenuOpen());
  }
  EXPECT_TRUE(pages_.shownIds.empty());
}

}  // namespace
