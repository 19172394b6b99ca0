// Page manager, categories, tab strip and the main menu's references (see page_mgr.h).
#include "gui/framework/page_mgr.h"

#include <wx/artprov.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <limits>

#include "core/translation.h"
#include "core/ui_message_server.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/keypad_dialog.h"
#include "gui/framework/main_menu.h"

namespace {

PageMgr* thePageMgr = nullptr;

// A window of the frame that takes the focus raises the frame, also over a dialog whose loop
// runs (a page shown by a queued Tab or menu choice), and the toolkit does not always tell the
// dialog that it lost the keyboard. While a dialog is on the screen the focus stays with it;
// the page gets the keyboard when the dialog gives it back.
void FocusUnlessADialogIsOpen(wxWindow* window) {
  if (NewestDialogOnScreen() == nullptr) window->SetFocus();
}

const wxColour kStripBackground(0, 85, 160);
// Where a tab's page icon sits on its slot.
constexpr int kTabIconOffsetX = 11;
constexpr int kTabIconOffsetY = 8;
// Borders and spacers of the strip's row.
constexpr int kCategoryIconTop = 6;
constexpr int kArrowTop = 9;
constexpr int kHeaderTextBorder = 8;
constexpr int kHeaderTopSpacer = 5;
constexpr int kTaskRowSpacer = 10;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// The category that holds the page (its parent window), or null.
Category* CategoryOf(wxWindow* page) {
  return page != nullptr ? dynamic_cast<Category*>(page->GetParent()) : nullptr;
}

// A row of the header column: a spacer, an icon and the name text. `besideText` receives the
// width the row takes beside its text.
wxStaticText* AddHeaderRow(wxWindow* strip, wxBoxSizer* column, int spacer, const char* iconId,
                           const wxString& initial, int& besideText) {
  wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(spacer, spacer);
  const wxBitmap icon = Art(iconId);
  row->Add(new wxStaticBitmap(strip, wxID_ANY, icon));
  wxStaticText* text = new wxStaticText(strip, wxID_ANY, initial);
  row->Add(text, 1, wxEXPAND | wxLEFT | wxRIGHT, kHeaderTextBorder);
  column->Add(row);
  besideText = spacer + (icon.IsOk() ? icon.GetWidth() : 0) + 2 * kHeaderTextBorder;
  return text;
}

// Shows the name, cut with an ellipsis at its end where it is wider than `width`; true when
// the text changed.
bool ShowName(wxStaticText* text, const wxString& name, int width) {
  wxClientDC dc(text);
  dc.SetFont(text->GetFont());
  const wxString shown = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, std::max(width, 0));
  if (shown == text->GetLabel()) return false;
  text->SetLabel(shown);
  return true;
}

}  // namespace

PageMgr* GetPageMgr() { return thePageMgr; }

// ---------------------------------------------------------------------------------------
// Category

Category::Category(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon)
    : wxPanel(parent, windowId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              wxPanelNameStr),
      titleTextId_(titleTextId),
      menuIcon_(menuIcon),
      warningIcon_(Art("zulART_TAB_ICONS_WARNING_ELECTRICITY")) {
  InheritAttributes();
  Bind(wxEVT_SIZE, &Category::OnSize, this);
  Bind(wxEVT_SET_FOCUS, &Category::OnSetFocus, this);
  Bind(wxEVT_NAVIGATION_KEY, &Category::OnNavigationKey, this);
}

wxString Category::GetName() const { return Translate(titleTextId_); }

ZulPage* Category::GetCurrentPage() const {
  return IsValidIndex(current_) ? pages_[current_] : nullptr;
}

int Category::IndexOf(const ZulPage* page) const {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i] == page) return static_cast<int>(i);
  }
  return -1;
}

void Category::ShowCurrentPage() { Select(current_); }

void Category::NotifyProjectChanged() {
  for (ZulPage* page : broadcast_) page->OnProjectChanged();
}

void Category::NotifyTaskChanged() {
  for (ZulPage* page : broadcast_) page->OnTaskChanged();
}

void Category::SelectPage(ZulPage* page) {
  const int index = IndexOf(page);
  if (index >= 0) Select(index);
}

void Category::Select(int index) {
  const int target = index == -1 ? 0 : index;
  if (!IsValidIndex(target)) return;
  if (target != current_) {
    if (ZulPage* old = GetCurrentPage()) {
      if (old->IsActive()) old->OnDeactivate();
      old->Hide();
      old->Lower();
    }
    current_ = target;
    UpdateTabs();
    ZulPage* page = pages_[current_];
    Refresh();
    // Sized once shown: the toolkit places a hidden window only when it is shown, and a page
    // sized while hidden (the full-screen frame corrects its size after it is mapped) first
    // draws its header at the place it had before, over the tab strip.
    page->Show();
    page->SetSize(pageArea_, wxSIZE_AUTO);
    page->Raise();
    FocusUnlessADialogIsOpen(page);
  }
  ZulPage* page = GetCurrentPage();
  if (page != nullptr && !page->IsActive()) page->OnActivate();
  // A page that takes the focus as it activates raises the frame over the dialog too.
  KeepNewestDialogOnTop();
}

void Category::NotifyLogRecord(ZulEvent& event) {
  if (ZulPage* page = GetCurrentPage()) page->OnLogRecord(event);
}

void Category::NotifyMeasuring(int measuring) {
  if (ZulPage* page = GetCurrentPage()) page->OnMeasureStateChanged(measuring);
}

void Category::NotifyTxStopState(bool stopEngaged) {
  if (ZulPage* page = GetCurrentPage()) page->OnTxStopStateChanged(stopEngaged);
}

void Category::NotifyResultStored(int measureId) {
  if (ZulPage* page = GetCurrentPage()) page->OnResultStored(measureId);
}

void Category::OnSize(wxSizeEvent& event) {
  LayoutPages();
  event.Skip();
}

void Category::OnSetFocus(wxFocusEvent& event) {
  if (ZulPage* page = GetCurrentPage()) page->SetFocus();
  event.Skip();
}

void Category::OnNavigationKey(wxNavigationKeyEvent& event) {
  if (event.IsWindowChange()) {
    if (event.GetDirection()) {
      NextPage();
    } else {
      PrevPage();
    }
    return;
  }
  event.SetCurrentFocus(this);
  if (GetParent() != nullptr) GetParent()->GetEventHandler()->ProcessEvent(event);
}

// ---------------------------------------------------------------------------------------
// Tab

Tab::Tab(wxWindow* strip, int slot)
    : wxStaticBitmap(strip, wxID_ANY, Art("zulART_MISC_TAB_DOWN")),
      icon_(new wxStaticBitmap(strip, wxID_ANY, wxNullBitmap)),
      slot_(slot) {
  Bind(wxEVT_LEFT_UP, &Tab::OnLeftUp, this);
}

void Tab::SetUp(bool up) {
  if (up == up_) return;
  up_ = up;
  SetBitmap(Art(up ? "zulART_MISC_TAB_UP" : "zulART_MISC_TAB_DOWN"));
}

// ---------------------------------------------------------------------------------------
// CategoryWithTabs

CategoryWithTabs::CategoryWithTabs(wxWindow* parent, int windowId, int titleTextId,
                                   const wxBitmap& menuIcon, const wxBitmap& tabIcon)
    : Category(parent, windowId, titleTextId, menuIcon),
      arrowLeft_(Art("zulART_MISC_TAB_ROTATE_ARROW_LEFT")),
      arrowLeftInactive_(Art("zulART_MISC_TAB_ROTATE_ARROW_LEFT_INACTIVE")),
      arrowRight_(Art("zulART_MISC_TAB_ROTATE_ARROW_RIGHT")),
      arrowRightInactive_(Art("zulART_MISC_TAB_ROTATE_ARROW_RIGHT_INACTIVE")),
      tabIcon_(tabIcon) {
  strip_ = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  strip_->SetBackgroundColour(kStripBackground);
  strip_->SetForegroundColour(*wxWHITE);
  strip_->SetFont(GuiFont(kTextFontPx));
  strip_->SetLabel(GetName() + "_TAB_PANEL");

  // The strip's background, outside the sizer.
  new wxStaticBitmap(strip_, wxID_ANY, Art("zulART_MISC_TAB_BACK"), wxPoint(0, 0));

  stripSizer_ = new wxBoxSizer(wxHORIZONTAL);
  categoryIcon_ = new wxStaticBitmap(strip_, wxID_ANY, tabIcon_);
  stripSizer_->Add(categoryIcon_, 0, wxTOP, kCategoryIconTop);
  leftArrow_ = new wxStaticBitmap(strip_, wxID_ANY, arrowLeft_);
  stripSizer_->Add(leftArrow_, 0, wxTOP, kArrowTop);
  for (int slot = 0; slot < kTabSlots; ++slot) {
    tabs_[slot] = new Tab(strip_, slot);
    tabs_[slot]->SetSizerItem(stripSizer_->Add(tabs_[slot], 0, 0, 0));
  }
  rightArrow_ = new wxStaticBitmap(strip_, wxID_ANY, arrowRight_);
  stripSizer_->Add(rightArrow_, 0, wxTOP, kArrowTop);
  stripSizer_->AddStretchSpacer(1);
  wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
  column->Add(kHeaderTopSpacer, kHeaderTopSpacer);
  projectText_ =
      AddHeaderRow(strip_, column, 0, "zulART_MISC_PROJECT", projectName_, besideProjectName_);
  taskText_ =
      AddHeaderRow(strip_, column, kTaskRowSpacer, "zulART_MISC_FILE", taskName_, besideTaskName_);
  // The stretch spacer keeps the column at the right end.
  stripSizer_->Add(column);
  strip_->SetSizer(stripSizer_);
  // The strip only shows: it handles no key, so it must never hold the keyboard (an arrow the
  // page leaves moves the toolkit's focus to the next window in its direction).
  strip_->SetCanFocus(false);
  UpdateTabs();
}

void CategoryWithTabs::AddPage(ZulPage* page) {
  page->Hide();
  pages_.push_back(page);
  broadcast_.push_back(page);
}

void CategoryWithTabs::NextPage() {
  const int n = static_cast<int>(pages_.size());
  if (n == 0) return;
  int next = current_ + 1;
  if (next >= n) next = 0;
  if (n <= kTabSlots) {
    selectedTab_ = next;
  } else if (next != 0 && selectedTab_ < kTabSlots - 2) {
    // The highlight stops at slot 3 and the strip scrolls; a wrap keeps the slot.
    ++selectedTab_;
  }
  Select(next);
}

void CategoryWithTabs::PrevPage() {
  const int n = static_cast<int>(pages_.size());
  if (n == 0) return;
  const int previous = current_ <= 0 ? n - 1 : current_ - 1;
  if (n <= kTabSlots) {
    selectedTab_ = previous;
  } else if (selectedTab_ > 1) {
    --selectedTab_;
  }
  Select(previous);
}

void CategoryWithTabs::SelectPage(ZulPage* page) {
  const int index = IndexOf(page);
  if (index < 0) return;
  if (static_cast<int>(pages_.size()) <= kTabSlots) {
    selectedTab_ = index;
  } else {
    // The highlight stays within slots 1 to 3 while the strip scrolls.
    selectedTab_ += index - current_;
    if (selectedTab_ < 1) selectedTab_ = 1;
    if (selectedTab_ > kTabSlots - 2) selectedTab_ = kTabSlots - 2;
  }
  Select(index);
}

void CategoryWithTabs::UpdateTabs() {
  const int n = static_cast<int>(pages_.size());
  arrowsActive_ = n > kTabSlots;
  leftArrow_->SetBitmap(arrowsActive_ ? arrowLeft_ : arrowLeftInactive_);
  rightArrow_->SetBitmap(arrowsActive_ ? arrowRight_ : arrowRightInactive_);
  for (int slot = 0; slot < kTabSlots; ++slot) {
    Tab* tab = tabs_[slot];
    tab->SetUp(slot == selectedTab_);
    if (slot < n) {
      // The strip is circular.
      const int page = ((current_ + slot - selectedTab_) % n + n) % n;
      tab->GetPageIcon()->SetBitmap(pages_[page]->GetTabIcon());
      tab->Show();
    } else {
      tab->GetPageIcon()->SetBitmap(wxNullBitmap);
      tab->Hide();
    }
  }
  LayoutPages();
}

void CategoryWithTabs::LayoutPages() {
  const wxPoint position = GetPosition();
  const wxSize size = GetSize();
  strip_->SetSize(position.x, position.y, size.x, kTabStripHeight);
  strip_->Layout();
  FitHeaderNames();
  for (Tab* tab : tabs_) {
    wxSizerItem* item = tab->GetSizerItem();
    if (item == nullptr || !tab->IsShown()) continue;
    const wxRect slot = item->GetRect();
    tab->GetPageIcon()->SetSize(
        wxRect(slot.GetPosition() + wxPoint(kTabIconOffsetX, kTabIconOffsetY), slot.GetSize()));
  }
  pageArea_ = wxRect(position.x, position.y + kTabStripHeight, size.x, size.y - kTabStripHeight);
  // The hidden pages take the area when they are shown (Select).
  if (ZulPage* page = GetCurrentPage()) page->SetSize(pageArea_);
}

void CategoryWithTabs::SetWarning(bool warning) {
  categoryIcon_->SetBitmap(warning ? warningIcon_ : tabIcon_);
}

void CategoryWithTabs::NotifyProjectChanged() {
  Category::NotifyProjectChanged();
  UpdateHeaderTexts(true);
}

void CategoryWithTabs::NotifyTaskChanged() {
  Category::NotifyTaskChanged();
  UpdateHeaderTexts(false);
}

void CategoryWithTabs::UpdateHeader() { UpdateHeaderTexts(true); }

void CategoryWithTabs::UpdateHeaderTexts(bool withProject) {
  const InstrumentSession::HeaderNames names = GetSession().ReadHeaderNames();
  if (withProject && names.project) projectName_ = *names.project;
  if ((!withProject || names.project) && names.task) taskName_ = *names.task;
  strip_->Layout();
  FitHeaderNames();
}

void CategoryWithTabs::FitHeaderNames() {
  const int stripWidth = strip_->GetClientSize().GetWidth();
  // Until the strip has its size there is nothing to measure against.
  int room = std::numeric_limits<int>::max() / 2;
  // The names have what the strip leaves right of its right arrow.
  if (stripWidth > 0) room = stripWidth - rightArrow_->GetRect().GetRight() - 1;
  bool changed = ShowName(projectText_, projectName_, room - besideProjectName_);
  changed = ShowName(taskText_, taskName_, room - besideTaskName_) || changed;
  if (changed) strip_->Layout();
}

// ---------------------------------------------------------------------------------------
// PageMgr

PageMgr::PageMgr(wxWindow* parent)
    : wxPanel(parent, kPageMgrId, wxDefaultPosition, wxDefaultSize, 0) {
  thePageMgr = this;
  RegisterZulEventTypes();
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_NAVIGATE), &PageMgr::OnNavigate, this);
  Bind(wxEVT_KEY_DOWN, &PageMgr::OnKeyDown, this);
  Bind(wxEVT_SIZE, &PageMgr::OnSize, this);
  Bind(wxEVT_SET_FOCUS, &PageMgr::OnSetFocus, this);
  Bind(wxEVT_NAVIGATION_KEY, &PageMgr::OnNavigationKey, this);
  // Mouse and show events end here.
  for (wxEventType type : std::initializer_list<wxEventType>{
           wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
           wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK,
           wxEVT_AUX1_DOWN, wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK, wxEVT_AUX2_DOWN, wxEVT_AUX2_UP,
           wxEVT_AUX2_DCLICK, wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW,
           wxEVT_MOUSEWHEEL}) {
    Bind(wxEventTypeTag<wxMouseEvent>(type), &PageMgr::OnIgnored, this);
  }
  Bind(wxEVT_SHOW, &PageMgr::OnIgnored, this);
}

PageMgr::~PageMgr() {
  if (thePageMgr == this) thePageMgr = nullptr;
}

void PageMgr::AddCategory(Category* category) { categories_.push_back(category); }

Category* PageMgr::GetCurrentCategory() const {
  return current_ >= 0 && current_ < static_cast<int>(categories_.size()) ? categories_[current_]
                                                                          : nullptr;
}

ZulPage* PageMgr::GetCurrentPage() const {
  Category* category = GetCurrentCategory();
  return category != nullptr ? category->GetCurrentPage() : nullptr;
}

void PageMgr::LeaveShownPage(bool enterAgain) {
  ZulPage* page = GetCurrentPage();
  if (page == nullptr || !page->IsActive()) return;
  page->OnDeactivate();
  if (enterAgain) page->OnActivate();
}

void PageMgr::NotifyProjectChanged(wxEvent& event) {
  for (Category* category : categories_) {
    category->NotifyProjectChanged();
    category->NotifyTaskChanged();
  }
  event.Skip();
}

void PageMgr::NotifyTaskChanged(wxEvent& event) {
  for (Category* category : categories_) category->NotifyTaskChanged();
  event.Skip();
}

void PageMgr::UpdateHeaders() {
  for (Category* category : categories_) category->UpdateHeader();
  Refresh();
}

void PageMgr::NotifyResultStored(int measureId) {
  if (Category* category = GetCurrentCategory()) category->NotifyResultStored(measureId);
}

void PageMgr::NotifyMeasuring(int measuring) {
  if (Category* category = GetCurrentCategory()) category->NotifyMeasuring(measuring);
}

void PageMgr::NotifyTxStopState(bool stopEngaged) {
  if (Category* category = GetCurrentCategory()) category->NotifyTxStopState(stopEngaged);
}

void PageMgr::NotifyLogRecord(ZulEvent& event) {
  if (Category* category = GetCurrentCategory()) category->NotifyLogRecord(event);
}

void PageMgr::SetWarning(bool warning) {
  if (Category* category = GetCurrentCategory()) category->SetWarning(warning);
}

void PageMgr::ShowWindow(int id) {
  Category* target = nullptr;
  for (Category* category : categories_) {
    if (category->GetId() == id) {
      target = category;
      break;
    }
    for (ZulPage* page : category->GetPages()) {
      if (page->HasId(id)) {
        category->SelectPage(page);
        target = category;
        break;
      }
    }
    if (target != nullptr) break;
  }
  if (target != nullptr) MakeCurrent(target);
}

void PageMgr::SelectCategory(Category* category) {
  if (category == nullptr) {
    if (categories_.empty()) return;
    category = categories_.front();
  }
  MakeCurrent(category);
}

void PageMgr::MakeCurrent(Category* target) {
  Category* current = GetCurrentCategory();
  if (target == current) return;
  if (current != nullptr) {
    current->SetWarning(false);
    current->Hide();
    current->Lower();
    ZulPage* page = current->GetCurrentPage();
    if (page != nullptr && page->IsActive()) page->OnDeactivate();
  }
  for (size_t i = 0; i < categories_.size(); ++i) {
    if (categories_[i] == target) current_ = static_cast<int>(i);
  }
  target->SetSize(wxRect(GetPosition(), GetSize()));
  Refresh();
  target->Show();
  target->Raise();
  FocusUnlessADialogIsOpen(target);
  target->ShowCurrentPage();
  // A page chosen while its category was hidden (a menu choice in another category) took the
  // focus before any of its parts was on the screen, with its own window, which takes no page
  // keys: its parts take it now, not at the frame's next idle, after the operator's next keys.
  // Before the frame is first shown the frame's idle hands the keys over as ever.
  ZulPage* page = target->GetCurrentPage();
  if (page != nullptr && page->IsShownOnScreen() && !page->HasKeyboard() &&
      NewestDialogOnScreen() == nullptr) {
    page->TakeKeyboard();
  }
}

void PageMgr::OnNavigate(ZulEvent& event) {
  Category* category = GetCurrentCategory();
  if (category == nullptr) return;
  ZulPage* page = category->GetCurrentPage();
  switch (event.number) {
    case NAVIGATE_NEXT_PAGE:
      category->NextPage();
      break;
    case NAVIGATE_PREVIOUS_PAGE:
      category->PrevPage();
      break;
    case NAVIGATE_NEXT_VIEW:
      if (page != nullptr) page->NextView();
      break;
    case NAVIGATE_PREVIOUS_VIEW:
      if (page != nullptr) page->PrevView();
      break;
    default:
      break;
  }
}

void PageMgr::OnKeyDown(wxKeyEvent& event) {
  const bool shift = (event.GetModifiers() & wxMOD_SHIFT) != 0;
  const bool ctrl = (event.GetModifiers() & wxMOD_CONTROL) != 0;
  if (event.GetKeyCode() == WXK_TAB) {
    Category* category = GetCurrentCategory();
    ZulPage* page = GetCurrentPage();
    if (!ctrl && category != nullptr) {
      if (shift) {
        category->PrevPage();
      } else {
        category->NextPage();
      }
    } else if (ctrl && page != nullptr) {
      if (shift) {
        page->PrevView();
      } else {
        page->NextView();
      }
    }
    return;
  }
  if (event.GetKeyCode() == WXK_ALT) {
    OpenMainMenu(event);
    return;
  }
  event.Skip();
}

void PageMgr::OnSize(wxSizeEvent& event) {
  for (Category* category : categories_) category->SetSize(wxRect(GetPosition(), GetSize()));
  event.Skip();
}

void PageMgr::OnSetFocus(wxFocusEvent& event) {
  if (ZulPage* page = GetCurrentPage()) page->SetFocus();
  event.Skip();
}

void PageMgr::OnNavigationKey(wxNavigationKeyEvent& event) {
  if (!event.IsWindowChange()) {
    if (GetParent() != nullptr) GetParent()->GetEventHandler()->ProcessEvent(event);
    return;
  }
  const int count = static_cast<int>(categories_.size());
  if (count == 0) return;
  const int step = event.GetDirection() ? 1 : count - 1;
  SelectCategory(categories_[(std::max(current_, 0) + step) % count]);
}

// ---------------------------------------------------------------------------------------
// References of the main menu

void CategRef::Activate() {
  if (PageMgr* pageMgr = GetPageMgr()) pageMgr->SelectCategory(category_);
}

void PageRef::Activate() {
  Category* category = CategoryOf(page_);
  if (category == nullptr) return;
  category->SelectPage(page_);
  if (PageMgr* pageMgr = GetPageMgr()) pageMgr->SelectCategory(category);
}

void PageViewRef::Activate() {
  MultiViewPage* page = dynamic_cast<MultiViewPage*>(view_->GetParent());
  if (page == nullptr) return;
  page->SwitchToView(view_);
  Category* category = CategoryOf(page);
  if (category == nullptr) return;
  category->SelectPage(page);
  if (PageMgr* pageMgr = GetPageMgr()) pageMgr->SelectCategory(category);
}

int PageViewRef::GetId() { return view_->wxWindow::GetId(); }
