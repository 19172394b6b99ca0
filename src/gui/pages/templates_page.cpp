// Templates page and its list (see templates_page.h). Only "New from" takes the Instrument
// lock: the templates project is the page's own, the open project is the Instrument's.
#include "gui/pages/templates_page.h"

#include <wx/artprov.h>
#include <wx/sizer.h>

#include "core/locks.h"
#include "core/translation.h"
#include "engine/instrument.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/opt_menu.h"
#include "gui/pages/tasks_page.h"
#include "gui/settings/settings_ui.h"
#include "store/project.h"

namespace {

constexpr int kTitleText = 130;
constexpr int kColumnWidth = 600;
enum RowImage { kImageTemplate = 0, kImageActive = 1 };

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// The Instrument's open project; none before the Instrument exists. The caller holds the
// Instrument lock.
Project* OpenProjectOfInstrument() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetProject() : nullptr;
}

}  // namespace

TemplatesList::TemplatesList(wxWindow* parent) : ZulListView(parent, kTasksListId) {
  images_ = AssignRowImages("zulART_MISC_TEMPLATE_SMALL_CLOSED", "zulART_MISC_DOC_SMALL_ACTIVE");
  TemplatesList::SetupColumns();
  Bind(wxEVT_MENU, &TemplatesList::OnMenu, this);
}

TemplatesList::~TemplatesList() = default;

void TemplatesList::SetupColumns() {
  InsertColumn(0, Translate(kTitleText), wxLIST_FORMAT_LEFT, kColumnWidth);
  ZulListView::SetupColumns();
}

Task* TemplatesList::GetSelectedTemplate() const {
  const long index = rememberedData_;
  if (index < 0 || index >= static_cast<long>(templates_.size())) return nullptr;
  return templates_[static_cast<size_t>(index)].get();
}

void TemplatesList::FillFromProject(Project* project) {
  if (project != nullptr) project_ = project;
  Freeze();
  const long remembered = GetFirstSelected();
  DeleteAllItems();
  templates_.clear();
  rememberedData_ = kNothingRemembered;
  if (project_ != nullptr) project_->GetTasks(templates_, false);
  bool selected = false;
  for (size_t i = 0; i < templates_.size(); ++i) {
    const long row = static_cast<long>(i);
    InsertItem(row, templates_[i]->Name, kImageTemplate);
    SetItemTextColour(row, textColour_);
    SetItemFont(row, listFont_);
    SetItemData(row, row);
    if (row == remembered) {
      Select(row);
      EnsureVisible(row);
      Focus(row);
      rememberedData_ = row;
      selected = true;
    }
  }
  if (!selected && GetItemCount() > 0) {
    Select(0);
    EnsureVisible(0);
    Focus(0);
    rememberedData_ = static_cast<long>(GetItemData(0));
  }
  Sort();
  Thaw();
}

int TemplatesList::CompareSpecial(long data1, long data2) {
  const int special = ZulListView::CompareSpecial(data1, data2);
  if (special != 0) return special;
  if (data1 < 0 || data2 < 0 || data1 >= static_cast<long>(templates_.size()) ||
      data2 >= static_cast<long>(templates_.size()))
    return 0;
  const int result = templates_[static_cast<size_t>(data1)]->Name.CmpNoCase(
      templates_[static_cast<size_t>(data2)]->Name);
  return ascending_ ? result : -result;
}

void TemplatesList::ShowContextMenu(const wxPoint&) {
  Task* task = GetSelectedTemplate();
  if (task == nullptr) return;
  OptMenu menu(this, "Template");
  menu.AddItem(kTaskMenuCreate, wxString::Format("New from %s", task->Name));
  menu.AddItem(kTaskMenuRename, "Rename");
  menu.AddItem(kTaskMenuDelete, "Delete template");
  menu.ShowMenu();
}

void TemplatesList::OnMenu(wxCommandEvent& event) {
  wxListEvent list;
  switch (event.GetId()) {
    case kTaskMenuCreate:
      NewFrom();
      break;
    case kTaskMenuRename:
      Rename();
      break;
    case kTaskMenuDelete:
      OnDelete(list);
      break;
    default:
      event.Skip();
  }
}

void TemplatesList::NewFrom() {
  if (RefuseIfMeasuring(this)) return;
  Task* task = GetSelectedTemplate();
  if (task == nullptr) return;
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* open = OpenProjectOfInstrument();
  const int id = CopyTaskToProject(*task, open, project_);
  if (id >= 0 && open != nullptr) {
    open->SetActiveTask(id);
    RequestShowPage(this, kReceiverSettingsPageId);
  }
}

void TemplatesList::Rename() {
  Task* task = GetSelectedTemplate();
  if (task == nullptr) return;
  EditTextDialog dialog(this, "Edit name");
  dialog.SetText(task->Name);
  if (dialog.ShowModal() != wxID_OK) {
    SetFocus();
    return;
  }
  task->Name = dialog.GetText();
  if (project_ != nullptr) task->Rename(*project_);
  FillFromProject(nullptr);
}

void TemplatesList::OnDelete(wxListEvent&) {
  long row = FindRememberedItem();
  Task* task = GetSelectedTemplate();
  if (task != nullptr && project_ != nullptr && ConfirmTemplateDelete(this, task->Name)) {
    if (!project_->DeleteTask(*task)) {
      NotifyTemplateDeleteFailed(this, task->Name);
    } else if (row >= 0) {
      DeleteItem(row);
      if (row >= GetItemCount()) row = GetItemCount() > 0 ? GetItemCount() - 1 : 0;
      const bool exists = row < GetItemCount();
      if (exists) Focus(row);
      FillFromProject(nullptr);
      if (row < GetItemCount()) {
        Select(row);
        EnsureVisible(row);
        Focus(row);
        rememberedData_ = static_cast<long>(GetItemData(row));
      }
      SetFocus();
      return;
    }
  }
  SetFocus();
}

// ---------------------------------------------------------------------------------------
// TemplatesPage

TemplatesPage::TemplatesPage(wxWindow* parent)
    : ZulPage(parent, kTemplatesPageWindowId, kTitleText, Art("zulART_MAIN_MENU_TEMPLATE"),
              Art("zulART_TAB_ICONS_TEMPLATE"), true) {
  list_ = new TemplatesList(this);
  BuildPage(false);
}

wxWindow* TemplatesPage::CreateContent() { return list_; }

wxSizer* TemplatesPage::CreateHeader() {
  return CreateTaskPageHeader(this, &titleText_, GetTitle());
}

wxString TemplatesPage::GetTitle() { return GetName(); }

void TemplatesPage::OnProjectChanged() {
  if (!IsShownOnScreen()) return;
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
  list_->FillFromProject(templates_);
}

void TemplatesPage::OnTaskChanged() {
  if (IsShownOnScreen()) list_->FillFromProject(templates_);
}

void TemplatesPage::UpdateTitle() {
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
}

void TemplatesPage::OnActivate() {
  active_ = true;
  Project* open = nullptr;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    open = OpenProjectOfInstrument();
  }
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
  templates_ = GetTemplatesProject(true);
  // The list shows the templates, whatever project is open.
  if (open != nullptr) list_->FillFromProject(templates_);
  list_->SetFocus();
}
