// The welcome page, the first page of the PROJECTS category: the product's title and logo, the
// instrument's identity (serial number, software, receiver channels, transmitter software and
// network address) and short cuts to the current task's progress, to the tasks page when there
// is no task, and to the projects page. It reads the instrument and its boards and changes
// nothing; boards are read only once the main frame is shown, and a missing board leaves its
// line out, as do boards not read yet (held by a run), whose lines come once they are. GUI
// thread only.
#pragma once

#include <wx/stattext.h>

#include <functional>

#include "gui/framework/boards_reading_retry.h"
#include "gui/framework/page.h"

class SettingsList;

constexpr int kWelcomePageWindowId = 7017;
// Window ids of the page's controls.
constexpr int kWelcomeTitleId = 8587;
constexpr int kWelcomeLeftInfoId = 8588;
constexpr int kWelcomeRightInfoId = 8589;
constexpr int kWelcomeActivityListId = 8593;
constexpr int kWelcomeProjectsButtonId = 8592;
constexpr int kWelcomeTaskMissingButtonId = 8594;
// The buttons of the recent tasks, the first of a range of which up to three are made.
constexpr int kWelcomeFirstTaskButtonId = 8595;
constexpr int kWelcomeLastTaskButtonId = 8605;

// The short network text of the right information text.
using NetworkTextProvider = std::function<wxString()>;

class WelcomePage : public ZulPage {
 public:
  explicit WelcomePage(wxWindow* parent);

  void BuildPage(bool separator) override;
  void OnActivate() override;
  void OnDeactivate() override;
  // On the screen, the activity list follows the task the console or another page chose (a
  // project change tells the pages of a task change too); a change that leaves the task's name
  // as the list shows it (a new station) leaves the list, and its highlight, alone. Hidden,
  // the page reads the task again when it is shown.
  void OnTaskChanged() override;

  // Rewrites the two information texts.
  void UpdateInfo();
  // Rebuilds the activity list: the current task (or the task-missing row), then the projects
  // row, the first row highlighted.
  void UpdateActivities();

  void SetNetworkTextProvider(NetworkTextProvider provider) { networkText_ = std::move(provider); }
  SettingsList* GetActivityList() const { return activities_; }
  wxStaticText* GetLeftInfo() const { return leftInfo_; }
  wxStaticText* GetRightInfo() const { return rightInfo_; }

 private:
  void ShowProgressPage(wxCommandEvent& event);
  void ShowProjectsPage(wxCommandEvent& event);
  void ShowTasksPage(wxCommandEvent& event);
  void OnShow(wxShowEvent& event);

  SettingsList* activities_ = nullptr;
  wxStaticText* leftInfo_ = nullptr;
  wxStaticText* rightInfo_ = nullptr;
  NetworkTextProvider networkText_;
  BoardsReadingRetry boardsRetry_;
  // The task name the activity list was last built for; empty for none.
  wxString listedTaskName_;
};
