// Tasks page and its list (see tasks_page.h). Every operation that changes the project reads
// the project through the Instrument under the Instrument lock; the store's own nested holds of
// that lock do not end ours (the lock counts an owner's holds).
#include "gui/pages/tasks_page.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <cmath>
#include <memory>

#include "core/locks.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "core/utils.h"
#include "engine/instrument.h"
#include "export/export_file.h"
#include "export/export_las.h"
#include "export/export_res2dinv.h"
#include "export/export_text.h"
#include "export/export_usf.h"
#include "export/media_detection.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/page_mgr.h"
#include "gui/pages/task_dialog.h"
#include "gui/settings/settings_ui.h"
#include "store/project.h"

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

enum RowImage { kImageTask = 0, kImageActive = 1 };

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// The Instrument's open project; none before the Instrument exists. The caller holds the
// Instrument lock.
Project* OpenProjectOfInstrument() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetProject() : nullptr;
}

// The directory of the open project, empty without one: what a question that waits on the
// operator remembers, so that its answer goes to that project or nowhere.
wxString OpenProjectDirectory() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  return project != nullptr ? project->GetDirectory() : wxString();
}

// The open project when it is still the one in that directory; the caller holds the
// Instrument lock.
Project* SameOpenProject(const wxString& directory) {
  Project* project = OpenProjectOfInstrument();
  return project != nullptr && !directory.empty() && project->GetDirectory() == directory ? project
                                                                                          : nullptr;
}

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
    : ZulListView(parent, kTasksListId), activeFont_(GuiFont(kTextFontPx, wxFONTWEIGHT_BOLD)) {
  activeFont_.SetStyle(wxFONTSTYLE_ITALIC);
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
  const long index = rememberedData_;
  if (index < 0 || index >= static_cast<long>(tasks_.size())) return nullptr;
  return tasks_[static_cast<size_t>(index)].get();
}

void TasksList::Fill() {
  Freeze();
  wxString remembered;
  bool haveRemembered = false;
  const long selected = GetFirstSelected();
  if (selected >= 0) {
    remembered = GetItemText(selected, 0);
    haveRemembered = true;
  }
  DeleteAllItems();
  InsertSpecialItem();
  tasks_.clear();
  InstrumentLocker lock(__FILE__, __LINE__);
  if (Project* project = OpenProjectOfInstrument()) project->GetTasks(tasks_, true);
  bool rowSelected = false;
  for (size_t i = 0; i < tasks_.size(); ++i) {
    Task& task = *tasks_[i];
    const long row = static_cast<long>(i) + 1;
    InsertItem(row, task.Name, task.Active ? kImageActive : kImageTask);
    SetItemFont(row, task.Active ? activeFont_ : listFont_);
    SetItemData(row, static_cast<long>(i));
    SetItem(row, 1, FormatListDate(task.Time));
    SetItem(row, 2, FormatTaskSize(task.ExtentWorld, task.DatapointCount));
    if (haveRemembered && remembered == task.Name) {
      Select(row);
      EnsureVisible(row);
      Focus(row);
      rememberedData_ = static_cast<long>(i);
      rowSelected = true;
    }
  }
  if (!rowSelected && GetItemCount() > 0) {
    Select(0);
    EnsureVisible(0);
    Focus(0);
    rememberedData_ = kSpecialItemData;
  }
  Sort();
  Thaw();
}

int TasksList::CompareSpecial(long data1, long data2) {
  const int special = ZulListView::CompareSpecial(data1, data2);
  if (special != 0) return special;
  if (data1 < 0 || data2 < 0 || data1 >= static_cast<long>(tasks_.size()) ||
      data2 >= static_cast<long>(tasks_.size()))
    return 0;
  const Task& a = *tasks_[static_cast<size_t>(data1)];
  const Task& b = *tasks_[static_cast<size_t>(data2)];
  int result = 0;
  switch (sortColumn_) {
    case 1:
      result = a.Time.IsEarlierThan(b.Time) ? -1 : (b.Time.IsEarlierThan(a.Time) ? 1 : 0);
      break;
    case 2: {
      const WorldPoint& ea = a.ExtentWorld;
      const WorldPoint& eb = b.ExtentWorld;
      if (SameExtent(ea, eb)) {
        result = a.DatapointCount - b.DatapointCount;
      } else if (ea.remote || eb.remote) {
        result = ea.remote ? 1 : -1;
      } else {
        result = CompareExact(ea.x, eb.x);
        if (result == 0) result = CompareExact(ea.y, eb.y);
        if (result == 0) result = CompareExact(ea.z, eb.z);
      }
      break;
    }
    default:
      result = a.Name.CmpNoCase(b.Name);
  }
  return ascending_ ? result : -result;
}

void TasksList::OnItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  Task* task = GetSelectedTask();
  if (task == nullptr) return;
  if (!task->Active) {
    InstrumentLocker lock(__FILE__, __LINE__);
    if (Project* project = OpenProjectOfInstrument()) project->SetActiveTaskOf(*task);
  }
  RequestShowPage(this, kReceiverSettingsPageId);
}

void TasksList::OnDelete(wxListEvent&) {
  if (RefuseIfMeasuring(this)) return;
  long row = FindRememberedItem();
  const Task* selected = GetSelectedTask();
  // The question waits on the operator, and a refill meanwhile (a task announced by the
  // console) frees the listed tasks: the task is taken by value, and deleted only from the
  // project it was listed in.
  const std::unique_ptr<Task> task =
      selected != nullptr && !selected->Active ? std::make_unique<Task>(*selected) : nullptr;
  const wxString projectDir = task ? OpenProjectDirectory() : wxString();
  if (task && ConfirmTaskDelete(this, task->Name)) {
    bool deleted = false;
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      Project* project = SameOpenProject(projectDir);
      deleted = project != nullptr && project->DeleteTask(*task);
    }
    if (!deleted) NotifyTaskDeleteFailed(this, task->Name);
    if (deleted && row >= 0) {
      Fill();
      if (row >= GetItemCount()) row = GetItemCount() > 0 ? GetItemCount() - 1 : 0;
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

void TasksList::Rename() {
  const Task* selected = GetSelectedTask();
  if (selected == nullptr) return;
  // Taken by value across the question (see OnDelete).
  Task task(*selected);
  const wxString projectDir = OpenProjectDirectory();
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
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    if (Project* project = SameOpenProject(projectDir)) {
      Task* loaded = GetInstrument()->GetTask();
      if (loaded != nullptr && loaded->ID == task.ID) loaded->Name = task.Name;
      if (row >= 0) SetItemText(row, task.Name);
      task.Rename(*project);
    }
  }
  if (PageMgr* pages = GetPageMgr()) pages->UpdateHeaders();
  Fill();
}

void TasksList::SaveAsTemplate() {
  if (Task* task = GetSelectedTask()) {
    InstrumentLocker lock(__FILE__, __LINE__);
    Project* project = OpenProjectOfInstrument();
    CopyTaskToProject(*task, GetTemplatesProject(true), project);
  }
  SetFocus();
}

void TasksList::NewFrom() {
  if (RefuseIfMeasuring(this)) return;
  if (Task* task = GetSelectedTask()) {
    InstrumentLocker lock(__FILE__, __LINE__);
    Project* project = OpenProjectOfInstrument();
    const int id = CopyTaskToProject(*task, project, project);
    if (id >= 0 && project != nullptr) {
      project->SetActiveTask(id);
      RequestShowPage(this, kReceiverSettingsPageId);
    }
  }
  SetFocus();
}

void TasksList::OnSpecialItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  // The dialog waits on the operator without the Instrument lock; the instrument is marked as
  // the operator's meanwhile, and the task is made in the project that was open when the
  // dialog opened, only if it still is.
  OperatorDialogScope operatorDialog;
  const wxString projectDir = OpenProjectDirectory();
  Task task(nullptr, -1);
  LoadDefaultTaskSettings(task);
  TaskDialog dialog(this, nullptr, &task);
  if (dialog.ShowModal() == wxID_OK) {
    bool created = false;
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      Project* project = SameOpenProject(projectDir);
      created = project != nullptr && project->CreateTask(task, true) >= 0;
    }
    if (created) RequestShowPage(this, kReceiverSettingsPageId);
  }
  // Before the dialog goes, so that the keyboard comes back to the list.
  SetFocus();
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

void TasksList::ExportDat() { Export(ExportKind::kDat); }
void TasksList::ExportTxt() { Export(ExportKind::kTxt); }
void TasksList::ExportUsf() { Export(ExportKind::kUsf); }
void TasksList::ExportLas() { Export(ExportKind::kLas); }

void TasksList::Export(ExportKind kind) {
  // The menu disables the items without a medium; a command that still arrives does nothing.
  if (CountUsbMedia() > 0) {
    if (RefuseIfMeasuring(this)) return;
    const Task* selected = GetSelectedTask();
    if (selected == nullptr) return;
    // Taken by value across the question (see OnDelete).
    const int taskId = selected->ID;
    const wxString taskName = selected->Name;
    const wxString projectDir = OpenProjectDirectory();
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
    const wxString question = kind == ExportKind::kDat ? wxString(Translate(kExportQuestionDatText))
                                                       : wxString(kQuestions[k]);
    ZulDialog ask(this, question, Translate(kExportCaptionText), wxYES_NO | wxICON_QUESTION,
                  wxDefaultPosition, wxSize(kDialogWidth, -1));
    if (ask.ShowModal() == wxID_YES) {
      int result = kExportFailed;
      wxString path;
      {
        InstrumentLocker lock(__FILE__, __LINE__);
        // An earlier export of the same name (the same task and second) is never replaced.
        path = FreeExportPath(GetExportDirectory(), fileName);
        if (path.empty()) {
          result = kExportNotOpened;
        } else if (Project* project = SameOpenProject(projectDir)) {
          switch (kind) {
            case ExportKind::kDat:
              result = ExportRes2DInv(*project, taskId, path);
              break;
            case ExportKind::kTxt:
              result = ExportText(*project, taskId, path);
              break;
            case ExportKind::kUsf:
              result = ExportUSF(*project, taskId, path);
              break;
            case ExportKind::kLas:
              result = ExportLAS(*project, taskId, path);
              break;
          }
        }
      }
      wxString message;
      int style = wxOK | wxICON_ERROR;
      if (result == kExportWritten) {
        message = TranslateFormat(kExportDoneText, "filename", path);
        style = wxOK;
      } else if (result == kExportNoData) {
        message = Translate(kExportNoDataText);
      } else if (result == kExportNotBoreholeLog && kind == ExportKind::kLas) {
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
  Project* project = nullptr;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    project = OpenProjectOfInstrument();
  }
  if (titleText_ != nullptr) titleText_->SetLabel(GetTitle());
  if (project != nullptr) list_->Fill();
  list_->SetFocus();
}
