// The tasks page: the open project's tasks with their size, the row that creates a task, and
// the option menu that opens, renames, copies, saves as a template, deletes and exports a task
// to USB memory. Opening or creating a task shows the receiver settings page. The list holds
// the session's copies of the project's Tasks rows, read afresh at every change. GUI thread only.
#pragma once

#include <wx/font.h>
#include <wx/imaglist.h>
#include <wx/stattext.h>

#include "gui/framework/instrument_session.h"
#include "gui/framework/page.h"
#include "gui/pages/record_list.h"
#include "store/task.h"

constexpr int kTasksPageWindowId = 7020;
constexpr int kTasksListId = 7016;

// Option-menu command ids of the task lists.
constexpr int kTaskMenuDelete = 7067;
constexpr int kTaskMenuCreate = 7068;
constexpr int kTaskMenuOpen = 7069;
constexpr int kTaskMenuExportDat = 7071;
constexpr int kTaskMenuExportTxt = 7072;
constexpr int kTaskMenuExportUsf = 7073;
constexpr int kTaskMenuExportLas = 7074;
constexpr int kTaskMenuRename = 7077;
constexpr int kTaskMenuSaveAsTemplate = 7078;
constexpr int kTaskMenuNewFrom = 7079;

// The size text of a task: its measured extent (x, then y and z where they are not zero) and
// the number of measured data points.
wxString FormatTaskSize(const WorldPoint& extent, int measuredPoints);

// Queues a request to show the page with that window id; it climbs to the main frame.
void RequestShowPage(wxWindow* window, int pageId);

class TasksList : public RecordList {
 public:
  using TaskExport = InstrumentSession::TaskExport;

  explicit TasksList(wxWindow* parent);
  ~TasksList() override;

  void OnDelete(wxListEvent& event) override;
  void OnItemActivated(wxKeyEvent& event) override;
  void OnSpecialItemActivated(wxKeyEvent& event) override;
  void ShowContextMenu(const wxPoint& point) override;
  void SetupColumns() override;
  wxString GetSpecialItemText() override;

  void Rename();
  void SaveAsTemplate();
  void NewFrom();
  void ExportDat();
  void ExportTxt();
  void ExportUsf();
  void ExportLas();

  // The task of the remembered row; null for the special row or none.
  Task* GetSelectedTask() const;
  const TaskArray& GetTasks() const { return tasks_; }

 protected:
  size_t LoadRecords() override;
  size_t RecordCount() const override { return tasks_.size(); }
  wxString RecordName(size_t index) const override { return tasks_[index]->Name; }
  bool IsActiveRecord(size_t index) const override { return tasks_[index]->Active; }
  void SetRecordCells(long row, size_t index) override;
  int CompareRecords(size_t a, size_t b) const override;

 private:
  void Export(TaskExport kind);
  void OnMenu(wxCommandEvent& event);

  TaskArray tasks_;
  wxImageList* images_ = nullptr;  // owned by the control
};

class TasksPage : public ZulPage {
 public:
  explicit TasksPage(wxWindow* parent);

  wxWindow* CreateContent() override;
  wxSizer* CreateHeader() override;
  wxString GetTitle() override;
  void OnProjectChanged() override;
  void OnTaskChanged() override;
  void UpdateTitle() override;
  void OnActivate() override;

  TasksList* GetList() const { return list_; }

 private:
  TasksList* list_ = nullptr;
};

// The header of the task and template pages: a spacer, the folder bitmap and the page title.
wxSizer* CreateTaskPageHeader(ZulPage* page, wxStaticText** titleText, const wxString& title);
