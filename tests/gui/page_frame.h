// The test frame of the page framework: a 640 x 480 frame at the screen's origin holding a
// page manager with four tabbed categories of 4, 4, 8 and 6 recording pages (the second page
// of the second category a page of three views) and the status bar. Show-window requests that
// reach the frame are recorded and shown, as the main frame does.
#pragma once

#include <wx/frame.h>

#include <string>
#include <vector>

#include "core/ui_message_server.h"
#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/status_bar.h"

// What reached a page or view through its hooks.
struct HookRecord {
  int activations = 0;
  int deactivations = 0;
  int projectChanges = 0;
  int taskChanges = 0;
  std::vector<int> measuring;
  std::vector<bool> txStops;
  int logRecords = 0;
  std::vector<int> results;
};

class RecordingPage : public ZulPage {
 public:
  RecordingPage(wxWindow* parent, int id, const char* iconName);

  void OnActivate() override;
  void OnDeactivate() override;
  void OnProjectChanged() override { ++record.projectChanges; }
  void OnTaskChanged() override { ++record.taskChanges; }
  void OnMeasureStateChanged(int measuring) override { record.measuring.push_back(measuring); }
  void OnTxStopStateChanged(bool stop) override { record.txStops.push_back(stop); }
  void OnLogRecord(ZulEvent&) override { ++record.logRecords; }
  void OnResultStored(int id) override { record.results.push_back(id); }

  HookRecord record;
};

class RecordingView : public PageView {
 public:
  RecordingView(wxWindow* parent, int id, int titleTextId);

  void OnActivate() override;
  void OnDeactivate() override;
  void OnMeasureStateChanged(int measuring) override { record.measuring.push_back(measuring); }
  void OnResultStored(int id) override { record.results.push_back(id); }

  HookRecord record;
};

class ThreeViewPage : public MultiViewPage {
 public:
  ThreeViewPage(wxWindow* parent, int id, const std::vector<int>& viewIds);

  void OnProjectChanged() override { ++record.projectChanges; }
  void OnTaskChanged() override { ++record.taskChanges; }

  std::vector<RecordingView*> views;
  HookRecord record;
};

// Window ids: category c (0 to 3) is 8100 + 100 c, its page i 8101 + 100 c + i; the views of
// the three-view page are 8250, 8251 and 8252.
int CategoryId(int category);
int PageId(int category, int page);
constexpr int kFirstViewId = 8250;
constexpr int kMultiViewCategory = 1;
constexpr int kMultiViewPage = 1;

class PageFrame {
 public:
  PageFrame();
  ~PageFrame();
  PageFrame(const PageFrame&) = delete;
  PageFrame& operator=(const PageFrame&) = delete;

  // Shows the frame with the first category and its first page, and waits until it is drawn.
  void ShowAndSettle();

  wxFrame* frame = nullptr;
  PageMgr* pageMgr = nullptr;
  StatusBar* statusBar = nullptr;
  std::vector<CategoryWithTabs*> categories;
  // pages[c][i]; the three-view page stands in its place as a ZulPage.
  std::vector<std::vector<ZulPage*>> pages;
  ThreeViewPage* multi = nullptr;
  // Numbers of the show-window requests that reached the frame.
  std::vector<int> shownIds;

  RecordingPage* Page(int category, int page) const;
};
