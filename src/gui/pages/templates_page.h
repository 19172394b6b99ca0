// The templates page: the tasks of the templates project, each of which can become a new
// active task of the open project ("New from"), be renamed or be deleted. The list is filled
// from the templates project only, never from the open project. GUI thread only.
#pragma once

#include <wx/imaglist.h>

#include "gui/framework/page.h"
#include "gui/pages/record_list.h"
#include "store/task.h"

constexpr int kTemplatesPageWindowId = 7021;

class TemplatesList : public RecordList {
 public:
  explicit TemplatesList(wxWindow* parent);
  ~TemplatesList() override;

  // Reloads the rows from the templates' project; none until the page first showed them.
  void Fill() override;
  // From now on the list shows the templates.
  void ShowTemplates() { showing_ = true; }
  void OnDelete(wxListEvent& event) override;
  void ShowContextMenu(const wxPoint& point) override;
  void SetupColumns() override;

  void NewFrom();
  void Rename();

  Task* GetSelectedTemplate() const;

 protected:
  size_t LoadRecords() override;
  size_t RecordCount() const override { return templates_.size(); }
  wxString RecordName(size_t index) const override { return templates_[index]->Name; }
  void SetRecordCells(long row, size_t index) override;
  int CompareRecords(size_t a, size_t b) const override;

 private:
  void OnMenu(wxCommandEvent& event);

  bool showing_ = false;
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
};
