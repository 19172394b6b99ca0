// The templates page: the tasks of the templates project, each of which can become a new
// active task of the open project ("New from"), be renamed or be deleted. The list is filled
// from the templates project only, never from the open project. GUI thread only.
#pragma once

#include <wx/imaglist.h>

#include "gui/framework/list_view.h"
#include "gui/framework/page.h"
#include "store/task.h"

class Project;

constexpr int kTemplatesPageWindowId = 7021;

class TemplatesList : public ZulListView {
 public:
  explicit TemplatesList(wxWindow* parent);
  ~TemplatesList() override;

  // Reloads the rows from the project (null: the list's own project; none yet: no rows).
  virtual void FillFromProject(Project* project);
  void OnDelete(wxListEvent& event) override;
  void ShowContextMenu(const wxPoint& point) override;
  int CompareSpecial(long data1, long data2) override;
  void SetupColumns() override;

  void NewFrom();
  void Rename();

  Task* GetSelectedTemplate() const;
  Project* GetProject() const { return project_; }

 private:
  void OnMenu(wxCommandEvent& event);

  Project* project_ = nullptr;  // not owned
  TaskArray templates_;
  wxImageList* images_ = nullptr;  // owned by the control
};

class TemplatesPage : public ZulPage {
 public:
  explicit TemplatesPage(wxWindow* parent);

  wxWindow* CreateContent() override;
  wxSizer* CreateHeader() override;
  wxString GetTitle() override;
  void OnProjectChanged() override;
  void OnTaskChanged() override;
  void UpdateTitle() override;
  void OnActivate() override;

  TemplatesList* GetList() const { return list_; }

 private:
  TemplatesList* list_ = nullptr;
  Project* templates_ = nullptr;  // not owned
};
