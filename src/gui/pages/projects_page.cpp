// Projects page and its list (see projects_page.h). The list's project array holds its own
// copies of the listed projects; every operation acts on the copy of the remembered row, and
// every refill closes their connections again, so the list keeps only names and paths.
#include "gui/pages/projects_page.h"

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <filesystem>
#include <system_error>

#include "core/locks.h"
#include "core/translation.h"
#include "engine/instrument.h"
#include "export/media_detection.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/fonts.h"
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

// The connection name of a project the list creates.
constexpr const char* kCreateConnectionName = "ProjList::OnSpecialItemActivated";

enum RowImage { kImageProject = 0, kImageActive = 1 };

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// The last component of the project's directory, when it can name an entry directly inside
// another directory; empty otherwise.
wxString ProjectFolderName(const Project& project) {
  const fs::path directory = fs::u8path(project.GetDirectory().utf8_string());
  // The directory ends with a separator: its last component is the parent path's file name.
  const wxString name = wxString::FromUTF8(directory.parent_path().filename().u8string());
  return ProjectDirectoryName(name) == name ? name : wxString();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ProjList

ProjList::ProjList(wxWindow* parent)
    : ZulListView(parent, kProjectsListId), activeFont_(GuiFont(kTextFontPx, wxFONTWEIGHT_BOLD)) {
  activeFont_.SetStyle(wxFONTSTYLE_ITALIC);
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

Project* ProjList::GetSelectedProject() const {
  const long index = rememberedData_;
  if (index < 0 || index >= static_cast<long>(projects_.size())) return nullptr;
  return projects_[static_cast<size_t>(index)].get();
}

void ProjList::Fill() {
  Freeze();
  wxString remembered;
  bool haveRemembered = false;
  const long selected = GetFirstSelected();
  if (selected >= 0) {
    remembered = GetItemText(selected, 0);
    haveRemembered = true;
  }
  projects_.clear();
  ListProjects(projects_, false);
  DeleteAllItems();
  InsertSpecialItem();
  rememberedData_ = kSpecialItemData;
  for (size_t i = 0; i < projects_.size(); ++i) {
    Project& project = *projects_[i];
    const long row = static_cast<long>(i) + 1;
    const bool active = project.IsActive();
    wxDateTime modified;
    wxLogNull quiet;  // an unreadable time leaves the cell empty, without a message box
    const wxString date = project.GetDatabaseTimes(modified) ? FormatListDate(modified) : "";
    InsertItem(row, project.GetName(), active ? kImageActive : kImageProject);
    SetItemFont(row, active ? activeFont_ : listFont_);
    SetItemData(row, static_cast<long>(i));
    SetItem(row, 1, date);
    // Exactly the same name only: a name that differs in case is another project's.
    if (haveRemembered && remembered == project.GetName()) {
      Select(row);
      EnsureVisible(row);
      Focus(row);
      rememberedData_ = static_cast<long>(i);
    }
    project.Close();
  }
  Sort();
  Thaw();
}

int ProjList::CompareSpecial(long data1, long data2) {
  const int special = ZulListView::CompareSpecial(data1, data2);
  if (special != 0) return special;
  if (data1 < 0 || data2 < 0 || data1 >= static_cast<long>(projects_.size()) ||
      data2 >= static_cast<long>(projects_.size()))
    return 0;
  const Project& a = *projects_[static_cast<size_t>(data1)];
  const Project& b = *projects_[static_cast<size_t>(data2)];
  int result = 0;
  if (sortColumn_ == 1) {
    wxDateTime timeA;
    wxDateTime timeB;
    // A time that cannot be read leaves the pair's order open.
    wxLogNull quiet;
    if (a.GetDatabaseTimes(timeA) && b.GetDatabaseTimes(timeB))
      result = timeA.IsEarlierThan(timeB) ? -1 : (timeB.IsEarlierThan(timeA) ? 1 : 0);
  } else {
    result = a.GetName().CmpNoCase(b.GetName());
  }
  return ascending_ ? result : -result;
}

void ProjList::OnItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  Project* project = GetSelectedProject();
  if (project == nullptr) return;
  // The listed object itself: a look-up by name could find another project of that name.
  if (!project->IsActive()) {
    project->SetActive(true);
    Fill();
  }
  RequestShowPage(this, kTasksPageWindowId);
}

void ProjList::OnSpecialItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  std::unique_ptr<Project> project = CreateProject(wxEmptyString, kCreateConnectionName);
  // The store has said on the console why; the active project and this page stay.
  if (!project) {
    SetFocus();
    return;
  }
  project->SetActive(true);
  project.reset();
  RequestShowPage(this, kTasksPageWindowId);
}

void ProjList::OnDelete(wxListEvent&) {
  if (RefuseIfMeasuring(this)) return;
  long row = FindRememberedItem();
  Project* project = GetSelectedProject();
  if (project == nullptr || project->IsActive() ||
      !ConfirmProjectDelete(this, project->GetName())) {
    SetFocus();
    return;
  }
  if (!project->Delete()) {
    // The store forgets a project before it removes the directory; what is left on the disk
    // stays listed, so that the operator still sees it (and can try again).
    ListProjectDirectory(project->GetDirectory());
    NotifyProjectDeleteFailed(this, project->GetName());
    SetFocus();
    return;
  }
  if (row >= 0) {
    DeleteItem(row);
    if (row >= GetItemCount()) row = GetItemCount() > 0 ? GetItemCount() - 1 : 0;
    if (row < GetItemCount()) {
      Focus(row);
      Select(row);
    }
    Fill();
    if (row < GetItemCount()) {
      Focus(row);
      Select(row);
      rememberedData_ = static_cast<long>(GetItemData(row));
    }
  }
  SetFocus();
}

void ProjList::ShowContextMenu(const wxPoint&) {
  OptMenu menu(this, Translate(kOptionsTitleText));
  if (Project* project = GetSelectedProject()) {
    const bool active = project->IsActive();
    menu.AddItem(kProjectMenuOpen,
                 TranslateFormat(kOpenProjectText, "projectname", project->GetName()));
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
  Project* project = GetSelectedProject();
  if (project == nullptr) {
    SetFocus();
    return;
  }
  EditTextDialog dialog(this, Translate(kNameHeadingText));
  dialog.SetText(project->GetName());
  if (dialog.ShowModal() != wxID_OK) {
    SetFocus();
    return;
  }
  // Taken as entered, with the directory keeping its name, except what creating a project
  // never gives a project: a name of blanks only (a blank row and header) and the name of the
  // templates' project (the list would then take this project for it and hide it). Those keep
  // the old name.
  const wxString name = dialog.GetText();
  if (wxString(name).Trim(true).Trim(false).empty() ||
      name.IsSameAs(kTemplatesProjectName, false)) {
    SetFocus();
    return;
  }
  project->SetName(name);
  UpdateListedProjectName(*project, name);
  const bool active = project->IsActive();
  if (active) {
    InstrumentLocker lock(__FILE__, __LINE__);
    Instrument* instrument = GetInstrument();
    Project* open = instrument != nullptr ? instrument->GetProject() : nullptr;
    if (open != nullptr) open->SetName(name);
  }
  const long row = FindRememberedItem();
  if (row >= 0) SetItemText(row, name);
  if (active) {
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
  Project* project = GetSelectedProject();
  // The menu disables the item in these cases; a command that still arrives does nothing.
  if (project == nullptr || project->IsActive() || CountUsbMedia() < 1) {
    SetFocus();
    return;
  }
  if (ShowExportDialog(Translate(kExportQuestionText), wxYES_NO | wxICON_QUESTION) != wxID_YES) {
    SetFocus();
    return;
  }
  // Named after the project's directory, never its display name, and directly inside the
  // export directory.
  const wxString folder = ProjectFolderName(*project);
  exportTarget_ = wxFileName::DirName(GetExportDirectory()).GetPath(wxPATH_GET_SEPARATOR) + folder;
  bool copied = false;
  if (!folder.empty()) {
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
    copied = project->CopyTo(exportTarget_);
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
