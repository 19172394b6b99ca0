// Projects: one directory per survey below the projects root, holding its display name, its
// database "project.db" and its raw data. Keeps the process-wide project list and the active
// project. Directory names come only from validated names, and every file operation stays
// inside the projects root (deletion only ever removes a direct child of it).
#pragma once

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/database.h"
#include "core/utils.h"
#include "store/raw_file_traverser.h"

struct GridPoint;
struct WorldPoint;
class Task;

// File and folder names of the store.
constexpr const char* kActiveProjectFileName = "active_project.txt";
constexpr const char* kProjectNameFileName = "project_name.txt";
constexpr const char* kProjectDbFileName = "project.db";
constexpr const char* kRawDataFolderName = "RawData";
constexpr const char* kTimingLogFileName = "timingdetails.log";
constexpr const char* kTemplatesProjectName = "Templates";

// Translation text of the default project name, "Project[unique_number]".
constexpr int kDefaultProjectNameTextId = 52;

// Paths and configuration, each read with its default recorded.
wxString GetProjectsRoot();     // "/Projects/DirectoryPath"
wxString GetRawDataRoot();      // "/Projects/DirectoryPathRawDataFiles" (read, never used)
wxString GetExportDirectory();  // "/Export/DirectoryPath"
wxString GetSystemDbPath();     // "/Instrument/SystemDBPath"
wxString GetDefaultBaseDir();   // mount point of the internal data storage

// The directory name a display name may become: the name itself, or empty when it cannot
// name a direct child of the projects root (empty, ".", "..", a path separator, a NUL, or a
// leading "-" that a tool would take for an option). The display name itself is kept as it is.
wxString ProjectDirectoryName(const wxString& displayName);

// The numbered raw-data folder of a measure: 5 x (measure id / 500), "%05d".
wxString RawDataFolderName(int measureId);

class Project {
 public:
  // Prepared-statement slots that the writers of values, data points and measures fill.
  enum StatementSlot {
    kStatementDpvInsert,
    kStatementDpvRecalcInsert,
    kStatementTdpAbmnInsert,
    kStatementDpAbmnReadyUpdate,
    kStatementDpMeasureInsert,
    kStatementMeasuresInsert,
    kStatementSlotCount
  };

  Project();
  // Copies the directory, display name and caches; the copy has its own closed connection
  // and an empty timing log that is off.
  Project(const Project& other);
  Project& operator=(const Project&) = delete;
  ~Project();

  // Full path of the directory with a trailing separator; empty when none.
  wxString GetDirectory() const;
  const wxString& GetName() const { return name_; }
  // Label of the connection, telling the holders' connections apart.
  void SetDatabaseName(const char* label) { database_.SetName(label); }

  bool OpenDirectory(const wxString& path);
  void ReadName();
  bool WriteNameFile();
  // Sets the display name and writes the name file; the directory keeps its name.
  bool SetName(const wxString& name);
  // Moves the directory to the projects root under the name's directory form and sets the
  // display name. A name that cannot be a directory name changes only the display name;
  // an existing target refuses the rename.
  bool Rename(const wxString& newName);
  void Clear();
  // Finalises the prepared statements and closes the connection, when open.
  void Close();

  bool IsActive() const;
  // Makes this the active project: remembers it, writes "active_project.txt", resets the
  // active-task cache, has the instrument open it, broadcasts the change and gives the
  // event log its own copy. lockList false skips taking the project-list mutex for the
  // assignment; the caller must never hold that mutex across this call, since the
  // instrument's opening takes the Instrument lock.
  void SetActive(bool lockList = true);

  // Removes the directory, which must be a direct child of the projects root.
  bool Delete();
  // Copies the directory into destination's parent under its own name, after making the
  // destination. False when anything of the copy failed.
  bool CopyTo(const wxString& destination);

  bool GetDatabaseTimes(wxDateTime& modified) const;
  // Raw-data file names of a measure; both make the numbered folder first.
  wxFileName GetRawTextFileName(int taskId, int measureId);
  wxFileName GetRawFileName(int taskId, int measureId, int channel);
  bool IsUsable() const;
  // Walks the whole project directory (hidden entries too, never through a directory link)
  // and hands every file to the raw-file traverser.
  void TraverseRawFiles();
  // Re-analyses what the traverser collected into the recalculation table.
  void Recalculate();
  RawFileTraverser& GetRawFileTraverser() { return rawFiles_; }

  // Timing-details log: collects lines only while started.
  void StartTimingLog() { timingEnabled_ = true; }
  // Adds a line (printf format) while the log is started; nothing otherwise.
  void AddTiming(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void StopTimingLog();
  void WriteTimingLog();
  bool IsTimingEnabled() const { return timingEnabled_; }
  TimingLog& GetTimingLog() { return timingLog_; }

  // The open connection to "project.db", opened (and created empty when missing) on first
  // use; the schema is checked and upgraded then unless skipped or off the main thread.
  // A failed open throws the wrapper's exception.
  Database& GetDatabase(bool skipSchemaCheck = false);
  bool CheckSchema();
  // Creates the whole schema on a new file. False when the file could not be opened or
  // the schema not be created.
  bool CreateSchema();
  bool RebuildRecalcTable();
  DbStatement& GetStatement(StatementSlot slot) { return statements_[slot]; }

  // The active task's id, from the process-wide cache or the newest active Tasks row;
  // -1 when none or after an error.
  int GetActiveTaskId();
  // The highest Measures id; -1 when none or after an error.
  int GetLastMeasureId();

  int GetLastSessionIdCache() const { return lastSessionId_; }
  void SetLastSessionIdCache(int id) { lastSessionId_ = id; }
  int GetTaskCountCache() const { return taskCount_; }
  void SetTaskCountCache(int count) { taskCount_ = count; }
  uint64_t GetDirSizeCache() const { return dirSize_; }
  void SetDirSizeCache(uint64_t bytes) { dirSize_ = bytes; }

  // ---- Tasks, stations, sessions and measures (project_records.cpp) ----------------------
  // Writers open their own transaction (AddMeasure joins one already open); database errors
  // are printed, rolled back and answered with -1, false, 0 or an empty text. Task creation
  // and activation hand the task to the measurement manager and AddStation the station:
  // their callers hold the Instrument lock.

  // A new Stations row; tells the measurement manager the new current station.
  int AddStation(int taskId, int spreadPositionId, const GridPoint& station);
  int GetSessionOfMeasure(int measureId);
  // The task's newest session, cached per task; -1 when none.
  int GetLastSessionId(int taskId);
  // A new Sessions row with the instrument's and the transmitter's identity; -1 on failure.
  int StartSession(int taskId);
  // Lists every task (row fields; statistics on request); the number listed.
  int GetTasks(std::vector<std::unique_ptr<Task>>& tasks, bool statistics);
  bool DeleteTask(const Task& task);
  bool SetActiveTask(int taskId);
  bool SetActiveTaskOf(Task& task);
  wxString GetActiveTaskName();
  int CountTasks();
  // Stores the task under a unique name ("<Name>_<i>", or "Task <i>" for an empty name) and
  // its settings; the new id, -1 on failure.
  int CreateTask(Task& task, bool makeActive);
  int CreateTask(const wxString& name, bool active, const WorldPoint& spacing, int arrayCode);
  // A Measures row for the station with the GPS fix, the supply and sensor values, the last
  // session of the active task and the task's current position; the new id, -1 on failure.
  int AddMeasure(int stationId, Task& task);

 private:
  // The last session id per task id.
  std::map<int, int> lastSessionIds_;

  // The project list's own bookkeeping changes listed entries without touching the disk.
  friend struct ProjectListAccess;

  int lastSessionId_ = -1;
  bool timingEnabled_ = false;
  TimingLog timingLog_;
  wxFileName directory_;
  wxString name_;
  Database database_;
  int taskCount_ = -1;
  uint64_t dirSize_ = 0;
  std::array<DbStatement, kStatementSlotCount> statements_;
  RawFileTraverser rawFiles_;  // a copy starts with an empty one
};

// A new task of the project from the stored defaults of new tasks with the given files,
// name, spacing, array code and base reference; the new id, -1 on failure.
int CreateNewTask(Project& project, const wxString& name, const wxString& spreadFile,
                  const wxString& protocolFile, bool makeActive, const WorldPoint& spacing,
                  int arrayCode, const WorldPoint& baseReference);

// Translation text of the name of a new task without a name, "Task[unique_number]".
constexpr int kDefaultTaskNameTextId = 65;

// An owning array of projects; every entry is the holder's own copy.
using ProjectArray = std::vector<std::unique_ptr<Project>>;

// Fills the array with copies of the listed projects, reading the root only while the list
// is empty; without includeTemplates the first project named exactly "Templates" is left
// out. Returns the count.
int ListProjects(ProjectArray& projects, bool includeTemplates);
// The first listed project (Templates included) whose display name equals the name, case
// ignored; none when there is no such project.
std::unique_ptr<Project> FindProjectByName(const wxString& name);
bool ListProjectDirectory(const wxString& path);
void RemoveListedProject(const Project& project);
void UpdateListedProjectName(const Project& project, const wxString& name);

// Makes a new project directory with its database in the projects root: the name's
// directory form, then "%s_%d" with 1, 2, ...; without a usable name the translated
// "Project[unique_number]" with 1, 2, .... A name is free when nothing of that name lies in
// the root.
bool CreateProjectFiles(Project& project, const wxString& name = wxEmptyString);
std::unique_ptr<Project> CreateProject(const wxString& name, const char* label);
std::unique_ptr<Project> OpenOrCreateProject(const wxString& name);
// The cached Templates project, owned here; created when missing and allowed.
Project* GetTemplatesProject(bool create);
bool SetActiveProjectByName(const wxString& name);
// The active project, else the first listed one made active, else (when allowed) a new
// one made active. Activation happens after the project-list mutex is released.
std::unique_ptr<Project> OpenStartupProject(const char* label, bool create);
// At exit: deletes the listed projects and the Templates project and forgets the active
// directory, so that a later start reads "active_project.txt" afresh.
void ClearProjects();
uint64_t GetProjectDirSize(Project& project);

void SetActiveTaskIdCache(int id);
int GetActiveTaskIdCache();

// How the instrument opens the active project (the measurement manager's opening, which
// takes the Instrument lock). Installed by the program at start-up; activation calls it
// after "active_project.txt" is written and never while holding the project-list mutex.
using OpenActiveProjectHook = void (*)();
void SetOpenActiveProjectHook(OpenActiveProjectHook hook);
OpenActiveProjectHook GetOpenActiveProjectHook();
