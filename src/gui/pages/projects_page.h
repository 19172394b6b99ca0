// The projects page: the projects below the projects root (the templates project never), the
// row that creates a project, and the option menu that opens, deletes, renames and copies a
// project to USB memory. Opening or creating a project shows the tasks page. Every operation
// acts on the listed Project object itself, never on a project looked up by its display name
// (names need not be unique). The active project is never deleted or exported. GUI thread only.
#pragma once

#include <wx/font.h>
#include <wx/imaglist.h>

#include "gui/framework/list_view.h"
#include "gui/framework/page.h"
#include "store/project.h"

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

class ProjList : public ZulListView {
 public:
  explicit ProjList(wxWindow* parent);
  ~ProjList() override;

  void Fill() override;
  void OnDelete(wxListEvent& event) override;
  void OnItemActivated(wxKeyEvent& event) override;
  void OnSpecialItemActivated(wxKeyEvent& event) override;
  void ShowContextMenu(const wxPoint& point) override;
  int CompareSpecial(long data1, long data2) override;
  void SetupColumns() override;
  wxString GetSpecialItemText() override;

  void RenameProject();
  void ExportProject();
  void ReportExportResult();

  // The project of the remembered row; null for the special row or none.
  Project* GetSelectedProject() const;
  const ProjectArray& GetProjects() const { return projects_; }
  // Full path of the last export target; empty after a declined overwrite.
  const wxString& GetExportTarget() const { return exportTarget_; }

 private:
  void OnMenu(wxCommandEvent& event);
  // A notice of the export with the given style (the caption and width of every export dialog).
  int ShowExportDialog(const wxString& message, int style);

  ProjectArray projects_;
  wxString exportTarget_;
  wxFont activeFont_;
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
