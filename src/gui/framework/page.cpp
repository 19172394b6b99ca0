// Page base, views, multi-view, image and placeholder pages (see page.h).
#include "gui/framework/page.h"

#include <wx/artprov.h>
#include <wx/statline.h>
#include <wx/utils.h>

#include "core/translation.h"
#include "core/ui_message_server.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/key_catcher.h"
#include "gui/framework/main_menu.h"
#include "gui/framework/page_mgr.h"
#include "platform/device_provider.h"

namespace {

// Builds the pages and views of the screen. A page puts a header (its title, plus a view selector
// of two arrows and a view name that stays hidden until a name is set) above optional content. A
// view does the same inside its page, with fixed-width title and name texts. MultiViewPage stacks
// its views over its client area, shows one at a time, and passes measuring, transmitter-stop, log
// and stored-result notices only to the current one. Keys on a page become queued navigation
// events, or open the main or context menu. StopMeasuringAndPowerOff stops a running measurement,
// waits a bounded time for it, then powers off.
const wxColour kHeaderTextColour(0, 32, 96);
const wxColour kViewSelectorBackground(252, 232, 82);
// Room around the header and the gap of its texts from the page's edges.
constexpr int kHeaderSpacer = 4;
// Left gap of the page title and the gap beside each view-selector arrow.
constexpr int kHeaderBorder = 8;
// The view header's fixed text widths.
constexpr int kViewTitleWidth = 300;
constexpr int kViewNameWidth = 150;
constexpr int kViewNameRightBorder = 5;

// The look of pages and views: white, header colour, "DejaVu" 10 pt bold.
void ApplyPageLook(wxWindow* window) {
  window->SetBackgroundColour(wxColour(255, 255, 255));
  window->SetForegroundColour(kHeaderTextColour);
  window->SetFont(GuiFont(kTextFontPx));
}

// Header, separator and content of a page or view in one vertical sizer.
wxBoxSizer* LayOutPage(wxWindow* page, wxSizer* header, bool separator, wxWindow* content,
                       int contentFlags) {
  // The order is spacer, header, spacer, optional line, then content with proportion 1, so the
  // content takes all the height left. The sizer becomes the page's own, and AddContent later
  // appends to it.
  wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(kHeaderSpacer, kHeaderSpacer);
  sizer->Add(header, 0, wxEXPAND | wxALL, 0);
  sizer->Add(kHeaderSpacer, kHeaderSpacer);
  if (separator) {
    sizer->Add(new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL),
               0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  }
  // Null content leaves the bottom empty; AddContent can fill it after the header and separator.
  if (content != nullptr) sizer->Add(content, 1, contentFlags);
  page->SetSizer(sizer);
  return sizer;
}

// Queues a navigation event on the page; it climbs to the page manager.
void PostNavigate(wxWindow* page, int code) {
  ZulEvent event(zulEVT_NAVIGATE);
  event.number = code;
  // The event is queued as a copy, so it is handled from the event loop after the key handler has
  // returned.
  page->GetEventHandler()->AddPendingEvent(event);
}

// The header's view-selector arrow.
wxStaticBitmap* NewViewArrow(wxWindow* page, int id, const char* artId) {
  const wxBitmap bitmap = wxArtProvider::GetBitmap(artId, wxART_OTHER);
  wxStaticBitmap* arrow = new wxStaticBitmap(page, id, bitmap);
  // A bitmap that could not be read gives -1, which leaves the arrow's width free. Equal min and
  // max sizes otherwise pin the width to the bitmap.
  const int width = bitmap.IsOk() ? bitmap.GetWidth() : -1;
  arrow->SetMinSize(wxSize(width, -1));
  arrow->SetMaxSize(wxSize(width, -1));
  arrow->SetBackgroundColour(kViewSelectorBackground);
  return arrow;
}

}  // namespace

// A function-local static: built on first use and shared by every caller. Its polls and periodMs
// bound the wait in StopMeasuringAndPowerOff.
ShutdownStopWait& GetShutdownStopWait() {
  static ShutdownStopWait wait;
  return wait;
}

// ---------------------------------------------------------------------------------------
// ZulPage

ZulPage::ZulPage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
                 const wxBitmap& tabIcon, bool flag)
    : wxPanel(parent, windowId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      titleTextId_(titleTextId),
      menuIcon_(menuIcon),
      tabIcon_(tabIcon),
      flag_(flag) {
  ApplyPageLook(this);
  Bind(wxEVT_KEY_DOWN, &ZulPage::OnKeyDown, this);
  Hide();
}

ZulPage::~ZulPage() = default;

wxString ZulPage::GetName() const { return Translate(titleTextId_); }

void ZulPage::BuildPage(bool separator) {
  wxSizer* header = CreateHeader();
  // The header is made first, so CreateContent overrides can rely on the title and selector
  // windows already existing.
  content_ = CreateContent();
  LayOutPage(this, header, separator, content_, wxEXPAND);
}

wxWindow* ZulPage::CreateContent() {
  // The content of pages that do not override CreateContent.
  return new wxStaticText(this, wxID_ANY, "NOT YET IMPLEMENTED");
}

void ZulPage::BuildPageWithoutContent(bool separator) {
  LayOutPage(this, CreateHeader(), separator, nullptr, wxEXPAND);
}

// Pairs with BuildPageWithoutContent: it needs the sizer that LayOutPage set, and appends the
// content at its bottom. Layout places the new child.
void ZulPage::AddContent() {
  content_ = CreateContent();
  if (content_ != nullptr) GetSizer()->Add(content_, 1, wxEXPAND);
  Layout();
}

wxSizer* ZulPage::CreateHeader() {
  wxBoxSizer* header = new wxBoxSizer(wxHORIZONTAL);
  // GetTitle is virtual. By default it is the translated name of titleTextId_, so UpdateTitle can
  // show a changed title later.
  titleText_ = new wxStaticText(this, wxID_ANY, GetTitle());
  titleText_->SetForegroundColour(kHeaderTextColour);
  header->Add(titleText_, 1, wxLEFT, kHeaderBorder);
  header->AddStretchSpacer(1);
  leftArrow_ = NewViewArrow(this, kViewArrowLeftId, "zulART_MISC_THUMBW_LEFT");
  header->Add(leftArrow_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN,
              kHeaderBorder);
  // A placeholder label, replaced by SetViewName before the selector is ever shown.
  viewNameText_ = new wxStaticText(this, wxID_ANY, "<- TESTTEXT ->");
  viewNameText_->SetBackgroundColour(kViewSelectorBackground);
  // Reserving space while hidden keeps the header's width the same whether or not the selector
  // shows, so the title never moves.
  header->Add(viewNameText_, 0, wxRESERVE_SPACE_EVEN_IF_HIDDEN, 0);
  rightArrow_ = NewViewArrow(this, kViewArrowRightId, "zulART_MISC_THUMBW_RIGHT");
  header->Add(rightArrow_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRESERVE_SPACE_EVEN_IF_HIDDEN,
              kHeaderBorder);
  ShowViewSelector(false);
  return header;
}

wxString ZulPage::GetTitle() { return GetName(); }

bool ZulPage::HasId(int id) { return id == GetId(); }

void ZulPage::UpdateTitle() {
  // Null until CreateHeader has run, for example on a page that has not been built.
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
}

wxTreeItemId ZulPage::AddPageItem(wxTreeCtrl* tree, const wxTreeItemId& parent,
                                  wxImageList* images) {
  // The item data (a PageRef to this page) links the tree entry back to the page. treeItem_ is
  // kept for the page's own tree lookups.
  const int image = AddImageIfValid(*images, menuIcon_);
  treeItem_ = tree->AppendItem(parent, GetName(), image, -1, new PageRef(this));
  return treeItem_;
}

wxTreeItemId ZulPage::AddToTree(wxTreeCtrl* tree, const wxTreeItemId& parent, wxImageList* images) {
  return AddPageItem(tree, parent, images);
}

void ZulPage::ShowViewSelector(bool show) {
  // The arrows are made in the same CreateHeader call as the name text, so this one check covers
  // all three.
  if (viewNameText_ == nullptr) return;
  viewNameText_->Show(show);
  leftArrow_->Show(show);
  rightArrow_->Show(show);
}

void ZulPage::SetViewName(const wxString& name) {
  if (viewNameText_ == nullptr) return;
  viewNameText_->SetLabel(name);
  ShowViewSelector(true);
  // The new label can change the text's width, so the header is laid out again.
  Layout();
}

bool ZulPage::HasKeyboard() const {
  wxWindow* focus = FindFocus();
  // With none of its parts able to take it, the toolkit names the page (or its view) as the
  // focus, but the page's own window takes no keys: it had parts when it was made.
  return focus != nullptr && focus != this && dynamic_cast<PageView*>(focus) == nullptr &&
         IsDescendant(focus) && focus->IsEnabled() && focus->IsShownOnScreen();
}

void ZulPage::TakeKeyboard() {
  // Focus is offered to the page first. Only when no visible, enabled part ends up with it is the
  // KeyCatcher used; it is made on first need and reused.
  SetFocus();
  if (HasKeyboard()) return;
  if (keyCatcher_ == nullptr) keyCatcher_ = new KeyCatcher(this);
  keyCatcher_->Catch();
}

void ZulPage::OnKeyDown(wxKeyEvent& event) {
  const bool shift = (event.GetModifiers() & wxMOD_SHIFT) != 0;
  switch (event.GetKeyCode()) {
    case WXK_TAB:
      // Tab goes to the next page and Shift+Tab to the previous one. Returning without Skip
      // consumes the key.
      PostNavigate(this, shift ? NAVIGATE_PREVIOUS_PAGE : NAVIGATE_NEXT_PAGE);
      return;
    case WXK_ALT:
      OpenMainMenu(event);
      return;
    // Only Shift+Left and Shift+Right switch views. Plain arrows break out to Skip and go on to
    // default handling.
    case WXK_LEFT:
      if (shift) {
        PostNavigate(this, NAVIGATE_PREVIOUS_VIEW);
        return;
      }
      break;
    case WXK_RIGHT:
      if (shift) {
        PostNavigate(this, NAVIGATE_NEXT_VIEW);
        return;
      }
      break;
    case WXK_F11:
      ShowContextMenu();
      return;
    default:
      break;
  }
  event.Skip();
}

void StopMeasuringAndPowerOff(wxWindow* parent) {
  InstrumentSession& measuring = GetSession();
  // With no measurement running, the power goes off at once without a dialog.
  if (measuring.IsMeasuring()) {
    measuring.StopMeasuring();
    const ShutdownStopWait& wait = GetShutdownStopWait();
    ZulProgressDialog dialog("Stop measure", "Wait for measuring to stop", wait.polls, parent,
                             wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
    // The loop ends at the first poll that finds the measurement stopped, or after wait.polls
    // polls. For example, 50 polls of 100 ms wait at most about 5 s. The power goes off either
    // way.
    for (int poll = 0; poll < wait.polls && measuring.IsMeasuring(); ++poll) {
      wxMilliSleep(wait.periodMs);
      // Pulse keeps the dialog moving while the GUI thread sleeps between polls.
      dialog.Pulse(wxEmptyString);
    }
  }
  // Through the platform seam: the board powers off, the simulator records the request.
  GetDeviceProvider().Power().PowerOff();
}

// ---------------------------------------------------------------------------------------
// PageView

PageView::PageView(wxWindow* parent, int windowId, int titleTextId)
    : wxPanel(parent, windowId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      titleTextId_(titleTextId) {
  ApplyPageLook(this);
  Bind(wxEVT_KEY_DOWN, &PageView::OnKeyDown, this);
  Hide();
}

wxString PageView::GetName() const { return Translate(titleTextId_); }

void PageView::BuildPage(bool separator) {
  wxSizer* header = CreateHeader();
  LayOutPage(this, header, separator, CreateContent(), wxEXPAND | wxALL);
}

wxWindow* PageView::CreateContent() {
  return new wxStaticText(this, wxID_ANY, "VIEW NOT YET IMPLEMENTED");
}

wxSizer* PageView::CreateHeader() {
  wxBoxSizer* header = new wxBoxSizer(wxHORIZONTAL);
  // A view whose parent is not a ZulPage gets an empty title.
  ZulPage* page = dynamic_cast<ZulPage*>(GetParent());
  titleText_ = new wxStaticText(this, wxID_ANY, page != nullptr ? page->GetTitle() : wxString(),
                                wxDefaultPosition, wxSize(kViewTitleWidth, -1), wxST_NO_AUTORESIZE);
  titleText_->SetForegroundColour(kHeaderTextColour);
  header->Add(titleText_, 0, wxLEFT, kHeaderBorder);
  header->AddStretchSpacer(1);
  viewNameText_ = new wxStaticText(this, wxID_ANY, GetTitle(), wxDefaultPosition,
                                   wxSize(kViewNameWidth, -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  viewNameText_->SetForegroundColour(kHeaderTextColour);
  header->Add(viewNameText_, 0, wxRIGHT, kViewNameRightBorder);
  return header;
}

wxString PageView::GetTitle() { return GetName(); }

void PageView::UpdateHeader() {
  ZulPage* page = dynamic_cast<ZulPage*>(GetParent());
  if (titleText_ != nullptr && page != nullptr) titleText_->SetLabel(page->GetTitle());
  if (viewNameText_ != nullptr) viewNameText_->SetLabel(GetTitle());
  // Refreshing the header also gives the view the focus.
  SetFocus();
}

void PageView::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F11) {
    ShowContextMenu();
    return;
  }
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// MultiViewPage

MultiViewPage::MultiViewPage(wxWindow* parent, int windowId, int titleTextId,
                             const wxBitmap& menuIcon, const wxBitmap& tabIcon, bool flag)
    : ZulPage(parent, windowId, titleTextId, menuIcon, tabIcon, flag) {
  // OnSize keeps every view covering the page's client area.
  Bind(wxEVT_SIZE, &MultiViewPage::OnSize, this);
}

void MultiViewPage::AddView(PageView* view) {
  // Views are added hidden. GetCurrentView checks current_ against the views' range, so it gives
  // null until a view has been switched to.
  view->Hide();
  views_.push_back(view);
}

PageView* MultiViewPage::GetCurrentView() const {
  return current_ >= 0 && current_ < static_cast<int>(views_.size()) ? views_[current_] : nullptr;
}

void MultiViewPage::SwitchToView(PageView* view) {
  PageView* old = GetCurrentView();
  // Switching to the shown view only makes sure it is active; it is not hidden and shown again.
  if (view == old) {
    ActivateCurrentView();
    return;
  }
  if (old != nullptr) {
    old->Hide();
    // Deactivation must come before current_ changes, since DeactivateCurrentView acts on the view
    // current_ indexes. Lowering puts it below the next view.
    DeactivateCurrentView();
    old->Lower();
  }
  // The index is found by search; with a view added twice, its last position wins.
  for (size_t i = 0; i < views_.size(); ++i) {
    if (views_[i] == view) current_ = static_cast<int>(i);
  }
  // The view is sized to the client area before it is shown, then activated and raised above the
  // lowered old view.
  view->SetSize(wxRect(GetClientAreaOrigin(), GetClientSize()));
  view->Show();
  ActivateCurrentView();
  view->Raise();
  view->SetFocus();
}

void MultiViewPage::NextView() {
  if (views_.empty()) return;
  const int count = static_cast<int>(views_.size());
  // Wraps at the end. With 3 views and current 2, (2+1)%3 = 0. With none current, the first view
  // is chosen.
  SwitchToView(views_[current_ < 0 ? 0 : (current_ + 1) % count]);
}

void MultiViewPage::PrevView() {
  if (views_.empty()) return;
  const int count = static_cast<int>(views_.size());
  // Adding count-1 instead of subtracting 1 keeps the modulo non-negative. With 3 views and
  // current 0, (0+3-1)%3 = 2.
  SwitchToView(views_[current_ < 0 ? 0 : (current_ + count - 1) % count]);
}

// Besides answering, a match on a view's id switches the page to that view.
bool MultiViewPage::HasId(int id) {
  if (id == GetId()) return true;
  for (PageView* view : views_) {
    if (view->GetId() == id) {
      SwitchToView(view);
      return true;
    }
  }
  return false;
}

void MultiViewPage::UpdateTitle() {
  ZulPage::UpdateTitle();
  // After the title is refreshed, the first view is shown if none is current; otherwise the
  // current one is activated.
  ShowCurrentView();
}

wxTreeItemId MultiViewPage::GetTreeItem() {
  PageView* view = GetCurrentView();
  // The tree entry of the current view, or the page's own entry while no view is current.
  return view != nullptr ? view->GetTreeItem() : treeItem_;
}

wxTreeItemId MultiViewPage::AddToTree(wxTreeCtrl* tree, const wxTreeItemId& parent,
                                      wxImageList* images) {
  const wxTreeItemId pageItem = AddPageItem(tree, parent, images);
  // The views share one image, added once to each item image list.
  static wxImageList* imagesWithViewIcon = nullptr;
  static int viewIcon = -1;
  if (imagesWithViewIcon != images) {
    viewIcon =
        AddImageIfValid(*images, wxArtProvider::GetBitmap("zulART_MAIN_MENU_NO_ICON", wxART_OTHER));
    imagesWithViewIcon = images;
  }
  for (PageView* view : views_) {
    view->SetTreeItem(
        tree->AppendItem(pageItem, view->GetName(), viewIcon, -1, new PageViewRef(view)));
  }
  PageView* current = GetCurrentView();
  return current != nullptr ? current->GetTreeItem() : pageItem;
}

void MultiViewPage::OnMeasureStateChanged(int measuring) {
  // Only the current view is told; hidden views receive none of these notices.
  if (PageView* view = GetCurrentView()) view->OnMeasureStateChanged(measuring);
}

void MultiViewPage::OnTxStopStateChanged(bool stopEngaged) {
  if (PageView* view = GetCurrentView()) view->OnTxStopStateChanged(stopEngaged);
}

void MultiViewPage::OnLogRecord(ZulEvent& event) {
  if (PageView* view = GetCurrentView()) view->OnLogRecord(event);
}

void MultiViewPage::OnResultStored(int measureId) {
  if (PageView* view = GetCurrentView()) view->OnResultStored(measureId);
}

void MultiViewPage::ShowCurrentView() {
  // The first view is chosen only when none is current and there are views; otherwise the current
  // one is activated.
  if (GetCurrentView() == nullptr && !views_.empty()) {
    SwitchToView(views_.front());
  } else {
    ActivateCurrentView();
  }
}

void MultiViewPage::ActivateCurrentView() {
  PageView* view = GetCurrentView();
  // The IsActive check keeps OnActivate from running twice on the same view, for example when it
  // is switched to again.
  if (view != nullptr && !view->IsActive()) view->OnActivate();
}

void MultiViewPage::DeactivateCurrentView() {
  PageView* view = GetCurrentView();
  if (view != nullptr && view->IsActive()) view->OnDeactivate();
}

void MultiViewPage::OnSize(wxSizeEvent& event) {
  const wxRect area(GetClientAreaOrigin(), GetClientSize());
  // All views are resized, not only the current one, so a later switch finds each already fitting.
  // Skip lets default size handling go on.
  for (PageView* view : views_) view->SetSize(area);
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// ImagePage, DummyPage

ImagePage::ImagePage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
                     const wxBitmap& tabIcon, const wxBitmap& image, bool flag)
    : ZulPage(parent, windowId, titleTextId, menuIcon, tabIcon, flag), image_(image) {}

// ImagePage does not build itself; a subclass's BuildPage call places this bitmap as the content.
wxWindow* ImagePage::CreateContent() { return new wxStaticBitmap(this, wxID_ANY, image_); }

DummyPage::DummyPage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
                     const wxBitmap& tabIcon, bool flag)
    : ImagePage(parent, windowId, titleTextId, menuIcon, tabIcon, wxNullBitmap, flag) {
  // Called in the constructor, so the virtual CreateContent resolves to DummyPage's own override.
  BuildPage(false);
}

// Gives the placeholder text instead of ImagePage's bitmap; this page's image is the null bitmap.
wxWindow* DummyPage::CreateContent() { return ZulPage::CreateContent(); }
