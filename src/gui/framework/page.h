// The page base of the GUI and its views: a page is a hidden panel inside a category with a
// header row (title, optional view selector), an optional separator and a content window its
// subclass creates. The base holds the hooks through which worker events reach the shown page
// and the key handling every page shares (page and view navigation, the main menu and the
// context menu; the progress page and power-off keys are the main frame's). GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <vector>

class ZulEvent;

// Window ids of the header's view-selector arrows.
constexpr int kViewArrowLeftId = 101;
constexpr int kViewArrowRightId = 102;
// Window id of the progress page, shown by F10.
constexpr int kProgressPageId = 7027;

// The wait of F12 for a running measurement to stop before power-off: at most `polls` sleeps
// of `periodMs` each. Tests shorten it; the defaults are the instrument's.
struct ShutdownStopWait {
  int polls = 40;
  int periodMs = 1000;
};
ShutdownStopWait& GetShutdownStopWait();
// Powers the instrument off: stops a running measure first and waits for it (as long as the
// stop wait allows) under a progress dialog over `parent`; the power-off itself goes through
// the platform seam, also when measuring did not stop in time.
void StopMeasuringAndPowerOff(wxWindow* parent);

class ZulPage : public wxPanel {
 public:
  // Created hidden; the derived constructor then calls BuildPage. `flag` is kept for the
  // derived pages and means nothing to the framework.
  ZulPage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
          const wxBitmap& tabIcon, bool flag);
  ~ZulPage() override;

  // The translated title.
  wxString GetName() const override;

  virtual void BuildPage(bool separator);
  virtual wxWindow* CreateContent();
  virtual wxSizer* CreateHeader();
  virtual wxString GetTitle();
  virtual void OnProjectChanged() {}
  virtual void OnTaskChanged() {}
  virtual void PrevView() {}
  virtual void NextView() {}
  // The page's own window id (a multi-view page also answers its views' ids).
  virtual bool HasId(int id);
  virtual void UpdateTitle();
  // An override keeps the active flag itself: the categories decide by it.
  virtual void OnActivate() { active_ = true; }
  virtual void OnDeactivate() { active_ = false; }
  virtual wxTreeItemId GetTreeItem() { return treeItem_; }
  virtual wxTreeItemId AddToTree(wxTreeCtrl* tree, const wxTreeItemId& parent, wxImageList* images);
  virtual void ShowContextMenu() {}
  // The four worker hooks reach only the shown page of the shown category. measuring: 1
  // started, 0 stopped.
  virtual void OnMeasureStateChanged(int /*measuring*/) {}
  virtual void OnTxStopStateChanged(bool /*stopEngaged*/) {}
  virtual void OnLogRecord(ZulEvent& /*event*/) {}
  virtual void OnResultStored(int /*measureId*/) {}

  // Shows or hides the view-name text and both arrows (nothing before the header exists).
  void ShowViewSelector(bool show);
  void SetViewName(const wxString& name);

  // Gives the page the keyboard: to the part the page focuses, else, when none of its parts
  // can take it (all disabled or hidden while measuring), to a catcher that hands the page
  // its keys, so that the page keys still act.
  void TakeKeyboard();
  // Whether the keys go to a part of the page that can use them.
  bool HasKeyboard() const;

  bool IsActive() const { return active_; }
  const wxBitmap& GetMenuIcon() const { return menuIcon_; }
  const wxBitmap& GetTabIcon() const { return tabIcon_; }
  wxWindow* GetContentWindow() const { return content_; }
  wxStaticText* GetTitleText() const { return titleText_; }
  wxStaticText* GetViewNameText() const { return viewNameText_; }

 protected:
  // BuildPage for a page whose content is too costly to make before anyone looks at it:
  // header and separator now, the content request when the page calls AddContent.
  void BuildPageWithoutContent(bool separator);
  // Requests the content and lays it out below the header.
  void AddContent();
  // Adds this page below parent in the main-menu tree with its menu icon and a page reference.
  wxTreeItemId AddPageItem(wxTreeCtrl* tree, const wxTreeItemId& parent, wxImageList* images);
  void OnKeyDown(wxKeyEvent& event);

  int titleTextId_;
  wxBitmap menuIcon_;
  wxBitmap tabIcon_;
  wxStaticText* titleText_ = nullptr;
  wxStaticText* viewNameText_ = nullptr;
  wxStaticBitmap* leftArrow_ = nullptr;
  wxStaticBitmap* rightArrow_ = nullptr;
  wxTreeItemId treeItem_;
  bool active_ = false;
  bool secondFlag_ = false;  // for the derived pages' own state
  bool flag_;
  wxWindow* content_ = nullptr;

 private:
  class KeyCatcher* keyCatcher_ = nullptr;
};

// One of several views of a multi-view page, laid out like a page.
class PageView : public wxPanel {
 public:
  PageView(wxWindow* parent, int windowId, int titleTextId);

  wxString GetName() const override;

  virtual void BuildPage(bool separator);
  virtual wxWindow* CreateContent();
  virtual wxSizer* CreateHeader();
  virtual wxString GetTitle();
  virtual void UpdateHeader();
  virtual void OnActivate() { active_ = true; }
  virtual void OnDeactivate() { active_ = false; }
  virtual void ShowContextMenu() {}
  virtual void OnMeasureStateChanged(int /*measuring*/) {}
  virtual void OnTxStopStateChanged(bool /*stopEngaged*/) {}
  virtual void OnLogRecord(ZulEvent& /*event*/) {}
  virtual void OnResultStored(int /*measureId*/) {}

  bool IsActive() const { return active_; }
  wxTreeItemId GetTreeItem() const { return treeItem_; }
  void SetTreeItem(const wxTreeItemId& item) { treeItem_ = item; }

 protected:
  bool active_ = false;
  int titleTextId_;
  wxTreeItemId treeItem_;
  wxStaticText* titleText_ = nullptr;
  wxStaticText* viewNameText_ = nullptr;

 private:
  void OnKeyDown(wxKeyEvent& event);
};

// A page of several views, switched by the view-navigation keys. The views are child windows
// of the page; the list does not own them.
class MultiViewPage : public ZulPage {
 public:
  MultiViewPage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
                const wxBitmap& tabIcon, bool flag);

  // Appends a view (hidden) to the list.
  void AddView(PageView* view);
  const std::vector<PageView*>& GetViews() const { return views_; }
  // The current view, or null.
  PageView* GetCurrentView() const;

  void PrevView() override;
  void NextView() override;
  bool HasId(int id) override;
  void UpdateTitle() override;
  wxTreeItemId GetTreeItem() override;
  wxTreeItemId AddToTree(wxTreeCtrl* tree, const wxTreeItemId& parent,
                         wxImageList* images) override;
  void OnMeasureStateChanged(int measuring) override;
  void OnTxStopStateChanged(bool stopEngaged) override;
  void OnLogRecord(ZulEvent& event) override;
  void OnResultStored(int measureId) override;

  virtual bool IsMultiView() { return true; }
  virtual void ShowCurrentView();
  virtual void ActivateCurrentView();
  virtual void DeactivateCurrentView();

  // Makes the view the current one (only activates it when it already is).
  void SwitchToView(PageView* view);

 private:
  void OnSize(wxSizeEvent& event);

  std::vector<PageView*> views_;
  int current_ = -1;
};

// A page whose content is one image.
class ImagePage : public ZulPage {
 public:
  ImagePage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
            const wxBitmap& tabIcon, const wxBitmap& image, bool flag);

  wxWindow* CreateContent() override;

 protected:
  wxBitmap image_;
};

// The placeholder of a page still to come: it says that the page is not there yet. (There is
// no placeholder picture among the images, so it shows the base page's text.)
class DummyPage : public ImagePage {
 public:
  DummyPage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
            const wxBitmap& tabIcon, bool flag);

  wxWindow* CreateContent() override;
};
