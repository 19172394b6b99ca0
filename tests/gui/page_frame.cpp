// The page framework's test frame (see page_frame.h).
#include "gui/page_frame.h"

#include <wx/artprov.h>

#include "gui/gui_test_support.h"

namespace {

// Distinct icons, one per page in order.
const char* const kIconNames[] = {"WELCOME",   "PROJ_LIST", "TEMPLATE",          "PROJECTS",
                                  "PROGRESS",  "RES_BASIC", "RES_PSEUDO",        "ELECTRODES",
                                  "PROGRESS",  "RES_BASIC", "RES_PSEUDO",        "ELECTRODES",
                                  "DATAPOINT", "RES_VES",   "BOREHOLELOG_CHART", "BOREHOLELOG",
                                  "STORAGE",   "NETWORK",   "GPS_GLOBE",         "CALIBRATION",
                                  "SWITCH",    "POWER"};
// Pages per category, in category order; 4 + 4 + 8 + 6 gives 22, one for each entry of kIconNames,
// since the constructor takes the next icon name for every page it makes.
const int kPageCounts[] = {4, 4, 8, 6};
const char* const kCategoryIcons[] = {"PROJECTS", "MEASURE", "SETTINGS", "INSTRUMENT"};
// Title text ids of the categories ("Settings" and "Instrument" among them).
const int kCategoryTitles[] = {131, 133, 9, 25};

// Both helpers build an art id from a prefix and the same name, so a page or category gets
// matching menu and tab bitmaps.
wxBitmap MenuIcon(const std::string& name) {
  return wxArtProvider::GetBitmap("zulART_MAIN_MENU_" + name, wxART_OTHER);
}
wxBitmap TabIcon(const std::string& name) {
  return wxArtProvider::GetBitmap("zulART_TAB_ICONS_" + name, wxART_OTHER);
}

}  // namespace

// Category 2 gives 8300, and its first page gives PageId(2, 0) = 8301; page ids of different
// categories stay apart only while a category has fewer than 100 pages.
int CategoryId(int category) { return 8100 + 100 * category; }
int PageId(int category, int page) { return CategoryId(category) + 1 + page; }

RecordingPage::RecordingPage(wxWindow* parent, int id, const char* iconName)
    : ZulPage(parent, id, 131, MenuIcon(iconName), TabIcon(iconName), false) {
  BuildPage(true);
}

// Counts the call, then forwards to the base, so the page's own activation still runs;
// OnDeactivate and the view's pair below do the same.
void RecordingPage::OnActivate() {
  ++record.activations;
  ZulPage::OnActivate();
}

void RecordingPage::OnDeactivate() {
  ++record.deactivations;
  ZulPage::OnDeactivate();
}

RecordingView::RecordingView(wxWindow* parent, int id, int titleTextId)
    : PageView(parent, id, titleTextId) {
  BuildPage(true);
}

void RecordingView::OnActivate() {
  ++record.activations;
  PageView::OnActivate();
}

void RecordingView::OnDeactivate() {
  ++record.deactivations;
  PageView::OnDeactivate();
}

// Views are made and added in the order of viewIds, with titles cycling by index modulo 3, so a
// fourth id would take the first title again.
ThreeViewPage::ThreeViewPage(wxWindow* parent, int id, const std::vector<int>& viewIds)
    : MultiViewPage(parent, id, 133, MenuIcon("RES_BASIC"), TabIcon("RES_BASIC"), false) {
  BuildPage(true);
  // Views titled "Storage", "Instrument" and "Settings".
  const int titles[] = {131, 25, 9};
  for (size_t i = 0; i < viewIds.size(); ++i) {
    views.push_back(new RecordingView(this, viewIds[i], titles[i % 3]));
    AddView(views.back());
  }
}

PageFrame::PageFrame() {
  RegisterZulEventTypes();
  frame = new wxFrame(nullptr, wxID_ANY, "pages", wxPoint(0, 0), wxSize(640, 480));
  statusBar = new StatusBar(frame);
  frame->SetStatusBar(statusBar);
  pageMgr = new PageMgr(frame);
  int icon = 0;
  // Each category is hidden when made, and its pages are kept in pages[c] in the order they were
  // added.
  for (int c = 0; c < 4; ++c) {
    auto* category = new CategoryWithTabs(pageMgr, CategoryId(c), kCategoryTitles[c],
                                          MenuIcon(kCategoryIcons[c]), TabIcon(kCategoryIcons[c]));
    category->Hide();
    pages.emplace_back();
    // The icon index advances for every page, including the multi-view slot, so each later page
    // keeps the icon name at its position.
    for (int i = 0; i < kPageCounts[c]; ++i, ++icon) {
      ZulPage* page;
      if (c == kMultiViewCategory && i == kMultiViewPage) {
        multi = new ThreeViewPage(category, PageId(c, i),
                                  {kFirstViewId, kFirstViewId + 1, kFirstViewId + 2});
        page = multi;
      } else {
        page = new RecordingPage(category, PageId(c, i), kIconNames[icon]);
      }
      category->AddPage(page);
      pages.back().push_back(page);
    }
    pageMgr->AddCategory(category);
    categories.push_back(category);
  }
  // Each requested id is recorded before it is passed to the page manager, so tests can check the
  // requests and their order.
  frame->Bind(wxEventTypeTag<ZulEvent>(zulEVT_SHOW_WINDOW), [this](ZulEvent& event) {
    shownIds.push_back(event.number);
    pageMgr->ShowWindow(event.number);
  });
}

// Destroy only schedules deletion; pumping lets it and any pending events run before the test goes
// on.
PageFrame::~PageFrame() {
  frame->Destroy();
  PumpEvents(5);
}

void PageFrame::ShowAndSettle() {
  frame->Show();
  frame->Raise();
  pageMgr->SelectCategory(nullptr);
  // The extra pumping after the frame is on screen lets events still queued from showing it run
  // first.
  PumpUntil([this] { return frame->IsShownOnScreen(); });
  PumpEvents(50);
}

// The dynamic_cast gives null for a slot that does not hold a RecordingPage.
RecordingPage* PageFrame::Page(int category, int page) const {
  return dynamic_cast<RecordingPage*>(pages[category][page]);
}
