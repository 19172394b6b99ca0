// The page framework in a frame of four tabbed categories: the tab strip through Tab and
// Shift+Tab, show-window requests (pages, categories, views, unknown ids), view switching, the
// routing of the hooks, and the navigation keys every page shares (the global keys F10 and F12
// are the main frame's).
#include <gtest/gtest.h>

#include "gui/gui_test_support.h"
#include "gui/page_frame.h"

namespace {

class PageMgrTest : public ::testing::Test {
 protected:
  PageMgrTest() { pages_.ShowAndSettle(); }

  CategoryWithTabs* Current() {
    return dynamic_cast<CategoryWithTabs*>(pages_.pageMgr->GetCurrentCategory());
  }
  // Presses the key on the shown page and lets the posted events arrive.
  void PressOnPage(int keyCode, int modifiers = wxMOD_NONE) {
    SendKeyDown(pages_.pageMgr->GetCurrentPage(), keyCode, modifiers);
    PumpEvents(10);
  }
  // The page index each visible slot shows, by its icon.
  std::vector<int> SlotPages(CategoryWithTabs* category) {
    std::vector<int> shown;
    for (Tab* tab : category->GetTabs()) {
      if (!tab->IsShown()) continue;
      const wxBitmap icon = tab->GetPageIcon()->GetBitmap();
      int found = -1;
      for (size_t i = 0; i < category->GetPages().size(); ++i) {
        if (SameBitmap(icon, category->GetPages()[i]->GetTabIcon())) found = static_cast<int>(i);
      }
      shown.push_back(found);
    }
    return shown;
  }
  int UpSlot(CategoryWithTabs* category) {
    for (Tab* tab : category->GetTabs()) {
      if (tab->IsUp()) return tab->GetSlot();
    }
    return -1;
  }

  ArtScope art_;
  PageFrame pages_;
};

TEST_F(PageMgrTest, FewPagesPutEachPageInItsOwnSlot) {
  CategoryWithTabs* category = Current();
  ASSERT_EQ(category, pages_.categories[0]);
  EXPECT_FALSE(category->ArrowsActive());
  for (int step = 0; step < 5; ++step) {
    const int index = step % 4;
    SCOPED_TRACE(index);
    EXPECT_EQ(index, category->GetCurrentIndex());
    EXPECT_EQ(index, category->GetSelectedTab());
    EXPECT_EQ(index, UpSlot(category));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), SlotPages(category));
    EXPECT_FALSE(category->GetTabs()[4]->IsShown());
    EXPECT_TRUE(category->GetCurrentPage()->IsShown());
    EXPECT_TRUE(category->GetCurrentPage()->IsActive());
    if (step == 0) SaveScreenshot(pages_.frame, "tabs_four");
    PressOnPage(WXK_TAB);
  }
}

TEST_F(PageMgrTest, EightPagesScrollTheStripBehindSlotThree) {
  pages_.pageMgr->ShowWindow(CategoryId(2));
  CategoryWithTabs* category = Current();
  ASSERT_EQ(category, pages_.categories[2]);
  EXPECT_TRUE(category->ArrowsActive());
  for (size_t i = 0; i < 8; ++i) {
    for (size_t j = i + 1; j < 8; ++j) {
      ASSERT_FALSE(
          SameBitmap(category->GetPages()[i]->GetTabIcon(), category->GetPages()[j]->GetTabIcon()));
    }
  }
  struct Step {
    int page;
    int slot;
    std::vector<int> slots;
  };
  const Step steps[] = {
      {0, 0, {0, 1, 2, 3, 4}}, {1, 1, {0, 1, 2, 3, 4}}, {2, 2, {0, 1, 2, 3, 4}},
      {3, 3, {0, 1, 2, 3, 4}}, {4, 3, {1, 2, 3, 4, 5}}, {5, 3, {2, 3, 4, 5, 6}},
      {6, 3, {3, 4, 5, 6, 7}}, {7, 3, {4, 5, 6, 7, 0}}, {0, 3, {5, 6, 7, 0, 1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.page);
    EXPECT_EQ(step.page, category->GetCurrentIndex());
    EXPECT_EQ(step.slot, UpSlot(category));
    EXPECT_EQ(step.slots, SlotPages(category));
    if (step.page == 6) SaveScreenshot(pages_.frame, "tabs_eight_scrolled");
    PressOnPage(WXK_TAB);
  }
}

TEST_F(PageMgrTest, ShiftTabFromTheFirstPageSelectsTheLast) {
  for (int c : {0, 2}) {
    SCOPED_TRACE(c);
    pages_.pageMgr->ShowWindow(CategoryId(c));
    CategoryWithTabs* category = Current();
    ASSERT_EQ(0, category->GetCurrentIndex());
    PressOnPage(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(static_cast<int>(category->GetPages().size()) - 1, category->GetCurrentIndex());
  }
}

TEST_F(PageMgrTest, ShowWindowSelectsCategoryPageOrView) {
  PageMgr* mgr = pages_.pageMgr;
  RecordingPage* first = pages_.Page(0, 0);
  ASSERT_EQ(1, first->record.activations);

  // A page of another category: that category with that page.
  mgr->ShowWindow(PageId(3, 2));
  EXPECT_EQ(pages_.categories[3], mgr->GetCurrentCategory());
  EXPECT_EQ(pages_.pages[3][2], mgr->GetCurrentPage());
  EXPECT_FALSE(pages_.categories[0]->IsShown());
  EXPECT_EQ(1, first->record.deactivations);
  EXPECT_FALSE(first->IsActive());

  // The current page, and an id nothing has: nothing changes.
  RecordingPage* shown = pages_.Page(3, 2);
  mgr->ShowWindow(PageId(3, 2));
  mgr->ShowWindow(4242);
  EXPECT_EQ(shown, mgr->GetCurrentPage());
  EXPECT_EQ(1, shown->record.activations);
  EXPECT_EQ(0, shown->record.deactivations);

  // A deactivated page is activated again when it is shown again.
  shown->OnDeactivate();
  mgr->ShowWindow(PageId(3, 2));
  EXPECT_TRUE(shown->IsActive());
  EXPECT_EQ(2, shown->record.activations);

  // Back to the first category: its page, deactivated on leaving, is activated again.
  mgr->ShowWindow(CategoryId(0));
  EXPECT_EQ(first, mgr->GetCurrentPage());
  EXPECT_EQ(2, first->record.activations);

  // A view's id opens its page at that view.
  ThreeViewPage* multi = pages_.multi;
  mgr->ShowWindow(kFirstViewId + 2);
  EXPECT_EQ(multi, mgr->GetCurrentPage());
  EXPECT_EQ(multi->views[2], multi->GetCurrentView());
  EXPECT_TRUE(multi->views[2]->IsActive());
  EXPECT_TRUE(multi->views[2]->IsShown());
}

TEST_F(PageMgrTest, ShiftArrowsSwitchTheViewsWithWrapAround) {
  ThreeViewPage* multi = pages_.multi;
  pages_.pageMgr->ShowWindow(multi->GetId());
  ASSERT_EQ(multi, pages_.pageMgr->GetCurrentPage());
  EXPECT_EQ(nullptr, multi->GetCurrentView());

  // Without a current view both directions take the first.
  PressOnPage(WXK_LEFT, wxMOD_SHIFT);
  EXPECT_EQ(multi->views[0], multi->GetCurrentView());
  PressOnPage(WXK_LEFT, wxMOD_SHIFT);
  EXPECT_EQ(multi->views[2], multi->GetCurrentView());
  EXPECT_EQ(1, multi->views[0]->record.deactivations);
  EXPECT_FALSE(multi->views[0]->IsShown());
  PressOnPage(WXK_RIGHT, wxMOD_SHIFT);
  EXPECT_EQ(multi->views[0], multi->GetCurrentView());
  PressOnPage(WXK_RIGHT, wxMOD_SHIFT);
  EXPECT_EQ(multi->views[1], multi->GetCurrentView());
  EXPECT_TRUE(multi->views[1]->IsActive());
  SaveScreenshot(pages_.frame, "multi_view_page");

  // The worker hooks reach the current view.
  pages_.pageMgr->NotifyMeasuring(1);
  pages_.pageMgr->NotifyResultStored(17);
  EXPECT_EQ(std::vector<int>{1}, multi->views[1]->record.measuring);
  EXPECT_EQ(std::vector<int>{17}, multi->views[1]->record.results);
  EXPECT_TRUE(multi->views[0]->record.measuring.empty());
}

TEST_F(PageMgrTest, ProjectAndTaskReachEveryPageWorkerHooksOnlyTheShownOne) {
  PageMgr* mgr = pages_.pageMgr;
  ZulEvent project(zulEVT_PROJECT_CHANGED);
  mgr->NotifyProjectChanged(project);
  ZulEvent task(zulEVT_TASK_CHANGED);
  mgr->NotifyTaskChanged(task);
  for (size_t c = 0; c < pages_.pages.size(); ++c) {
    for (size_t i = 0; i < pages_.pages[c].size(); ++i) {
      SCOPED_TRACE(testing::Message() << c << "/" << i);
      const HookRecord& record =
          pages_.pages[c][i] == pages_.multi ? pages_.multi->record : pages_.Page(c, i)->record;
      EXPECT_EQ(1, record.projectChanges);
      EXPECT_EQ(2, record.taskChanges);
    }
  }

  mgr->ShowWindow(PageId(2, 5));
  ZulEvent log(zulEVT_LOG_RECORD);
  mgr->NotifyMeasuring(1);
  mgr->NotifyTxStopState(true);
  mgr->NotifyLogRecord(log);
  mgr->NotifyResultStored(42);
  for (size_t c = 0; c < pages_.pages.size(); ++c) {
    for (size_t i = 0; i < pages_.pages[c].size(); ++i) {
      RecordingPage* page = pages_.Page(c, i);
      if (page == nullptr) continue;
      SCOPED_TRACE(testing::Message() << c << "/" << i);
      const bool shown = c == 2 && i == 5;
      EXPECT_EQ(shown ? std::vector<int>{1} : std::vector<int>{}, page->record.measuring);
      EXPECT_EQ(shown ? std::vector<bool>{true} : std::vector<bool>{}, page->record.txStops);
      EXPECT_EQ(shown ? 1 : 0, page->record.logRecords);
      EXPECT_EQ(shown ? std::vector<int>{42} : std::vector<int>{}, page->record.results);
    }
  }
}

TEST_F(PageMgrTest, PageBaseShowsAPlaceholderAndAHiddenViewSelector) {
  RecordingPage* page = pages_.Page(0, 0);
  auto* content = dynamic_cast<wxStaticText*>(page->GetContentWindow());
  ASSERT_NE(nullptr, content);
  EXPECT_EQ("NOT YET IMPLEMENTED", content->GetLabel());
  EXPECT_EQ(page->GetName(), page->GetTitleText()->GetLabel());
  EXPECT_FALSE(page->GetViewNameText()->IsShown());
  EXPECT_FALSE(page->FindWindow(kViewArrowLeftId)->IsShown());
  page->SetViewName("Chart");
  EXPECT_EQ("Chart", page->GetViewNameText()->GetLabel());
  EXPECT_TRUE(page->GetViewNameText()->IsShown());
  EXPECT_TRUE(page->FindWindow(kViewArrowLeftId)->IsShown());
  EXPECT_TRUE(page->FindWindow(kViewArrowRightId)->IsShown());
}

TEST_F(PageMgrTest, ManagerKeysAndNavigationCodes) {
  PageMgr* mgr = pages_.pageMgr;
  // Keys that reach the page manager itself: Tab pages, Ctrl+Tab views.
  SendKeyDown(mgr, WXK_TAB);
  EXPECT_EQ(1, Current()->GetCurrentIndex());
  SendKeyDown(mgr, WXK_TAB, wxMOD_SHIFT);
  EXPECT_EQ(0, Current()->GetCurrentIndex());
  mgr->ShowWindow(pages_.multi->GetId());
  SendKeyDown(mgr, WXK_TAB, wxMOD_CONTROL);
  EXPECT_EQ(pages_.multi->views[0], pages_.multi->GetCurrentView());
  SendKeyDown(mgr, WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(pages_.multi->views[2], pages_.multi->GetCurrentView());

  // Code 7006 and other codes change nothing.
  for (int code : {7006, 7003, 0}) {
    ZulEvent event(zulEVT_NAVIGATE);
    event.number = code;
    mgr->GetEventHandler()->ProcessEvent(event);
  }
  EXPECT_EQ(pages_.multi, mgr->GetCurrentPage());
  EXPECT_EQ(pages_.multi->views[2], pages_.multi->GetCurrentView());
}

TEST_F(PageMgrTest, CategoryWithoutPagesShowsNoTabsAndIgnoresNavigation) {
  auto* empty = new CategoryWithTabs(pages_.pageMgr, 8900, 9, wxNullBitmap, wxNullBitmap);
  pages_.pageMgr->AddCategory(empty);
  pages_.pageMgr->ShowWindow(8900);
  EXPECT_EQ(empty, pages_.pageMgr->GetCurrentCategory());
  empty->NextPage();
  empty->PrevPage();
  empty->Select(3);
  empty->ShowCurrentPage();
  EXPECT_EQ(-1, empty->GetCurrentIndex());
  for (Tab* tab : empty->GetTabs()) EXPECT_FALSE(tab->IsShown());
  pages_.pageMgr->NotifyMeasuring(1);

  // An index outside the pages of a full category changes nothing either.
  CategoryWithTabs* full = pages_.categories[0];
  full->Select(17);
  full->Select(-5);
  EXPECT_EQ(0, full->GetCurrentIndex());
}

// ---------------------------------------------------------------------------------------
// Keys every page shares

using PageKeysTest = PageMgrTest;

TEST_F(PageKeysTest, TabIsPostedAndArrowsWithoutShiftArePassedOn) {
  ZulPage* page = pages_.pageMgr->GetCurrentPage();
  EXPECT_TRUE(SendKeyDown(page, WXK_TAB));
  // Posted: the page changes only once the event arrives.
  EXPECT_EQ(page, pages_.pageMgr->GetCurrentPage());
  PumpEvents(10);
  EXPECT_EQ(pages_.pages[0][1], pages_.pageMgr->GetCurrentPage());
  EXPECT_FALSE(SendKeyDown(pages_.pageMgr->GetCurrentPage(), WXK_LEFT));
  EXPECT_FALSE(SendKeyDown(pages_.pageMgr->GetCurrentPage(), WXK_RIGHT));
  EXPECT_FALSE(SendKeyDown(pages_.pageMgr->GetCurrentPage(), 'A'));
  PumpEvents(10);
  EXPECT_EQ(pages_.pages[0][1], pages_.pageMgr->GetCurrentPage());
}

// An arrow that no window of the page takes moves the toolkit's focus to the next window in its
// direction. The tab strip above the page handles no key: with the focus there every key was
// dead (Alt, Tab, Escape), until a dialog happened to move the focus again.
TEST_F(PageKeysTest, AnArrowTheShownPageLeavesKeepsTheKeyboardOffTheTabStrip) {
  ZulPage* page = pages_.pageMgr->GetCurrentPage();
  ASSERT_TRUE(FocusAndWait(page));
  ASSERT_TRUE(PressXKey("Up"));
  PumpEvents(50);
  wxWindow* strip = Current()->GetTabStrip();
  wxWindow* focus = wxWindow::FindFocus();
  EXPECT_FALSE(focus == strip || strip->IsDescendant(focus));
  ASSERT_TRUE(PressXKey("Tab"));
  EXPECT_TRUE(
      PumpUntil([this] { return pages_.pageMgr->GetCurrentPage() != pages_.pages[0][0]; }, 1000));
  EXPECT_EQ(pages_.pages[0][1], pages_.pageMgr->GetCurrentPage());
}

}  // namespace
