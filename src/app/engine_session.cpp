// The pages' session on the engine and the store (see engine_session.h).
#include "app/engine_session.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <filesystem>

#include "core/message.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "export/export_file.h"
#include "export/export_las.h"
#include "export/export_res2dinv.h"
#include "export/export_text.h"
#include "export/export_usf.h"
#include "store/project.h"
#include "store/task.h"

namespace {

// The connection name of a project the projects list creates.
constexpr const char* kCreateConnectionName = "ProjList::OnSpecialItemActivated";

// The Instrument's open project; none before the Instrument exists. The caller holds the
// Instrument lock.
Project* OpenProjectOfInstrument() {
  Instrument* instrument = GetInstrument();
  return instrument != nullptr ? instrument->GetProject() : nullptr;
}

// The open project when it is still the one in that directory; the caller holds the
// Instrument lock.
Project* SameOpenProject(const wxString& directory) {
  Project* project = OpenProjectOfInstrument();
  return project != nullptr && !directory.empty() && project->GetDirectory() == directory ? project
                                                                                          : nullptr;
}

// A copy of the listed project of that directory (its own connection); none when none is
// listed there.
std::unique_ptr<Project> ListedProjectIn(const wxString& directory) {
  ProjectArray projects;
  ListProjects(projects, false);
  for (std::unique_ptr<Project>& project : projects) {
    if (project->GetDirectory() == directory) return std::move(project);
  }
  return nullptr;
}

}  // namespace

// ---- Measuring

bool EngineSession::IsMeasuring() { return ::IsMeasuring(); }

bool EngineSession::StartMeasuring(MeasuringStart from) {
  // Task, station, session and the settings stored for it, under one hold of the Instrument
  // lock; nothing without a project.
  const MeasureRequestSource source = from == MeasuringStart::kBoreholeLog
                                          ? MeasureRequestSource::kBoreholePage
                                          : MeasureRequestSource::kPage;
  std::unique_ptr<MeasureRequest> request = BuildMeasureRequest(source);
  if (!request) return false;
  PostMeasureRequest(std::move(request));
  return true;
}

void EngineSession::RestartMeasuring() {
  ::PostToMeasureMgr(new Message(MSG_MEASURE_RESTART, 0, 0.0));
}

void EngineSession::StopMeasuring() { ::StopMeasuring(); }

wxString EngineSession::TakeStopReason() { return TakeMeasuringStopReason(); }

// ---- The operator's dialogs

void EngineSession::BeginOperatorDialog() {
  operatorDialogs_.push_back(std::make_unique<OperatorDialogMark>());
}

void EngineSession::EndOperatorDialog() {
  if (!operatorDialogs_.empty()) operatorDialogs_.pop_back();
}

// ---- The loaded task, its stations, positions and electrodes; readiness; the frame

// ---- Projects, tasks and templates; the borehole log

std::vector<InstrumentSession::ListedProject> EngineSession::ListedProjects() {
  ProjectArray projects;
  ListProjects(projects, false);
  std::vector<ListedProject> listed;
  listed.reserve(projects.size());
  for (const std::unique_ptr<Project>& project : projects) {
    ListedProject entry;
    entry.name = project->GetName();
    entry.directory = project->GetDirectory();
    entry.active = project->IsActive();
    wxLogNull quiet;  // an unreadable time is only unknown, without a message box
    entry.modifiedKnown = project->GetDatabaseTimes(entry.modified);
    // The list keeps only names and paths, no connections.
    project->Close();
    listed.push_back(entry);
  }
  return listed;
}

bool EngineSession::OpenListedProject(const wxString& directory) {
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  if (!project) return false;
  // Not under the Instrument lock: the instrument's opening takes it.
  project->SetActive(true);
  return true;
}

bool EngineSession::CreateAndOpenProject() {
  std::unique_ptr<Project> project = CreateProject(wxEmptyString, kCreateConnectionName);
  if (!project) return false;
  project->SetActive(true);
  return true;
}

bool EngineSession::DeleteListedProject(const wxString& directory) {
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  if (!project) return false;
  if (project->Delete()) return true;
  // The store forgets a project before it removes the directory; what is left on the disk
  // stays listed, so that the operator still sees it (and can try again).
  ListProjectDirectory(directory);
  return false;
}

bool EngineSession::RenameListedProject(const wxString& directory, const wxString& name) {
  if (wxString(name).Trim(true).Trim(false).empty() || name.IsSameAs(kTemplatesProjectName, false))
    return false;
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  if (!project) return false;
  project->SetName(name);
  UpdateListedProjectName(*project, name);
  if (project->IsActive()) {
    InstrumentLocker lock(__FILE__, __LINE__);
    if (Project* open = OpenProjectOfInstrument()) open->SetName(name);
  }
  return true;
}

wxString EngineSession::ProjectExportTarget(const wxString& directory, bool* usable) {
  namespace fs = std::filesystem;
  // The directory ends with a separator: its last component is the parent path's file name.
  const fs::path path = fs::u8path(directory.utf8_string());
  wxString folder = wxString::FromUTF8(path.parent_path().filename().u8string());
  *usable = !folder.empty() && ProjectDirectoryName(folder) == folder;
  if (!*usable) folder.clear();
  return wxFileName::DirName(GetExportDirectory()).GetPath(wxPATH_GET_SEPARATOR) + folder;
}

bool EngineSession::CopyListedProject(const wxString& directory, const wxString& target) {
  std::unique_ptr<Project> project = ListedProjectIn(directory);
  return project && project->CopyTo(target);
}

bool EngineSession::HasOpenProject() {
  InstrumentLocker lock(__FILE__, __LINE__);
  return OpenProjectOfInstrument() != nullptr;
}

wxString EngineSession::OpenProjectDirectory() {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  return project != nullptr ? project->GetDirectory() : wxString();
}

std::vector<std::unique_ptr<Task>> EngineSession::OpenProjectTasks() {
  TaskArray tasks;
  InstrumentLocker lock(__FILE__, __LINE__);
  if (Project* project = OpenProjectOfInstrument()) project->GetTasks(tasks, true);
  return tasks;
}

void EngineSession::OpenListedTask(Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  if (Project* project = OpenProjectOfInstrument()) project->SetActiveTaskOf(task);
}

bool EngineSession::DeleteListedTask(const wxString& projectDir, const Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = SameOpenProject(projectDir);
  return project != nullptr && project->DeleteTask(task);
}

bool EngineSession::RenameListedTask(const wxString& projectDir, Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = SameOpenProject(projectDir);
  if (project == nullptr) return false;
  Task* loaded = GetInstrument()->GetTask();
  if (loaded != nullptr && loaded->ID == task.ID) loaded->Name = task.Name;
  task.Rename(*project);
  return true;
}

bool EngineSession::CreateTask(const wxString& projectDir, Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = SameOpenProject(projectDir);
  return project != nullptr && project->CreateTask(task, true) >= 0;
}

int EngineSession::ExportTask(const wxString& projectDir, int taskId, TaskExport kind,
                              const wxString& fileName, wxString* path) {
  InstrumentLocker lock(__FILE__, __LINE__);
  // An earlier export of the same name (the same task and second) is never replaced.
  *path = FreeExportPath(GetExportDirectory(), fileName);
  if (path->empty()) return kExportNotOpened;
  Project* project = SameOpenProject(projectDir);
  if (project == nullptr) return kExportFailed;
  switch (kind) {
    case TaskExport::kDat:
      return ExportRes2DInv(*project, taskId, *path);
    case TaskExport::kTxt:
      return ExportText(*project, taskId, *path);
    case TaskExport::kUsf:
      return ExportUSF(*project, taskId, *path);
    case TaskExport::kLas:
      return ExportLAS(*project, taskId, *path);
  }
  return kExportFailed;
}

void EngineSession::SaveTaskAsTemplate(Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  CopyTaskToProject(task, GetTemplatesProject(true), OpenProjectOfInstrument());
}

bool EngineSession::NewTaskFrom(Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* project = OpenProjectOfInstrument();
  const int id = CopyTaskToProject(task, project, project);
  if (id < 0 || project == nullptr) return false;
  project->SetActiveTask(id);
  return true;
}

bool EngineSession::NewTaskFromTemplate(Task& task) {
  InstrumentLocker lock(__FILE__, __LINE__);
  Project* open = OpenProjectOfInstrument();
  const int id = CopyTaskToProject(task, open, GetTemplatesProject(false));
  if (id < 0 || open == nullptr) return false;
  open->SetActiveTask(id);
  return true;
}

void EngineSession::LoadNewTaskDefaults(Task& task) { LoadDefaultTaskSettings(task); }

void EngineSession::MakeTemplatesProject() { GetTemplatesProject(true); }

std::vector<std::unique_ptr<Task>> EngineSession::TemplateTasks() {
  TaskArray templates;
  if (Project* project = GetTemplatesProject(true)) project->GetTasks(templates, false);
  return templates;
}

void EngineSession::RenameTemplate(Task& task) {
  if (Project* project = GetTemplatesProject(false)) task.Rename(*project);
}

bool EngineSession::DeleteTemplate(const Task& task) {
  Project* project = GetTemplatesProject(false);
  return project != nullptr && project->DeleteTask(task);
}

// ---- Acquisition settings; the instrument and result pages
