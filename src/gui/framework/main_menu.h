// The navigation menu that Alt opens: a modal dialog with a tree of the categories and their
// pages (and views), each with its menu icon. Return on an entry closes the menu and queues a
// show-window request for its window id, which climbs from the page manager to the main frame.
// One menu exists for the life of the main window. GUI thread only.
#pragma once

#include <wx/event.h>
#include <wx/treectrl.h>

#include "gui/framework/keypad_dialog.h"

class PageMgr;

// Size of the menu, also its least size.
constexpr int kMainMenuWidth = 408;
constexpr int kMainMenuHeight = 480;

class MainMenu : public KeypadDialog {
 public:
  explicit MainMenu(PageMgr* pageMgr);
  ~MainMenu() override;

  bool AcceptsFocus() const override { return true; }
  bool AcceptsFocusRecursively() const override { return true; }

  // Deletes the tree's items and builds them again from the page manager.
  void BuildTree();
  wxTreeCtrl* GetTree() const { return tree_; }

 protected:
  bool OnOwnKey(wxKeyEvent& event) override;
  void OnCancelKey() override;

 private:
  // The item of the current category's current page, else the category's own item.
  wxTreeItemId CurrentItem() const;
  void SelectCurrentItem();
  void OnShow(wxShowEvent& event);
  void OnActivated(wxTreeEvent& event);
  void OnExpanded(wxTreeEvent& event);
  // Ends the modal loop with the selected item's window id (Cancel without one).
  void EndWithSelection();

  wxTreeCtrl* tree_;
  PageMgr* pageMgr_;
};

// Creates the menu once, with the page manager as parent.
void CreateMainMenu(PageMgr* pageMgr);
// The Alt key's action: closes the menu when it is flagged open, else shows it modally and
// queues the chosen window id as a show-window request. Nothing before CreateMainMenu.
void OpenMainMenu(wxKeyEvent& event);
// Builds the menu's tree again, when the menu exists.
void RebuildMainMenu();
// The menu, or null before CreateMainMenu.
MainMenu* GetMainMenu();
// Whether the menu is flagged open.
bool IsMainMenuOpen();
