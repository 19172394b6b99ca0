// The keypad list view through a page-like subclass of three columns and a special first
// row: sort column and direction by column clicks and the Left and Right keys, the special
// row first in both directions, Return dispatch by the remembered row, the context-menu point,
// keys taken by the parent, a list without columns; and the list-date texts at fixed times in
// a fixed time zone and locale. Screenshot of the list.
#include "gui/framework/list_view.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gui/gui_test_support.h"

namespace {

// A project list as a page would build it: rows keyed by their index, compared by the text of
// the sort column, a special row "New project".
class TestList : public ZulListView {
 public:
  explicit TestList(wxWindow* parent) : ZulListView(parent, wxID_ANY) {
    InsertColumn(0, "Name");
    InsertColumn(1, "Points");
    InsertColumn(2, "Changed");
    TestList::SetupColumns();
    auto* images = new wxImageList(16, 16, true, 0);
    ascendingImage_ = images->Add(wxArtProvider::GetBitmap("zulART_MISC_ARROW_UP", wxART_OTHER));
    descendingImage_ = images->Add(wxArtProvider::GetBitmap("zulART_MISC_ARROW_DOWN", wxART_OTHER));
    AssignImageList(images, wxIMAGE_LIST_SMALL);
  }

  void Fill() override {
    DeleteAllItems();
    for (size_t i = 0; i < rows.size(); ++i) {
      const long index = InsertItem(static_cast<long>(i), rows[i][0]);
      SetItem(index, 1, rows[i][1]);
      SetItem(index, 2, rows[i][2]);
      SetItemData(index, static_cast<long>(i));
    }
    if (withSpecialRow) InsertSpecialItem();
    Sort();
  }
  int CompareSpecial(long data1, long data2) override {
    const int special = ZulListView::CompareSpecial(data1, data2);
    if (special != 0) return special;
    const int order = rows[data1][sortColumn_].compare(rows[data2][sortColumn_]);
    return ascending_ ? order : -order;
  }
  wxString GetSpecialItemText() override { return "New project"; }
  void OnItemActivated(wxKeyEvent&) override { ++activated; }
  void OnSpecialItemActivated(wxKeyEvent&) override { ++specialActivated; }
  void OnDelete(wxListEvent&) override { ++deleted; }
  void ShowContextMenu(const wxPoint& point) override { menuPoints.push_back(point); }

  // The first column's texts from the top.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (long i = 0; i < GetItemCount(); ++i) names.push_back(GetItemText(i).ToStdString());
    return names;
  }

  std::vector<std::array<std::string, 3>> rows = {
      {"Beta", "20", "b"}, {"Alpha", "30", "c"}, {"Gamma", "10", "a"}};
  bool withSpecialRow = true;
  int activated = 0;
  int specialActivated = 0;
  int deleted = 0;
  std::vector<wxPoint> menuPoints;
};

class ListViewTest : public ::testing::Test {
 protected:
  ListViewTest() {
    list_ = new TestList(frame_.panel());
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(list_, 1, wxEXPAND);
    frame_.panel()->SetSizer(box);
    // The page's keys: Tab is taken, every other key passed on.
    frame_.panel()->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() == WXK_TAB) {
        ++pageTabs_;
      } else {
        event.Skip();
      }
    });
    // Every list key event that reaches the list, before its own handler.
    list_->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
      listKeys_.push_back(event.GetKeyCode());
      event.Skip();
    });
    frame_.ShowAndSettle();
  }

  // A key as the keypad sends it: to the list's inner window that shows the rows, whose key
  // events the toolkit turns into the list's key events.
  void PressKey(int keyCode) {
    ASSERT_TRUE(FocusAndWait(list_));
    wxWindow* rows = nullptr;
    for (wxWindow* child : list_->GetChildren()) {
      // The toolkit's own class is not declared; the pointer is public.
      if (static_cast<void*>(child) == static_cast<void*>(list_->m_mainWin)) rows = child;
    }
    ASSERT_NE(nullptr, rows);
    SendKeyDown(rows, keyCode);
  }

  void ClickColumn(int column) {
    wxListEvent click(wxEVT_LIST_COL_CLICK, list_->GetId());
    click.m_col = column;
    click.SetEventObject(list_);
    list_->GetEventHandler()->ProcessEvent(click);
  }

  ArtScope art_;
  TestFrame frame_;
  TestList* list_;
  int pageTabs_ = 0;
  std::vector<int> listKeys_;
};

TEST_F(ListViewTest, ColumnClicksToggleOrMoveTheSortWithItsArrow) {
  list_->Fill();
  EXPECT_EQ(0, list_->GetSortColumn());
  EXPECT_TRUE(list_->IsAscending());
  EXPECT_EQ((std::vector<std::string>{"New project", "Alpha", "Beta", "Gamma"}), list_->Names());

  struct Step {
    const char* legend;
    int column;
    int sortColumn;
    bool ascending;
    std::vector<std::string> names;
  };
  const Step steps[] = {
      {"sort column again: descending", 0, 0, false, {"New project", "Gamma", "Beta", "Alpha"}},
      {"twice: back to ascending", 0, 0, true, {"New project", "Alpha", "Beta", "Gamma"}},
      {"another column keeps the direction", 1, 1, true, {"New project", "Gamma", "Beta", "Alpha"}},
      {"reversed there", 1, 1, false, {"New project", "Alpha", "Beta", "Gamma"}},
      {"a third column, still descending", 2, 2, false, {"New project", "Alpha", "Beta", "Gamma"}},
      {"beside the columns: nothing", -1, 2, false, {"New project", "Alpha", "Beta", "Gamma"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    ClickColumn(step.column);
    EXPECT_EQ(step.sortColumn, list_->GetSortColumn());
    EXPECT_EQ(step.ascending, list_->IsAscending());
    EXPECT_EQ(step.names, list_->Names());
    EXPECT_EQ(-2, static_cast<long>(list_->GetItemData(0))) << "special row first";
    for (int column = 0; column < 3; ++column) {
      const int arrow = step.ascending ? 0 : 1;
      EXPECT_EQ(column == step.sortColumn ? arrow : -1, list_->GetColumnImage(column))
          << "column " << column;
    }
  }
  // The header texts stay as they were.
  wxListItem header;
  header.SetMask(wxLIST_MASK_TEXT);
  list_->GetColumn(1, header);
  EXPECT_EQ("Points", header.GetText());
}

TEST_F(ListViewTest, LeftReversesAndRightStepsTheSortColumnInACycle) {
  list_->Fill();
  ClickColumn(2);
  PressKey(WXK_RIGHT);
  EXPECT_EQ(0, list_->GetSortColumn());
  PressKey(WXK_RIGHT);
  EXPECT_EQ(1, list_->GetSortColumn());
  PressKey(WXK_LEFT);
  EXPECT_FALSE(list_->IsAscending());
  EXPECT_EQ((std::vector<std::string>{"New project", "Alpha", "Beta", "Gamma"}), list_->Names());
  EXPECT_EQ((std::vector<int>{WXK_RIGHT, WXK_RIGHT, WXK_LEFT}), listKeys_);
}

TEST_F(ListViewTest, RightInAListWithoutColumnsDoesNothing) {
  auto* bare = new ZulListView(frame_.panel(), wxID_ANY);
  bare->SetSize(200, 100);
  ASSERT_TRUE(FocusAndWait(bare));
  SendKeyDown(wxWindow::FindFocus(), WXK_RIGHT);
  EXPECT_EQ(0, bare->GetSortColumn());
  bare->Destroy();
}

TEST_F(ListViewTest, ReturnActivatesTheSpecialOrTheOrdinaryRowByTheRememberedRow) {
  list_->Fill();
  EXPECT_EQ(ZulListView::kSpecialItemData, list_->GetRememberedItemData());
  EXPECT_EQ(0, list_->GetSpecialItemIndex());
  PressKey(WXK_RETURN);
  EXPECT_EQ(1, list_->specialActivated);
  EXPECT_EQ(0, list_->activated);

  list_->Select(2);  // Beta, row 0 of the model
  EXPECT_EQ(0, list_->GetRememberedItemData());
  PressKey(WXK_RETURN);
  EXPECT_EQ(1, list_->specialActivated);
  EXPECT_EQ(1, list_->activated);

  // The selection survives a reversed order and a refill (one without the special row, which
  // takes the selection when it is inserted).
  ClickColumn(0);
  EXPECT_EQ((std::vector<std::string>{"New project", "Gamma", "Beta", "Alpha"}), list_->Names());
  EXPECT_EQ(2, list_->GetFirstSelected());
  list_->withSpecialRow = false;
  list_->Fill();
  EXPECT_EQ(1, list_->GetFirstSelected());
  EXPECT_EQ("Beta", list_->GetItemText(list_->GetFirstSelected()));
  list_->withSpecialRow = true;
  list_->Fill();
  SaveScreenshot(frame_.frame(), "list_view");
}

TEST_F(ListViewTest, F11ShowsTheOptionsBesideTheSelectedRowOrAtTheDefaultPoint) {
  list_->withSpecialRow = false;
  list_->Fill();
  ASSERT_EQ(-1, list_->GetFirstSelected());
  PressKey(WXK_F11);
  ASSERT_EQ(1u, list_->menuPoints.size());
  EXPECT_EQ(wxDefaultPosition, list_->menuPoints[0]);

  list_->Select(1);
  PressKey(WXK_F11);
  ASSERT_EQ(2u, list_->menuPoints.size());
  wxRect cell;
  ASSERT_TRUE(list_->GetSubItemRect(1, 0, cell));
  wxRect top;
  ASSERT_TRUE(list_->GetItemRect(0, top));
  EXPECT_EQ(wxPoint(cell.x + cell.width - 1, cell.y - top.y), list_->menuPoints[1]);
}

TEST_F(ListViewTest, KeysThePageTakesNeverReachTheListKeys) {
  list_->Fill();
  PressKey(WXK_TAB);
  EXPECT_EQ(1, pageTabs_);
  EXPECT_TRUE(listKeys_.empty());

  PressKey(WXK_DELETE);
  EXPECT_EQ(1, list_->deleted);
  EXPECT_EQ(std::vector<int>{WXK_DELETE}, listKeys_);
}

TEST_F(ListViewTest, RememberedRowThatIsGoneSelectsNothing) {
  list_->Fill();
  list_->Select(3);
  const long remembered = list_->GetRememberedItemData();
  list_->rows.erase(list_->rows.begin() + remembered);
  list_->withSpecialRow = false;
  list_->DeleteAllItems();
  EXPECT_EQ(-1, list_->FindRememberedItem());
  list_->RestoreSelection();
  EXPECT_EQ(-1, list_->GetFirstSelected());
}

// ---------------------------------------------------------------------------------------
// List dates

// Sets the time zone and the date locale for the scope, as the instrument has them fixed.
class FixedZoneAndLocale {
 public:
  FixedZoneAndLocale() {
    if (const char* tz = getenv("TZ")) savedTz_ = tz;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    savedLocale_ = setlocale(LC_TIME, nullptr);
    setlocale(LC_TIME, "C");
  }
  ~FixedZoneAndLocale() {
    if (savedTz_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", savedTz_.c_str(), 1);
    }
    tzset();
    setlocale(LC_TIME, savedLocale_.c_str());
  }

 private:
  std::string savedTz_;
  std::string savedLocale_;
};

TEST(FormatListDate, TodayYesterdayWeekdayOrTheLocalesDate) {
  FixedZoneAndLocale fixed;
  // Monday, 14 December 2026, 15:30 local time.
  const wxDateTime now(14, wxDateTime::Dec, 2026, 15, 30);
  struct Case {
    const char* legend;
    wxDateTime date;
    const char* text;
  };
  const Case cases[] = {
      {"today", wxDateTime(14, wxDateTime::Dec, 2026, 9, 5), "Today at 09:05"},
      {"today at midnight", wxDateTime(14, wxDateTime::Dec, 2026, 0, 0), "Today at 00:00"},
      {"yesterday late", wxDateTime(13, wxDateTime::Dec, 2026, 23, 59), "Yesterday at 23:59"},
      {"yesterday just after midnight", wxDateTime(13, wxDateTime::Dec, 2026, 0, 1),
       "Yesterday at 00:01"},
      {"yesterday at midnight is not later than it", wxDateTime(13, wxDateTime::Dec, 2026, 0, 0),
       "Sunday"},
      {"three days ago", wxDateTime(11, wxDateTime::Dec, 2026, 12, 0), "Friday"},
      {"six days ago, a minute after midnight", wxDateTime(8, wxDateTime::Dec, 2026, 0, 1),
       "Tuesday"},
      {"exactly midnight six days ago", wxDateTime(8, wxDateTime::Dec, 2026, 0, 0), "12/08/26"},
      {"seven days ago", wxDateTime(7, wxDateTime::Dec, 2026, 18, 0), "12/07/26"},
      {"tomorrow (a clock set back)", wxDateTime(15, wxDateTime::Dec, 2026, 8, 0), "12/15/26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.text, FormatListDate(c.date, now));
  }
  EXPECT_EQ("Today at " + wxDateTime::Now().Format("%H:%M"), FormatListDate(wxDateTime::Now()));
}

}  // namespace
