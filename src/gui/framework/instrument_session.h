// The pages' one way to the instrument: what they read of it and what they ask of it. Each verb
// takes whatever lock it needs inside and hands the page copies or results, never pointers
// into locked state, so a page needs to know no lock, no lock order and no global of the
// engine or the store. The application installs the engine's session at start-up; with none
// installed the idle session answers: nothing measures, there is no project, and every
// request does nothing. Tests install a fake one. GUI thread only.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class Electrode;
class Task;
class XYDataset;

// Where the operator started a measurement: the task, station and settings a run measures are
// chosen by it.
enum class MeasuringStart {
  kMeasuringPages,  // the measure category's pages and F10: the project's active task
  kBoreholeLog,     // the borehole-log page: the loaded task
};

class InstrumentSession {
 public:
  virtual ~InstrumentSession() = default;

  // ---- Measuring: one way to start, pause (stop, then restart) and stop a run.

  virtual bool IsMeasuring() { return false; }
  // Builds the request of the task, station and session that the start measures, with the
  // acquisition settings stored for it, and hands it to the measurement manager. False when
  // nothing could be asked (no project open).
  virtual bool StartMeasuring(MeasuringStart /*from*/) { return false; }
  // The pause dialog's resume: the run that was stopped goes on with what it left.
  virtual void RestartMeasuring() {}
  virtual void StopMeasuring() {}
  // Why the run that just stopped was ended by an error the operator must be shown (data that
  // could not be stored), once; empty when there is none.
  virtual wxString TakeStopReason() { return wxString(); }

  // ---- The operator's dialogs

  // A page opens a dialog that waits on the operator without holding any lock: meanwhile the
  // instrument is marked as the operator's, so that a console command that would change what
  // the dialog was opened on refuses instead of waiting. Marks nest; see OperatorDialogScope.
  virtual void BeginOperatorDialog() {}
  virtual void EndOperatorDialog() {}

  // ---- The loaded task, its stations, positions and electrodes; readiness; the frame

  // ---- Projects, tasks and templates; the borehole log

  // A project as the projects list shows it: the directory names it (display names need not be
  // unique).
  struct ListedProject {
    wxString name;
    wxString directory;  // full path with a trailing separator
    bool active = false;
    // The database's modification time; unknown when it could not be read.
    bool modifiedKnown = false;
    wxDateTime modified;
  };

  // The file formats a task is exported in.
  enum class TaskExport { kDat, kTxt, kUsf, kLas };

  // The projects below the projects root, the templates' project never.
  virtual std::vector<ListedProject> ListedProjects() { return {}; }
  // Makes the listed project of that directory the active one, which the instrument opens;
  // false when none is listed there.
  virtual bool OpenListedProject(const wxString& /*directory*/) { return false; }
  // A new project, made the active one; false when it could not be made (the store has said
  // why on the console).
  virtual bool CreateAndOpenProject() { return false; }
  // Removes the listed project's directory; false when that failed, and what is left of it
  // on the disk stays listed.
  virtual bool DeleteListedProject(const wxString& /*directory*/) { return false; }
  // Gives the listed project the display name (its directory keeps its own), and the open
  // project too when it is that one. False, and the old name kept, for what creating a
  // project never gives a project: a name of blanks only (a blank row and header) and the
  // templates' project's name (the list would then take this project for it and hide it).
  virtual bool RenameListedProject(const wxString& /*directory*/, const wxString& /*name*/) {
    return false;
  }
  // Where the project of that directory is copied to on USB memory: the folder of its
  // directory's name inside the export directory. `usable` false (the target the export
  // directory itself) when that name cannot name an entry of its own.
  virtual wxString ProjectExportTarget(const wxString& /*directory*/, bool* usable) {
    *usable = false;
    return wxString();
  }
  // Copies the listed project's directory to the target; false when anything of it failed.
  virtual bool CopyListedProject(const wxString& /*directory*/, const wxString& /*target*/) {
    return false;
  }

  // Whether a project is open, and its directory (empty without one): what a question that
  // waits on the operator remembers, so that its answer goes to that project or nowhere.
  virtual bool HasOpenProject() { return false; }
  virtual wxString OpenProjectDirectory() { return wxString(); }
  // The open project's tasks with their statistics; none without a project. The copies are
  // the caller's; the verbs below take them back.
  virtual std::vector<std::unique_ptr<Task>> OpenProjectTasks();
  // Makes the listed task the open project's active one.
  virtual void OpenListedTask(Task& /*task*/) {}
  // The verbs that name a project directory act only while that project is still the open
  // one: deleting the task; renaming it to its Name (the loaded task's name too), true when
  // it was renamed in that project; creating it as the new active task; exporting it into
  // a free file of that name in the export directory, the export's outcome (export_file.h)
  // with the file's path.
  virtual bool DeleteListedTask(const wxString& /*projectDir*/, const Task& /*task*/) {
    return false;
  }
  virtual bool RenameListedTask(const wxString& /*projectDir*/, Task& /*task*/) { return false; }
  virtual bool CreateTask(const wxString& /*projectDir*/, Task& /*task*/) { return false; }
  virtual int ExportTask(const wxString& projectDir, int taskId, TaskExport kind,
                         const wxString& fileName, wxString* path);
  // A copy of the listed task in the templates' project.
  virtual void SaveTaskAsTemplate(Task& /*task*/) {}
  // A copy of the listed task (of the open project, or of the templates' project) in the open
  // project, made its active task; false when none was made.
  virtual bool NewTaskFrom(Task& /*task*/) { return false; }
  virtual bool NewTaskFromTemplate(Task& /*task*/) { return false; }
  // The stored defaults of new tasks, into the task the create dialog edits.
  virtual void LoadNewTaskDefaults(Task& /*task*/) {}

  // The templates' project, made when missing: the templates page makes it when shown.
  virtual void MakeTemplatesProject() {}
  // The templates' project's tasks (the project made when missing); the copies are the
  // caller's.
  virtual std::vector<std::unique_ptr<Task>> TemplateTasks();
  // Writes the template's Name to its row; deletes the template.
  virtual void RenameTemplate(Task& /*task*/) {}
  virtual bool DeleteTemplate(const Task& /*task*/) { return false; }

  // The borehole log works on the loaded task. Its readiness for a logging run:
  enum class BoreholeReadiness {
    kReady,
    kMeasuring,
    kNoTask,
    kTransmitterCheckFailed,
    kWrongTaskKind,
    kDiskSpaceLow,
    kOther,
  };
  virtual BoreholeReadiness BoreholeLogReadiness() { return BoreholeReadiness::kNoTask; }
  // The loaded task's levels as the borehole page shows them.
  struct BoreholeLevels {
    bool haveTask = false;
    double spacingM = 0.0;     // the task's z spacing
    double probeLevelM = 0.0;  // its current position; infinite while that is remote
    double fluidLevelM = 0.0;  // its depth
    int mode = 0;              // its protocol mode
  };
  virtual BoreholeLevels LoadedTaskBoreholeLevels() { return BoreholeLevels(); }
  // The probe level as the loaded task's current position, and the fluid level as its depth
  // when that changes it, both stored in the project; the mode as its protocol mode. Nothing
  // without a project and a task.
  virtual void StoreBoreholeLevels(double /*probeLevelM*/, double /*fluidLevelM*/, int /*mode*/) {}
  // The probe level as the loaded task's current position, not stored.
  virtual void SetBoreholeProbeLevel(double /*probeLevelM*/) {}
  // Before a start: the probe level as the current position (not stored) and the fluid level
  // as the depth (stored when it changes it); false without a project and a task.
  virtual bool PrepareBoreholeStart(double /*probeLevelM*/, double /*fluidLevelM*/) {
    return false;
  }
  virtual void SetBoreholeMode(int /*mode*/) {}
  // The level steps (in spacings) of the acquisition settings' Up and Down runs; false
  // without an instrument.
  virtual bool BoreholeLevelSteps(int* /*up*/, int* /*down*/) { return false; }
  // Adds the curves that an Up or Down run logs; the step (in spacings, up positive) by which
  // the run moves the probe level once it ends.
  virtual int AddBoreholeRunCurves(int /*mode*/, std::vector<int>* /*curves*/) { return 0; }
  // Hands the curves to the loaded task's protocol as its filter and, at a station, rewinds
  // it so that every curve is measured again at this level; the measures pending then (0
  // without a protocol or a station).
  virtual int RewindBoreholeProtocol(const std::vector<int>& /*curves*/) { return 0; }
  // The newest chart values, at most `maximum`: the level of each one's measure (0 when it is
  // not known), the code of its data point (0 when none) and the value with its data type.
  struct BoreholeValue {
    double levelM = 0.0;
    int pointMode = 0;
    double value = 0.0;
    int datatypeId = 0;
  };
  virtual std::vector<BoreholeValue> NewestBoreholeValues(size_t /*maximum*/) { return {}; }
  // The borehole-log chart's dataset, shared with the chart that shows it; an empty one
  // without an instrument.
  virtual XYDataset* BoreholeLogDataset();
  // The probe's procedures. One runs between Begin and End (see ProbeProcedureScope), which
  // end it with the transmitter in standby and the external units released. Prepare looks
  // for the probe and throws the switch's error when none answers; the others throw what the
  // switch or the transmitter throw.
  virtual void BeginProbeProcedure() {}
  virtual void EndProbeProcedure() {}
  virtual void PrepareProbe() {}
  virtual void SetProbeMode(int /*mode*/) {}
  // The fluid-level check: the probe's relays and the transmitter set for contact tests, one
  // contact test (the electrode's test status), and the end of the tests.
  virtual void StartProbeLevelCheck() {}
  virtual int TestProbeContact();
  virtual void EndProbeLevelCheck() {}
  // The electrode test through the probe, its outcome in the electrode.
  virtual void TestProbeElectrode(Electrode* /*electrode*/) {}
  // An entry of the operator in the event log.
  virtual void LogOperatorEvent(const wxString& /*text*/) {}
  // Runs a probe procedure for as long as it lives, through the session installed when it
  // was made. The caller holds no lock.
  class ProbeProcedureScope {
   public:
    ProbeProcedureScope();
    ~ProbeProcedureScope();
    ProbeProcedureScope(const ProbeProcedureScope&) = delete;
    ProbeProcedureScope& operator=(const ProbeProcedureScope&) = delete;

   private:
    InstrumentSession& session_;
  };

  // ---- Acquisition settings; the instrument and result pages
};

// Marks the instrument as the operator's for as long as it lives, through the session
// installed when it was made: a page makes one before it opens a dialog that waits on the
// operator. The caller holds no lock.
class OperatorDialogScope {
 public:
  OperatorDialogScope();
  ~OperatorDialogScope();
  OperatorDialogScope(const OperatorDialogScope&) = delete;
  OperatorDialogScope& operator=(const OperatorDialogScope&) = delete;

 private:
  InstrumentSession& session_;
};

// The installed session stays the caller's; null uninstalls it.
void InstallInstrumentSession(InstrumentSession* session);
bool IsInstrumentSessionInstalled();
// The installed session, or the idle one that answers as said above.
InstrumentSession& GetSession();
