// Tasks page and its list (see tasks_page.h). Every operation that changes the project goes
// through the session; one that waits on the operator first remembers the open project's
// directory, so that its answer goes to that project or nowhere.
#include "gui/pages/tasks_page.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <cmath>
#include <memory>

#include "core/translation.h"
#include "core/ui_message_server.h"
#include "core/utils.h"
#include "export/export_file.h"
#include "export/export_las.h"
#include "export/media_detection.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/page_mgr.h"
#include "gui/pages/task_dialog.h"
#include "gui/settings/settings_ui.h"

namespace {

constexpr int kTitleText = 23;
constexpr int kNameHeadingText = 77;
constexpr int kCreatedHeadingText = 39;
constexpr int kSizeHeadingText = 41;
constexpr int kSizeText = 82;
constexpr int kCreateTaskText = 74;
constexpr int kDeleteTaskText = 75;
constexpr int kOpenTaskText = 76;
constexpr int kOptionsTitleText = 211;
constexpr int kExportCaptionText = 212;
constexpr int kExportQuestionDatText = 213;
constexpr int kExportDoneText = 214;
constexpr int kExportFailedText = 215;
constexpr int kExportNoDataText = 216;

constexpr int kNameColumnWidth = 225;
constexpr int kCreatedColumnWidth = 165;
constexpr int kSizeColumnWidth = 240;
constexpr int kDialogWidth = 300;
constexpr int kHeaderSpacer = 4;
constexpr int kHeaderBorder = 2;
const wxColour kHeaderColour(0, 32, 96);

// Extents closer than this (2^-22 m) count as the same; a y or z below it is not shown.
constexpr double kExtentEpsilon = 1.0 / (1 << 22);

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

bool SameExtent(const WorldPoint& a, const WorldPoint& b) {
  return std::fabs(a.x - b.x) < kExtentEpsilon && std::fabs(a.y - b.y) < kExtentEpsilon &&
         std::fabs(a.z - b.z) < kExtentEpsilon && a.remote == b.remote;
}

int CompareExact(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

wxString FormatTaskSize(const WorldPoint& extent, int measuredPoints) {
  wxString distance = FormatLength(extent.x);
  if (std::fabs(extent.y) >= kExtentEpsilon) distance += " X " + FormatLength(extent.y);
  if (std::fabs(extent.z) >= kExtentEpsilon) distance += " X " + FormatLength(extent.z);
  return TranslateFormat(kSizeText, "distance", distance, "NumMeasures",
                         wxString::Format("%d", measuredPoints));
}

void RequestShowPage(wxWindow* window, int pageId) {
  ZulEvent event(zulEVT_SHOW_WINDOW);
  event.number = pageId;
  event.value = 0.0;
  event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
  window->GetEventHandler()->AddPendingEvent(event);
}

wxSizer* CreateTaskPageHeader(ZulPage* page, wxStaticText** titleText, const wxString& title) {
  auto* header = new wxBoxSizer(wxHORIZONTAL);
  header->Add(kHeaderSpacer, kHeaderSpacer);
  header->Add(new wxStaticBitmap(page, wxID_ANY, Art("zulART_MISC_FOLDER_NORMAL_16x16")));
  *titleText = new wxStaticText(page, wxID_ANY, title);
  (*titleText)->SetForegroundColour(kHeaderColour);
  header->Add(*titleText, 1, wxEXPAND | wxLEFT, kHeaderBorder);
  return header;
}

// ---------------------------------------------------------------------------------------
// TasksList

TasksList::TasksList(wxWindow* parent)
    : RecordList(parent, kTasksListId, true, KeepSelection::kByName) {
  images_ = AssignRowImages("zulART_MISC_DOC_SMALL_CLOSED", "zulART_MISC_DOC_SMALL_ACTIVE");
  TasksList::SetupColumns();
  Bind(wxEVT_MENU, &TasksList::OnMenu, this);
}

TasksList::~TasksList() = default;

void TasksList::SetupColumns() {
  InsertColumn(0, Translate(kNameHeadingText), wxLIST_FORMAT_LEFT, kNameColumnWidth);
  InsertColumn(1, Translate(kCreatedHeadingText), wxLIST_FORMAT_LEFT, kCreatedColumnWidth);
  InsertColumn(2, Translate(kSizeHeadingText), wxLIST_FORMAT_LEFT, kSizeColumnWidth);
  ZulListView::SetupColumns();
}

wxString TasksList::GetSpecialItemText() {
  return "< " + wxString(Translate(kCreateTaskText)) + " >";
}

Task* TasksList::GetSelectedTask() const {
  const long index = RememberedRecord();
  return index >= 0 ? tasks_[static_cast<size_t>(index)].get() : nullptr;
}

size_t TasksList::LoadRecords() {
  tasks_ = GetSession().OpenProjectTasks();
  return tasks_.size();
}

void TasksList::SetRecordCells(long row, size_t index) {
  const Task& task = *tasks_[index];
  SetItem(row, 1, FormatListDate(task.Time));
  SetItem(row, 2, FormatTaskSize(task.ExtentWorld, task.DatapointCount));
}

int TasksList::CompareRecords(size_t ia, size_t ib) const {
  const Task& a = *tasks_[ia];
  const Task& b = *tasks_[ib];
  switch (sortColumn_) {
    case 1:
      return a.Time.IsEarlierThan(b.Time) ? -1 : (b.Time.IsEarlierThan(a.Time) ? 1 : 0);
    case 2: {
      const WorldPoint& ea = a.ExtentWorld;
      const WorldPoint& eb = b.ExtentWorld;
      if (SameExtent(ea, eb)) return a.DatapointCount - b.DatapointCount;
      if (ea.remote || eb.remote) return ea.remote ? 1 : -1;
      int result = CompareExact(ea.x, eb.x);
      if (result == 0) result = CompareExact(ea.y, eb.y);
      if (result == 0) result = CompareExact(ea.z, eb.z);
      return result;
    }
    default:
      return a.Name.CmpNoCase(b.Name);
  }
}

void TasksList::OnItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  Task* task = GetSelectedTask();
  if (task == nullptr) return;
  if (!task->Active) {
    GetSession().OpenListedTask(*task);
    // A run started since the check above has refused the open (which answers nothing): said
    // as the check says it, and the list stays.
    if (RefuseIfMeasuring(this)) {
      SetFocus();
      return;
    }
  }
  RequestShowPage(this, kReceiverSettingsPageId);
}

void TasksList::OnDelete(wxListEvent&) {
  if (RefuseIfMeasuring(this)) return;
  const long row = FindRememberedItem();
  const Task* selected = GetSelectedTask();
  // The question waits on the operator, and a refill meanwhile (a task announced by the
  // console) frees the listed tasks: the task is taken by value, and deleted only from the
  // project it was listed in.
  const std::unique_ptr<Task> task =
      selected != nullptr && !selected->Active ? std::make_unique<Task>(*selected) : nullptr;
  const wxString projectDir = task ? GetSession().OpenProjectDirectory() : wxString();
  if (task && ConfirmTaskDelete(this, task->Name)) {
    const bool deleted = GetSession().DeleteListedTask(projectDir, *task);
    // A run started while the question waited is the reason the operator is told.
    if (!deleted && !RefuseIfMeasuring(this)) NotifyTaskDeleteFailed(this, task->Name);
    if (deleted && row >= 0) SelectAfterDelete(row);
  }
  SetFocus();
}

void TasksList::Rename() {
  const Task* selected = GetSelectedTask();
  if (selected == nullptr) return;
  // Taken by value across the question (see OnDelete).
  Task task(*selected);
  const wxString projectDir = GetSession().OpenProjectDirectory();
  EditTextDialog dialog(this, Translate(kNameHeadingText));
  dialog.SetText(task.Name);
  if (dialog.ShowModal() != wxID_OK) {
    SetFocus();
    return;
  }
  task.Name = dialog.GetText();
  // The row still showing the task gets its new name, so that the refill keeps it selected.
  const Task* listed = GetSelectedTask();
  const long row = listed != nullptr && listed->ID == task.ID ? FindRememberedItem() : -1;
  if (GetSession().RenameListedTask(projectDir, task) && row >= 0) SetItemText(row, task.Name);
  if (PageMgr* pages = GetPageMgr()) pages->UpdateHeaders();
  Fill();
}

void TasksList::SaveAsTemplate() {
  if (Task* task = GetSelectedTask()) GetSession().SaveTaskAsTemplate(*task);
  SetFocus();
}

void TasksList::NewFrom() {
  if (RefuseIfMeasuring(this)) return;
  if (Task* task = GetSelectedTask()) {
    if (GetSession().NewTaskFrom(*task))
      RequestShowPage(this, kReceiverSettingsPageId);
    else
      RefuseIfMeasuring(this);  // a run started since the check above
  }
  SetFocus();
}

void TasksList::OnSpecialItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  // The dialog waits on the operator without the Instrument lock; the instrument is marked as
  // the operator's meanwhile, and the task is made in the project that was open when the
  // dialog opened, only if it still is.
  OperatorDialogScope operatorDialog;
  const wxString projectDir = GetSession().OpenProjectDirectory();
  Task task(nullptr, -1);
  GetSession().LoadNewTaskDefaults(task);
  for (;;) {
    TaskDialog dialog(this, nullptr, &task);
    const bool accepted = dialog.ShowModal() == wxID_OK;
    if (accepted && GetSession().CreateTask(projectDir, task)) {
      RequestShowPage(this, kReceiverSettingsPageId);
    } else if (accepted && RefuseIfMeasuring(this)) {
      // A run started since the check above: the dialog comes back with the operator's values
      // (accepting wrote them into the task), to be accepted again or cancelled.
      continue;
    }
    // Before the dialog goes, so that the keyboard comes back to the list.
    SetFocus();
    return;
  }
}

void TasksList::ShowContextMenu(const wxPoint&) {
  OptMenu menu(this, Translate(kOptionsTitleText));
  if (Task* task = GetSelectedTask()) {
    const bool usb = CountUsbMedia() > 0;
    menu.AddItem(kTaskMenuOpen, TranslateFormat(kOpenTaskText, "taskname", task->Name));
    menu.AddItem(kTaskMenuRename, "Rename");
    menu.AddItem(kTaskMenuSaveAsTemplate, "Save As Template");
    menu.AddItem(kTaskMenuDelete, Translate(kDeleteTaskText));
    menu.AddItem(kTaskMenuExportDat, "Export task as DAT");
    menu.AddItem(kTaskMenuExportTxt, "Export task as TXT");
    menu.AddItem(kTaskMenuExportUsf, "Export task as USF");
    menu.AddItem(kTaskMenuExportLas, "Export task as LAS");
    menu.AddItem(kTaskMenuNewFrom, wxString::Format("New from %s", task->Name));
    EnableWindowById(&menu, kTaskMenuOpen, !task->Active);
    EnableWindowById(&menu, kTaskMenuDelete, !task->Active && tasks_.size() > 1);
    for (int id = kTaskMenuExportDat; id <= kTaskMenuExportLas; ++id)
      EnableWindowById(&menu, id, usb);
  }
  menu.AddItem(kTaskMenuCreate, Translate(kCreateTaskText));
  menu.ShowMenu();
}

void TasksList::OnMenu(wxCommandEvent& event) {
  wxKeyEvent key;
  wxListEvent list;
  switch (event.GetId()) {
    case kTaskMenuOpen:
      OnItemActivated(key);
      break;
    case kTaskMenuRename:
      Rename();
      break;
    case kTaskMenuSaveAsTemplate:
      SaveAsTemplate();
      break;
    case kTaskMenuDelete:
      OnDelete(list);
      SetFocus();
      break;
    case kTaskMenuExportDat:
      ExportDat();
      break;
    case kTaskMenuExportTxt:
      ExportTxt();
      break;
    case kTaskMenuExportUsf:
      ExportUsf();
      break;
    case kTaskMenuExportLas:
      ExportLas();
      break;
    case kTaskMenuNewFrom:
      NewFrom();
      break;
    case kTaskMenuCreate:
      OnSpecialItemActivated(key);
      break;
    default:
      event.Skip();
  }
}

void TasksList::ExportDat() { Export(TaskExport::kDat); }
void TasksList::ExportTxt() { Export(TaskExport::kTxt); }
void TasksList::ExportUsf() { Export(TaskExport::kUsf); }
void TasksList::ExportLas() { Export(TaskExport::kLas); }

void TasksList::Export(TaskExport kind) {
  // The menu disables the items without a medium; a command that still arrives does nothing.
  if (CountUsbMedia() > 0) {
    if (RefuseIfMeasuring(this)) return;
    const Task* selected = GetSelectedTask();
    if (selected == nullptr) return;
    // Taken by value across the question (see OnDelete).
    const int taskId = selected->ID;
    const wxString taskName = selected->Name;
    const wxString projectDir = GetSession().OpenProjectDirectory();
    static const char* const kExtensions[] = {".dat", ".txt", ".usf", ".las"};
    static const char* const kQuestions[] = {
        nullptr,
        "Do you want to export the selected task to an USB memory device?\n(A text file with "
        "the data will be created on the device)",
        "Do you want to export the selected task to an USB memory device?\n(A usf file with the "
        "data will be created on the device)",
        "Do you want to export the selected task to an USB memory device?\n(A .LAS file with the "
        "data will be created on the device)"};
    const int k = static_cast<int>(kind);
    // Sanitised as a whole, so that no character of the name can leave the export directory.
    wxString fileName = taskName + wxDateTime::Now().Format("-%Y-%m-%d-%H%M%S") + kExtensions[k];
    SanitizeFileName(fileName);
    const wxString question = kind == TaskExport::kDat ? wxString(Translate(kExportQuestionDatText))
                                                       : wxString(kQuestions[k]);
    ZulDialog ask(this, question, Translate(kExportCaptionText), wxYES_NO | wxICON_QUESTION,
                  wxDefaultPosition, wxSize(kDialogWidth, -1));
    if (ask.ShowModal() == wxID_YES) {
      wxString path;
      const int result = GetSession().ExportTask(projectDir, taskId, kind, fileName, &path);
      wxString message;
      int style = wxOK | wxICON_ERROR;
      if (result == kExportWritten) {
        message = TranslateFormat(kExportDoneText, "filename", path);
        style = wxOK;
      } else if (result == kExportNoData) {
        message = Translate(kExportNoDataText);
      } else if (result == kExportNotBoreholeLog && kind == TaskExport::kLas) {
        message = "Failed to export the task!\nWrong type of data.";
      } else {
        message = Translate(kExportFailedText);
      }
      ZulDialog outcome(this, message, Translate(kExportCaptionText), style, wxDefaultPosition,
                        wxSize(kDialogWidth, -1));
      outcome.ShowModal();
    }
  }
  SetFocus();
}

// ---------------------------------------------------------------------------------------
// TasksPage

TasksPage::TasksPage(wxWindow* parent)
    : ZulPage(parent, kTasksPageWindowId, kTitleText, Art("zulART_MAIN_MENU_OVERVIEW"),
              Art("zulART_TAB_ICONS_OVERVIEW"), true) {
  list_ = new TasksList(this);
  BuildPage(false);
}

wxWindow* TasksPage::CreateContent() { return list_; }

wxSizer* TasksPage::CreateHeader() { return CreateTaskPageHeader(this, &titleText_, GetTitle()); }

wxString TasksPage::GetTitle() { return GetName(); }

void TasksPage::OnProjectChanged() {
  if (!IsShownOnScreen()) return;
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
  list_->Fill();
}

void TasksPage::OnTaskChanged() {
  if (IsShownOnScreen()) list_->Fill();
}

void TasksPage::UpdateTitle() {
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
}

void TasksPage::OnActivate() {
  active_ = true;
  const bool open = GetSession().HasOpenProject();
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
  if (open) list_->Fill();
  list_->SetFocus();
}
