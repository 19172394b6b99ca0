// Projects page and its list (see projects_page.h). The list holds the session's copies of the
// listed projects (names, directories, times); every operation names the remembered row's
// project to the session by its directory.
#include "gui/pages/projects_page.h"

#include <wx/artprov.h>
#include <wx/filename.h>

#include <filesystem>
#include <system_error>

#include "core/translation.h"
#include "export/media_detection.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/page_mgr.h"
#include "gui/pages/tasks_page.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTitleText = 68;
constexpr int kNameHeadingText = 38;
constexpr int kUpdatedHeadingText = 42;
constexpr int kCreateProjectText = 45;
constexpr int kDeleteProjectText = 46;
constexpr int kOpenProjectText = 47;
constexpr int kOptionsTitleText = 210;
constexpr int kExportMenuText = 218;
constexpr int kExportCaptionText = 219;
constexpr int kExportFailedText = 220;
constexpr int kExportDoneText = 221;
constexpr int kExportQuestionText = 222;
constexpr int kOverwriteQuestionText = 224;

constexpr int kNameColumnWidth = 400;
constexpr int kUpdatedColumnWidth = 230;
constexpr int kDialogWidth = 300;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

}  // namespace

// ---------------------------------------------------------------------------------------
// ProjList

ProjList::ProjList(wxWindow* parent)
    : RecordList(parent, kProjectsListId, true, KeepSelection::kByName) {
  images_ = AssignRowImages("zulART_MISC_FOLDER_CLOSED_16x16", "zulART_MISC_FOLDER_NORMAL_16x16");
  ProjList::SetupColumns();
  Bind(wxEVT_MENU, &ProjList::OnMenu, this);
}

ProjList::~ProjList() = default;

void ProjList::SetupColumns() {
  InsertColumn(0, Translate(kNameHeadingText), wxLIST_FORMAT_LEFT, kNameColumnWidth);
  InsertColumn(1, Translate(kUpdatedHeadingText), wxLIST_FORMAT_LEFT, kUpdatedColumnWidth);
  ZulListView::SetupColumns();
}

wxString ProjList::GetSpecialItemText() {
  return "< " + wxString(Translate(kCreateProjectText)) + " >";
}

const ProjList::ListedProject* ProjList::GetSelectedProject() const {
  const long index = RememberedRecord();
  return index >= 0 ? &projects_[static_cast<size_t>(index)] : nullptr;
}

size_t ProjList::LoadRecords() {
  projects_ = GetSession().ListedProjects();
  return projects_.size();
}

void ProjList::SetRecordCells(long row, size_t index) {
  const ListedProject& project = projects_[index];
  // An unreadable time leaves the cell empty.
  SetItem(row, 1, project.modifiedKnown ? FormatListDate(project.modified) : wxString());
}

int ProjList::CompareRecords(size_t a, size_t b) const {
  const ListedProject& pa = projects_[a];
  const ListedProject& pb = projects_[b];
  if (sortColumn_ != 1) return pa.name.CmpNoCase(pb.name);
  // A time that cannot be read leaves the pair's order open.
  if (!pa.modifiedKnown || !pb.modifiedKnown) return 0;
  const wxDateTime& ta = pa.modified;
  const wxDateTime& tb = pb.modified;
  return ta.IsEarlierThan(tb) ? -1 : (tb.IsEarlierThan(ta) ? 1 : 0);
}

void ProjList::OnItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  const ListedProject* project = GetSelectedProject();
  if (project == nullptr) return;
  // The listed project by its directory: a look-up by name could find another of that name.
  if (!project->active) {
    // A run started since the check above refuses the open: said as the check says it, and
    // the list stays.
    const bool opened = GetSession().OpenListedProject(project->directory);
    if (!opened && RefuseIfMeasuring(this)) {
      SetFocus();
      return;
    }
    Fill();
  }
  RequestShowPage(this, kTasksPageWindowId);
}

void ProjList::OnSpecialItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  // The store has said on the console why, or a run started since the check above; the
  // active project and this page stay.
  if (!GetSession().CreateAndOpenProject()) {
    RefuseIfMeasuring(this);
    SetFocus();
    return;
  }
  RequestShowPage(this, kTasksPageWindowId);
}

void ProjList::OnDelete(wxListEvent&) {
  if (RefuseIfMeasuring(this)) return;
  const long row = FindRememberedItem();
  const ListedProject* selected = GetSelectedProject();
  if (selected == nullptr || selected->active) {
    SetFocus();
    return;
  }
  // Taken by value: a refill while the question waits replaces the listed copies.
  const ListedProject project = *selected;
  if (!ConfirmProjectDelete(this, project.name)) {
    SetFocus();
    return;
  }
  if (!GetSession().DeleteListedProject(project.directory)) {
    // A run started while the question waited is the reason the operator is told.
    if (!RefuseIfMeasuring(this)) NotifyProjectDeleteFailed(this, project.name);
    SetFocus();
    return;
  }
  if (row >= 0) SelectAfterDelete(row);
  SetFocus();
}

void ProjList::ShowContextMenu(const wxPoint&) {
  OptMenu menu(this, Translate(kOptionsTitleText));
  if (const ListedProject* project = GetSelectedProject()) {
    const bool active = project->active;
    menu.AddItem(kProjectMenuOpen, TranslateFormat(kOpenProjectText, "projectname", project->name));
    menu.AddItem(kProjectMenuDelete, Translate(kDeleteProjectText));
    menu.AddItem(kProjectMenuExport, Translate(kExportMenuText));
    menu.AddItem(kProjectMenuRename, "Rename");
    EnableWindowById(&menu, kProjectMenuOpen, !active);
    EnableWindowById(&menu, kProjectMenuDelete, !active && projects_.size() > 1);
    // The active project is never exported: its open database could change under the copy.
    EnableWindowById(&menu, kProjectMenuExport, !active && CountUsbMedia() > 0);
  }
  menu.AddItem(kProjectMenuCreate, Translate(kCreateProjectText));
  menu.ShowMenu();
}

void ProjList::OnMenu(wxCommandEvent& event) {
  wxKeyEvent key;
  wxListEvent list;
  switch (event.GetId()) {
    case kProjectMenuOpen:
      OnItemActivated(key);
      break;
    case kProjectMenuDelete:
      OnDelete(list);
      break;
    case kProjectMenuExport:
      ExportProject();
      break;
    case kProjectMenuRename:
      RenameProject();
      break;
    case kProjectMenuCreate:
      OnSpecialItemActivated(key);
      break;
    case kProjectExportResultCommand:
      ReportExportResult();
      break;
    default:
      event.Skip();
  }
}

void ProjList::RenameProject() {
  if (RefuseIfMeasuring(this)) return;
  const ListedProject* selected = GetSelectedProject();
  if (selected == nullptr) {
    SetFocus();
    return;
  }
  // Taken by value across the editor (see OnDelete).
  const ListedProject project = *selected;
  EditTextDialog dialog(this, Translate(kNameHeadingText));
  dialog.SetText(project.name);
  if (dialog.ShowModal() != wxID_OK) {
    SetFocus();
    return;
  }
  // Taken as entered, with the directory keeping its name; a name the session refuses keeps
  // the old one.
  const wxString name = dialog.GetText();
  if (!GetSession().RenameListedProject(project.directory, name)) {
    SetFocus();
    return;
  }
  const long row = FindRememberedItem();
  if (row >= 0) SetItemText(row, name);
  if (project.active) {
    if (PageMgr* pages = GetPageMgr()) pages->UpdateHeaders();
  }
  Fill();
}

int ProjList::ShowExportDialog(const wxString& message, int style) {
  ZulDialog dialog(this, message, Translate(kExportCaptionText), style, wxDefaultPosition,
                   wxSize(kDialogWidth, -1));
  return dialog.ShowModal();
}

void ProjList::ExportProject() {
  if (RefuseIfMeasuring(this)) return;
  const ListedProject* selected = GetSelectedProject();
  // The menu disables the item in these cases; a command that still arrives does nothing.
  if (selected == nullptr || selected->active || CountUsbMedia() < 1) {
    SetFocus();
    return;
  }
  // Taken by value across the questions (see OnDelete).
  const ListedProject project = *selected;
  if (ShowExportDialog(Translate(kExportQuestionText), wxYES_NO | wxICON_QUESTION) != wxID_YES) {
    SetFocus();
    return;
  }
  // Named after the project's directory, never its display name, and directly inside the
  // export directory.
  bool usable = false;
  exportTarget_ = GetSession().ProjectExportTarget(project.directory, &usable);
  bool copied = false;
  if (usable) {
    std::error_code ec;
    const fs::file_status existing =
        fs::symlink_status(fs::u8path(exportTarget_.utf8_string()), ec);
    if (fs::exists(existing) &&
        ShowExportDialog(TranslateFormat(kOverwriteQuestionText, "filename", exportTarget_),
                         wxYES_NO | wxICON_QUESTION) != wxID_YES) {
      exportTarget_.clear();
      SetFocus();
      return;
    }
    copied = GetSession().CopyListedProject(project.directory, exportTarget_);
  }
  if (copied) {
    ShowExportDialog(TranslateFormat(kExportDoneText, "filename", exportTarget_), wxOK);
  } else {
    ShowExportDialog(Translate(kExportFailedText), wxOK | wxICON_ERROR);
  }
  SetFocus();
}

void ProjList::ReportExportResult() {
  if (!exportTarget_.empty() && wxFileName::DirExists(exportTarget_)) {
    ShowExportDialog(TranslateFormat(kExportDoneText, "filename", exportTarget_), wxOK);
  } else {
    ShowExportDialog(Translate(kExportFailedText), wxOK | wxICON_ERROR);
  }
  SetFocus();
}

// ---------------------------------------------------------------------------------------
// AllProjectsPage

AllProjectsPage::AllProjectsPage(wxWindow* parent)
    : ZulPage(parent, kProjectsPageWindowId, kTitleText, Art("zulART_MAIN_MENU_PROJ_LIST"),
              Art("zulART_TAB_ICONS_PROJ_LIST"), true) {
  BuildPage(false);
}

wxWindow* AllProjectsPage::CreateContent() {
  list_ = new ProjList(this);
  return list_;
}

void AllProjectsPage::OnProjectChanged() {
  if (list_ != nullptr) list_->Fill();
}

void AllProjectsPage::OnActivate() {
  active_ = true;
  if (list_ == nullptr) return;
  list_->Fill();
  list_->SetFocus();
}
