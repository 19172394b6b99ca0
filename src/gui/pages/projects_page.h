// The projects page: the projects below the projects root (the templates project never), the
// row that creates a project, and the option menu that opens, deletes, renames and copies a
// project to USB memory. Opening or creating a project shows the tasks page. Every operation
// acts on the listed project by its directory, never on a project looked up by its display
// name (names need not be unique). The active project is never deleted or exported. GUI
// thread only.
#pragma once

#include <wx/font.h>
#include <wx/imaglist.h>

#include <vector>

#include "gui/framework/instrument_session.h"
#include "gui/framework/page.h"
#include "gui/pages/record_list.h"

constexpr int kProjectsPageWindowId = 7019;
constexpr int kProjectsListId = 7015;

// Option-menu command ids of the projects list.
constexpr int kProjectMenuDelete = 7067;
constexpr int kProjectMenuCreate = 7068;
constexpr int kProjectMenuOpen = 7069;
constexpr int kProjectMenuExport = 7071;
constexpr int kProjectMenuRename = 7077;
// Reports the outcome of the last export (the remembered target).
constexpr int kProjectExportResultCommand = 8786;

class ProjList : public RecordList {
 public:
  using ListedProject = InstrumentSession::ListedProject;

  explicit ProjList(wxWindow* parent);
  ~ProjList() override;

  void OnDelete(wxListEvent& event) override;
  void OnItemActivated(wxKeyEvent& event) override;
  void OnSpecialItemActivated(wxKeyEvent& event) override;
  void ShowContextMenu(const wxPoint& point) override;
  void SetupColumns() override;
  wxString GetSpecialItemText() override;

  void RenameProject();
  void ExportProject();
  void ReportExportResult();

  // The project of the remembered row; null for the special row or none.
  const ListedProject* GetSelectedProject() const;
  const std::vector<ListedProject>& GetProjects() const { return projects_; }
  // Full path of the last export target; empty after a declined overwrite.
  const wxString& GetExportTarget() const { return exportTarget_; }

 protected:
  size_t LoadRecords() override;
  size_t RecordCount() const override { return projects_.size(); }
  wxString RecordName(size_t index) const override { return projects_[index].name; }
  bool IsActiveRecord(size_t index) const override { return projects_[index].active; }
  void SetRecordCells(long row, size_t index) override;
  int CompareRecords(size_t a, size_t b) const override;

 private:
  void OnMenu(wxCommandEvent& event);
  // A notice of the export with the given style (the caption and width of every export dialog).
  int ShowExportDialog(const wxString& message, int style);

  std::vector<ListedProject> projects_;
  wxString exportTarget_;
  wxImageList* images_ = nullptr;  // owned by the control
};

class AllProjectsPage : public ZulPage {
 public:
  explicit AllProjectsPage(wxWindow* parent);

  wxWindow* CreateContent() override;
  void OnProjectChanged() override;
  void OnActivate() override;

  ProjList* GetList() const { return list_; }

 private:
  ProjList* list_ = nullptr;
};
