// Templates page and its list (see templates_page.h). The list holds the session's copies of
// the templates' rows; a refill keeps the selection on the row at the same position.
#include "gui/pages/templates_page.h"

#include <wx/artprov.h>
#include <wx/sizer.h>

#include "core/translation.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/opt_menu.h"
#include "gui/pages/tasks_page.h"
#include "gui/settings/settings_ui.h"

namespace {

// Translation id passed to Translate for the list's single column heading and to ZulPage as the
// page's title text.
constexpr int kTitleText = 130;
constexpr int kColumnWidth = 600;
wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

}  // namespace

TemplatesList::TemplatesList(wxWindow* parent)
    : RecordList(parent, kTasksListId, false, KeepSelection::kByPosition) {
  images_ = AssignRowImages("zulART_MISC_TEMPLATE_SMALL_CLOSED", "zulART_MISC_DOC_SMALL_ACTIVE");
  TemplatesList::SetupColumns();
  Bind(wxEVT_MENU, &TemplatesList::OnMenu, this);
}

TemplatesList::~TemplatesList() = default;

void TemplatesList::SetupColumns() {
  InsertColumn(0, Translate(kTitleText), wxLIST_FORMAT_LEFT, kColumnWidth);
  ZulListView::SetupColumns();
}

// RememberedRecord gives an index into templates_ as of the last fill, or a negative value for the
// special row or no row.
Task* TemplatesList::GetSelectedTemplate() const {
  const long index = RememberedRecord();
  return index >= 0 ? templates_[static_cast<size_t>(index)].get() : nullptr;
}

// Refills asked for by project or task changes do nothing until OnActivate, with a project open,
// has called ShowTemplates; until then the list stays empty.
void TemplatesList::Fill() {
  if (showing_) RecordList::Fill();
}

size_t TemplatesList::LoadRecords() {
  // Replaces every held copy, which is why Rename and OnDelete copy the selected task before any
  // dialog.
  templates_ = GetSession().TemplateTasks();
  return templates_.size();
}

// Templates have no size column; each row only takes the list's text colour, so the index goes
// unused.
void TemplatesList::SetRecordCells(long row, size_t) { SetItemTextColour(row, textColour_); }

int TemplatesList::CompareRecords(size_t a, size_t b) const {
  // Case-insensitive name order: "alpha" sorts before "Beta".
  return templates_[a]->Name.CmpNoCase(templates_[b]->Name);
}

void TemplatesList::ShowContextMenu(const wxPoint&) {
  Task* task = GetSelectedTemplate();
  // No menu for the special row or when nothing is remembered; the click point is not used.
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
  // When RefuseIfMeasuring returns true nothing is created.
  if (RefuseIfMeasuring(this)) return;
  Task* task = GetSelectedTemplate();
  if (task == nullptr) return;
  // On success the receiver settings page is requested; on failure the measuring check runs again,
  // and if it finds no run the failure shows nothing.
  if (GetSession().NewTaskFromTemplate(*task))
    RequestShowPage(this, kReceiverSettingsPageId);
  else
    RefuseIfMeasuring(this);  // a run started since the check above
}

void TemplatesList::Rename() {
  const Task* selected = GetSelectedTemplate();
  if (selected == nullptr) return;
  // Taken by value: a refill while the editor waits replaces the listed copies.
  Task task(*selected);
  EditTextDialog dialog(this, "Edit name");
  dialog.SetText(task.Name);
  // Cancelling gives the keyboard back to the list and renames nothing.
  if (dialog.ShowModal() != wxID_OK) {
    SetFocus();
    return;
  }
  task.Name = dialog.GetText();
  GetSession().RenameTemplate(task);
  // Reloads so the new name appears and takes its place in the name order.
  Fill();
}

void TemplatesList::OnDelete(wxListEvent&) {
  // Taken before the question, while it still matches the remembered record; SelectAfterDelete
  // moves the selection from that row.
  const long row = FindRememberedItem();
  const Task* selected = GetSelectedTemplate();
  // Taken by value across the question (see Rename).
  const std::unique_ptr<Task> task =
      selected != nullptr ? std::make_unique<Task>(*selected) : nullptr;
  if (task && ConfirmTemplateDelete(this, task->Name)) {
    // A failed delete only reports the name; a successful one moves the selection only when a row
    // was found.
    if (!GetSession().DeleteTemplate(*task)) {
      NotifyTemplateDeleteFailed(this, task->Name);
    } else if (row >= 0) {
      SelectAfterDelete(row);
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
  // The helper stores the title control in titleText_, which the other methods relabel only when
  // it is not null.
  return CreateTaskPageHeader(this, &titleText_, GetTitle());
}

wxString TemplatesPage::GetTitle() { return GetName(); }

void TemplatesPage::OnProjectChanged() {
  // A hidden page skips both the relabel and the refill.
  if (!IsShownOnScreen()) return;
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
  list_->Fill();
}

void TemplatesPage::OnTaskChanged() {
  if (IsShownOnScreen()) list_->Fill();
}

void TemplatesPage::UpdateTitle() {
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
}

void TemplatesPage::OnActivate() {
  active_ = true;
  // Read before MakeTemplatesProject, so it tells whether a project was open before that call.
  const bool open = GetSession().HasOpenProject();
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
  GetSession().MakeTemplatesProject();
  // The list shows the templates, whatever project is open.
  if (open) {
    // Without an open project the list is never marked as showing, so Fill stays a no-op and the
    // rows stay empty.
    list_->ShowTemplates();
    list_->Fill();
  }
  list_->SetFocus();
}
