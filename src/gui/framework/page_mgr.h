// The page manager fills the main frame: it holds the categories, shows exactly one of them,
// and routes navigation, focus, worker notifications and show-window requests to the right
// category and page. A category shows exactly one of its pages and (with tabs) draws a
// 50-pixel strip of page icons, scroll arrows and the names of the open project and task.
// The main menu's tree items carry references that show a category, page or view by the same
// rules. GUI thread only.
#pragma once

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <array>
#include <vector>

#include "gui/framework/page.h"

class PageView;

// Window id of the page manager.
constexpr int kPageMgrId = 7010;
// Height of a category's tab strip.
constexpr int kTabStripHeight = 50;
// Number of tab slots on the strip.
constexpr int kTabSlots = 5;

class Category : public wxPanel {
 public:
  Category(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon);

  // The translated title.
  wxString GetName() const override;

  virtual void PrevPage() {}
  virtual void NextPage() {}
  virtual void ShowCurrentPage();
  virtual void NotifyProjectChanged();
  virtual void NotifyTaskChanged();
  virtual void LayoutPages() {}
  virtual void UpdateTabs() {}
  // Nothing when the page is not one of this category's.
  virtual void SelectPage(ZulPage* page);
  // The one way pages change: deactivates and hides the shown page, shows the page at index
  // (the first for -1) and activates it when it is not active. An index outside the pages
  // does nothing.
  virtual void Select(int index);
  virtual void SetWarning(bool /*warning*/) {}
  virtual void NotifyLogRecord(ZulEvent& event);
  virtual void NotifyMeasuring(int measuring);
  virtual void NotifyTxStopState(bool stopEngaged);
  virtual void NotifyResultStored(int measureId);
  virtual void UpdateHeader() {}

  const std::vector<ZulPage*>& GetPages() const { return pages_; }
  int GetCurrentIndex() const { return current_; }
  // The shown page, or null.
  ZulPage* GetCurrentPage() const;
  int IndexOf(const ZulPage* page) const;
  const wxBitmap& GetMenuIcon() const { return menuIcon_; }
  wxTreeItemId GetTreeItem() const { return treeItem_; }
  void SetTreeItem(const wxTreeItemId& item) { treeItem_ = item; }

 protected:
  bool IsValidIndex(int index) const {
    return index >= 0 && index < static_cast<int>(pages_.size());
  }

  int titleTextId_;
  std::vector<ZulPage*> pages_;
  std::vector<ZulPage*> broadcast_;
  wxBitmap menuIcon_;
  wxBitmap warningIcon_;
  wxRect pageArea_;
  int current_ = -1;
  wxTreeItemId treeItem_;

 private:
  void OnSize(wxSizeEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnNavigationKey(wxNavigationKeyEvent& event);
};

class CategoryWithTabs;

// One slot of the tab strip: its background shows whether it is the selected slot, its icon
// (a sibling on the strip) the page in the slot. Tabs are not clickable.
class Tab : public wxStaticBitmap {
 public:
  Tab(wxWindow* strip, int slot);

  wxStaticBitmap* GetPageIcon() const { return icon_; }
  void SetSizerItem(wxSizerItem* item) { sizerItem_ = item; }
  wxSizerItem* GetSizerItem() const { return sizerItem_; }
  int GetSlot() const { return slot_; }
  // Whether the slot shows the selected background.
  bool IsUp() const { return up_; }
  void SetUp(bool up);

 private:
  void OnLeftUp(wxMouseEvent&) {}

  wxStaticBitmap* icon_;
  wxSizerItem* sizerItem_ = nullptr;
  int slot_;
  bool up_ = false;
};

class CategoryWithTabs : public Category {
 public:
  CategoryWithTabs(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
                   const wxBitmap& tabIcon);

  // Hides the page and appends it to the pages (and to the notified pages).
  void AddPage(ZulPage* page);

  void PrevPage() override;
  void NextPage() override;
  void NotifyProjectChanged() override;
  void NotifyTaskChanged() override;
  void LayoutPages() override;
  void UpdateTabs() override;
  void SelectPage(ZulPage* page) override;
  void SetWarning(bool warning) override;
  void UpdateHeader() override;

  int GetSelectedTab() const { return selectedTab_; }
  const std::array<Tab*, kTabSlots>& GetTabs() const { return tabs_; }
  wxStaticText* GetProjectText() const { return projectText_; }
  wxStaticText* GetTaskText() const { return taskText_; }
  const wxString& GetProjectName() const { return projectName_; }
  const wxString& GetTaskName() const { return taskName_; }
  // Whether the arrows show their active bitmaps.
  bool ArrowsActive() const { return arrowsActive_; }
  wxWindow* GetTabStrip() const { return strip_; }

 private:
  // The project and task names; withProject false renews only the task name.
  void UpdateHeaderTexts(bool withProject);
  // Shows both names, each cut with an ellipsis where it is wider than the strip leaves it.
  void FitHeaderNames();

  wxBitmap arrowLeft_;
  wxBitmap arrowLeftInactive_;
  wxBitmap arrowRight_;
  wxBitmap arrowRightInactive_;
  wxBitmap tabIcon_;
  wxPanel* strip_ = nullptr;
  wxBoxSizer* stripSizer_ = nullptr;
  wxStaticText* projectText_ = nullptr;
  wxStaticText* taskText_ = nullptr;
  // The whole names; the texts may show them shortened.
  wxString projectName_ = "<project>";
  wxString taskName_ = "<task>";
  // The width each name's row takes beside the name.
  int besideProjectName_ = 0;
  int besideTaskName_ = 0;
  wxStaticBitmap* categoryIcon_ = nullptr;
  wxStaticBitmap* leftArrow_ = nullptr;
  wxStaticBitmap* rightArrow_ = nullptr;
  std::array<Tab*, kTabSlots> tabs_{};
  int selectedTab_ = 0;
  bool arrowsActive_ = false;
};

class PageMgr : public wxPanel {
 public:
  explicit PageMgr(wxWindow* parent);
  ~PageMgr() override;

  // Appends a category (a child window; not owned).
  void AddCategory(Category* category);
  const std::vector<Category*>& GetCategories() const { return categories_; }
  // The shown category, or null.
  Category* GetCurrentCategory() const;
  // The shown page of the shown category, or null.
  ZulPage* GetCurrentPage() const;

  void NotifyProjectChanged(wxEvent& event);
  void NotifyTaskChanged(wxEvent& event);
  void UpdateHeaders();
  virtual void NotifyResultStored(int measureId);
  void NotifyMeasuring(int measuring);
  void NotifyTxStopState(bool stopEngaged);
  void NotifyLogRecord(ZulEvent& event);
  void SetWarning(bool warning);
  // Shows the category or page (or view) with that window id; nothing for an unknown id.
  void ShowWindow(int id);
  // Makes the category (the first for null) the shown one.
  void SelectCategory(Category* category);
  // Leaves the shown page as choosing another page would, so that a page that stores what it
  // holds on leaving stores it now: before the program ends or the instrument goes off. With
  // `enterAgain` the page is entered again at once, as it stays on the screen.
  void LeaveShownPage(bool enterAgain);

 private:
  void MakeCurrent(Category* target);
  void OnNavigate(ZulEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnNavigationKey(wxNavigationKeyEvent& event);
  void OnIgnored(wxEvent&) {}

  std::vector<Category*> categories_;
  int current_ = -1;
};

// The page manager, or null before its construction and after its destruction.
PageMgr* GetPageMgr();

// Tree-item data of the main menu: each refers to a window owned elsewhere.
class PageMgrRef : public wxTreeItemData {
 public:
  ~PageMgrRef() override = default;
  virtual void Activate() = 0;
  virtual int GetId() = 0;
};

class CategRef : public PageMgrRef {
 public:
  explicit CategRef(Category* category) : category_(category) {}
  void Activate() override;
  int GetId() override { return category_->wxWindow::GetId(); }

 private:
  Category* category_;
};

class PageRef : public PageMgrRef {
 public:
  explicit PageRef(ZulPage* page) : page_(page) {}
  void Activate() override;
  int GetId() override { return page_->wxWindow::GetId(); }

 private:
  ZulPage* page_;
};

class PageViewRef : public PageMgrRef {
 public:
  explicit PageViewRef(PageView* view) : view_(view) {}
  void Activate() override;
  int GetId() override;

 private:
  PageView* view_;
};

// The plain list view base of the progress page's list.
class PageListView : public wxListView {
 public:
  PageListView(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
               const wxValidator& validator = wxDefaultValidator,
               const wxString& name = wxListCtrlNameStr)
      : wxListView(parent, id, position, size, style, validator, name) {}
};
