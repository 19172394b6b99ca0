// The tree main menu (see main_menu.h).
#include "gui/framework/main_menu.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

#include "core/translation.h"
#include "core/ui_message_server.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/fonts.h"
#include "gui/framework/page_mgr.h"

namespace {

constexpr int kMenuTitleText = 67;
// Sizes of the tree's item images and of its expand buttons.
constexpr int kItemImageSize = 32;
constexpr int kButtonImageSize = 22;
const wxColour kTreeBackground(79, 129, 189);

MainMenu* theMenu = nullptr;
bool menuOpen = false;

PageMgrRef* RefOf(wxTreeCtrl* tree, const wxTreeItemId& item) {
  return item.IsOk() ? dynamic_cast<PageMgrRef*>(tree->GetItemData(item)) : nullptr;
}

}  // namespace

MainMenu::MainMenu(PageMgr* pageMgr)
    : KeypadDialog(pageMgr, Translate(kMenuTitleText), wxDefaultPosition,
                   wxSize(kMainMenuWidth, kMainMenuHeight), wxDEFAULT_DIALOG_STYLE),
      pageMgr_(pageMgr) {
  SetMinSize(wxSize(kMainMenuWidth, kMainMenuHeight));
  tree_ =
      new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT);
  tree_->SetFont(GuiFont(kMenuTreeFontPx));
  tree_->SetBackgroundColour(kTreeBackground);
  tree_->SetForegroundColour(wxColour(255, 255, 255));
  tree_->SetThemeEnabled(false);

  // Collapsed, collapsed selected, expanded, expanded selected.
  wxImageList* buttons = new wxImageList(kButtonImageSize, kButtonImageSize, true);
  for (const char* id : {"zulART_MISC_TREE_ARROW_RIGHT", "zulART_MISC_TREE_ARROW_RIGHT",
                         "zulART_MISC_TREE_ARROW_DOWN", "zulART_MISC_TREE_ARROW_DOWN"}) {
    AddImageIfValid(*buttons, wxArtProvider::GetBitmap(id, wxART_OTHER));
  }
  tree_->AssignButtonsImageList(buttons);

  BuildTree();
  // The tree fills the menu, however many other windows the dialog comes to hold.
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(tree_, 1, wxEXPAND);
  SetSizer(box);

  Bind(wxEVT_SHOW, &MainMenu::OnShow, this);
  tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, &MainMenu::OnActivated, this);
  tree_->Bind(wxEVT_TREE_ITEM_EXPANDED, &MainMenu::OnExpanded, this);
  Hide();
}

MainMenu::~MainMenu() {
  if (theMenu == this) {
    theMenu = nullptr;
    menuOpen = false;
  }
}

void MainMenu::BuildTree() {
  tree_->DeleteAllItems();
  wxImageList* images = new wxImageList(kItemImageSize, kItemImageSize, true);
  const wxTreeItemId root = tree_->AddRoot("Root");
  for (Category* category : pageMgr_->GetCategories()) {
    const int image = AddImageIfValid(*images, category->GetMenuIcon());
    const wxTreeItemId item =
        tree_->AppendItem(root, category->GetName(), image, -1, new CategRef(category));
    category->SetTreeItem(item);
    for (ZulPage* page : category->GetPages()) page->AddToTree(tree_, item, images);
  }
  tree_->AssignImageList(images);
  SelectCurrentItem();
  tree_->SetFocus();
}

wxTreeItemId MainMenu::CurrentItem() const {
  Category* category = pageMgr_->GetCurrentCategory();
  if (category == nullptr) return wxTreeItemId();
  ZulPage* page = category->GetCurrentPage();
  return page != nullptr ? page->GetTreeItem() : category->GetTreeItem();
}

void MainMenu::SelectCurrentItem() {
  const wxTreeItemId item = CurrentItem();
  if (!item.IsOk()) return;
  tree_->SelectItem(item);
  tree_->EnsureVisible(item);
}

void MainMenu::OnShow(wxShowEvent& event) {
  if (event.IsShown()) {
    tree_->UnselectAll();
    wxTreeItemIdValue cookie;
    const wxTreeItemId root = tree_->GetRootItem();
    if (root.IsOk()) {
      for (wxTreeItemId item = tree_->GetFirstChild(root, cookie); item.IsOk();
           item = tree_->GetNextChild(root, cookie)) {
        tree_->CollapseAllChildren(item);
      }
    }
    SelectCurrentItem();
    SetFocus();
  }
  event.Skip();
}

void MainMenu::EndWithSelection() {
  PageMgrRef* ref = RefOf(tree_, tree_->GetSelection());
  menuOpen = false;
  Leave(ref != nullptr ? ref->GetId() : wxID_CANCEL);
}

void MainMenu::OnCancelKey() {
  menuOpen = false;
  Leave(wxID_CANCEL);
}

bool MainMenu::OnOwnKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      EndWithSelection();
      return true;
    case WXK_ALT:
      OnCancelKey();
      return true;
    case WXK_LEFT: {
      // Collapsed here; the tree's own Left then moves to the parent item.
      const wxTreeItemId selected = tree_->GetSelection();
      if (selected.IsOk()) tree_->Collapse(selected);
      return false;
    }
    default:
      return false;
  }
}

void MainMenu::OnActivated(wxTreeEvent& /*event*/) { EndWithSelection(); }

void MainMenu::OnExpanded(wxTreeEvent& event) {
  event.Skip();
  // A category opened near the bottom would show its pages below the screen's edge: they are
  // scrolled into view, as far as that keeps the category itself in view.
  const wxTreeItemId item = event.GetItem();
  if (!item.IsOk()) return;
  const wxTreeItemId last = tree_->GetLastChild(item);
  if (last.IsOk()) tree_->EnsureVisible(last);
  tree_->EnsureVisible(item);
}

void CreateMainMenu(PageMgr* pageMgr) {
  if (theMenu == nullptr && pageMgr != nullptr) theMenu = new MainMenu(pageMgr);
}

void OpenMainMenu(wxKeyEvent& /*event*/) {
  if (theMenu == nullptr) return;
  if (menuOpen) {
    // Only while the menu's own loop runs (an Alt that reached a page meanwhile): it closes.
    theMenu->Leave(wxID_CANCEL);
    menuOpen = false;
    return;
  }
  // The flag follows the modal loop: however the loop ends (the menu's keys, the toolkit's
  // close, the shut-down ending the innermost dialog, a modal hook answering at once), the
  // menu is no longer open once it returns, and the next Alt opens it again.
  menuOpen = true;
  const int result = theMenu->ShowModal();
  menuOpen = false;
  if (result == wxID_CANCEL) return;
  ZulEvent event(zulEVT_SHOW_WINDOW);
  event.number = result;
  event.value = 0;
  if (wxWindow* parent = theMenu->GetParent()) parent->GetEventHandler()->AddPendingEvent(event);
}

void RebuildMainMenu() {
  if (theMenu != nullptr) theMenu->BuildTree();
}

MainMenu* GetMainMenu() { return theMenu; }

bool IsMainMenuOpen() { return menuOpen; }
