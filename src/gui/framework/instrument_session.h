// The pages' one way to the instrument: what they read of it and what they ask of it. Each verb
// takes whatever lock it needs inside and hands the page copies or results, never pointers
// into locked state, so a page needs to know no lock, no lock order and no global of the
// engine or the store. The application installs the engine's session at start-up; with none
// installed the idle session answers: nothing measures, there is no project, and every
// request does nothing. Tests install a fake one. GUI thread only.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/readiness.h"
#include "layout/point.h"

class AcqSettings;
class Electrode;
class Task;
class XYDataset;
struct ChannelValue;
struct NmeaInfo;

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

  virtual bool IsMeasuring() = 0;
  // What became of a start.
  struct MeasuringStartAnswer {
    enum class Outcome {
      kAsked,      // the measurement manager has the request of the run
      kMeasuring,  // refused: a run is asked for or going already, whoever started it
      kHeld,       // refused: runs are held off now (`reason` says why, as the operator reads it)
      kNothing,    // nothing could be asked: no project is open
    };
    Outcome outcome = Outcome::kNothing;
    wxString reason;
    // Asked: whether the measurement manager started the run, which it settles before it tells
    // the run's end (or that nothing measures); false while undecided, refused or dropped.
    std::function<bool()> runStarted;
    bool Asked() const { return outcome == Outcome::kAsked; }
    bool RunStarted() const { return runStarted && runStarted(); }
  };
  // Asks the engine for the run of the task and station of the start, with the acquisition
  // settings in force, where it is decided: refused while a run is asked for or going, or
  // while runs are held off, and then nothing is written; a refusal by a hold is logged.
  virtual MeasuringStartAnswer StartMeasuring(MeasuringStart from) = 0;
  // The pause dialog's resume: the run that was stopped goes on with what it left.
  virtual void RestartMeasuring() = 0;
  virtual void StopMeasuring() = 0;
  // From the operator's yes to power off until the power-off has been asked for, no run
  // starts from anywhere (a key, the console, a request already queued): held first, then
  // the run that goes on is stopped and waited for.
  virtual void HoldMeasuringForPowerOff(bool hold) = 0;
  // Why the run that just stopped was ended by an error the operator must be shown (data that
  // could not be stored), once; empty when there is none.
  virtual wxString TakeStopReason() = 0;

  // ---- The operator's dialogs

  // A page opens a dialog that waits on the operator without holding any lock: meanwhile the
  // instrument is marked as the operator's, so that a console command that would change what
  // the dialog was opened on refuses instead of waiting. Marks nest; see OperatorDialogScope.
  virtual void BeginOperatorDialog() = 0;
  virtual void EndOperatorDialog() = 0;

  // ---- The loaded task, its stations, positions and electrodes; readiness; the frame

  // The first obstacle to measuring now, a readiness code of engine/readiness.h (kReady when
  // there is none): with `needDatapoints`, a task without a data point left to measure is one.
  virtual int MeasuringReadiness(bool needDatapoints) = 0;

  // One row of the loaded task's event log.
  struct TaskLogRow {
    wxDateTime time;  // local time
    wxString text;
    int id = -1;
  };
  // What the progress page shows of the loaded task, read at one time.
  struct LoadedTaskProgress {
    // MeasuringReadiness(true).
    int readiness = kNoProject;
    bool hasTask = false;
    // The task has a current station.
    bool hasStation = false;
    // Not read while measuring: the task's spread has roll-along positions, and its protocol
    // lets the operator select electrode positions.
    bool spreadHasPositions = false;
    bool selectsPositions = false;
    // The selected position's label; none on an empty selection list.
    std::optional<wxString> selectedPosition;
    // The task's `logRows` newest event-log rows, newest first; none without project or task.
    std::vector<TaskLogRow> log;
  };
  virtual LoadedTaskProgress ReadLoadedTaskProgress(int logRows) = 0;

  // Steps the loaded task's selected electrode position by `direction` and updates the task
  // from the protocol; the label of the position now selected, none without one.
  virtual std::optional<wxString> StepLoadedTaskPosition(int direction) = 0;

  // Where the loaded task's station lies: its grid position and the spread's extent from it,
  // in grid units and metres, and the cables its spread uses.
  struct LoadedStationInfo {
    // A task with a spread is loaded.
    bool hasSpread = false;
    // The task has a station; the places below are set only then.
    bool hasStation = false;
    GridPoint station;
    WorldPoint stationM;
    WorldPoint extentFromM;
    WorldPoint extentToM;
    wxString cablesInUse;
  };
  virtual LoadedStationInfo ReadLoadedStationInfo() = 0;

  // What the options of an event-log row of the loaded task offer: the entry names a
  // dataset, or the measure after which measurements would be deleted. None when the row
  // cannot be read back or no task is loaded.
  struct TaskLogEntry {
    bool aboutDataset = false;
    int datasetId = -1;
    // The dataset the entry names is there, and its name.
    bool datasetExists = false;
    wxString datasetName;
    // -1: every measurement of the task.
    int measureId = -1;
  };
  virtual std::optional<TaskLogEntry> ReadTaskLogEntry(int logId) = 0;
  // Marks the dataset deleted or undeleted; false when there was nothing to mark.
  virtual bool MarkLoggedDataset(int datasetId, bool deleted) = 0;
  // The loaded task's measurements after `measureId` (all with -1) become a new dataset that
  // is marked deleted; false without a task.
  virtual bool DeleteLoadedTaskMeasurementsAfter(int measureId) = 0;
  // Rebuilds the loaded task's data points from the data and recounts what is left.
  virtual void SynchroniseLoadedTask() = 0;

  // What the new-station dialog shows and proposes, and what it was opened on.
  struct NewStationPlan {
    // The loaded task it was planned on: its object's identity (Task::GetIdentity, which a task
    // loaded later never shares, even from the same row) and its id.
    std::uint64_t task = 0;
    int taskId = -1;
    wxString projectDirectory;
    // The task's current station when the dialog opened; -1 when it had none.
    int currentStation = -1;
    // The task has no station yet.
    bool firstStation = true;
    // The grid position of the task's last station, at the origin without one.
    GridPoint lastStation;
    // The spread position proposed: the roll-along after the last station's.
    int proposal = 1;
    // The spread's positions from 1: their names and offsets.
    std::vector<wxString> positionTexts;
    std::vector<GridPoint> positionOffsets;
    // The spread's extent; zero without a spread.
    GridPoint extentMin;
    GridPoint extentMax;
  };
  // None without a project, its active task or a loaded task.
  virtual std::optional<NewStationPlan> PlanNewStation() = 0;
  // A grid position of the loaded task in metres (the point itself without a task).
  virtual WorldPoint LoadedTaskGridToWorld(const GridPoint& grid) = 0;
  // Whether the task of the plan is still the loaded one, on the station it was on when
  // planned.
  virtual bool IsPlannedTaskLoaded(const NewStationPlan& plan) = 0;
  // Adds the station to the task of the plan, and logs it, only while that task is still the
  // loaded one, on the station it was on when planned; the new station's id, -1 when none was
  // stored.
  virtual int AddPlannedStation(const NewStationPlan& plan, int spreadPosition,
                                const GridPoint& position) = 0;

  // Names an item of the loaded spread by the spread's identity and the item's place in the
  // spread's list order; the session looks for it again in the spread loaded then. A key of a
  // spread that has been replaced (or read again) names nothing there, even where the new
  // spread's items lie at the addresses of the old one's. The default key names nothing.
  struct SpreadItemKey {
    std::uint64_t spread = 0;
    int index = -1;
    bool operator==(const SpreadItemKey& other) const {
      return spread == other.spread && index == other.index;
    }
  };
  // A row of the electrode table: the key of the item it shows and the texts of its first
  // `columnCount` columns.
  struct SpreadItemRow {
    SpreadItemKey key;
    std::vector<wxString> columns;
  };
  // The loaded spread's items in its list order; none without a spread.
  virtual std::optional<std::vector<SpreadItemRow>> LoadedSpreadRows(int columnCount) = 0;
  // The row of the loaded spread's electrode `n` (from 1); none without it.
  virtual std::optional<SpreadItemRow> LoadedElectrodeRow(int n, int columnCount) = 0;
  // What a row's item is in the loaded spread now, and the operator's use of an electrode.
  enum class SpreadItemKind { kGone, kElectrode, kCable };
  struct SpreadItemUse {
    SpreadItemKind kind = SpreadItemKind::kGone;
    int userSetting = 0;
    // An electrode's first column after a change.
    wxString mark;
  };
  virtual SpreadItemUse ReadSpreadItemUse(const SpreadItemKey& key) = 0;
  // Sets the operator's use of the electrode, or of every electrode of the cable; nothing
  // when the key names no item of the loaded spread.
  virtual SpreadItemUse SetSpreadItemUse(const SpreadItemKey& key, int userSetting) = 0;
  // Over the loaded spread's electrodes: excludes those whose contact test failed, enables
  // those excluded, or clears every contact test.
  virtual void ExcludeBadElectrodes() = 0;
  virtual void EnableExcludedElectrodes() = 0;
  virtual void ClearElectrodeTests() = 0;

  // A page's reading of the boards' state. The measuring thread holds the boards through a
  // phase and through the transmitter link's reset, and a read waits for them only briefly:
  // then it gives the last reading, or before the first one none yet (`pending`), and the page
  // asks again a moment later (BoardsReadingRetry).
  template <typename Value>
  struct BoardsReading {
    Value value{};
    bool pending = false;
  };

  // The electrode switch's description; none without a switch (its start failed or timed
  // out).
  virtual BoardsReading<std::optional<wxString>> RelayBoardDescription() = 0;

  // Waits up to `timeoutMs` for the measurement manager to have built the hardware; false
  // when it has not (or there is none).
  virtual bool WaitForMeasureManager(int timeoutMs) = 0;

  // The free and the whole size of the data storage in bytes; 0 where unknown.
  struct StorageSpace {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
  };
  virtual StorageSpace DataStorageSpace() = 0;

  // The phase kind the run last reported, marked read so that the next report is posted; and
  // the stack number of the run.
  virtual int TakeMeasuringPhase() = 0;
  virtual int MeasuringStackNumber() = 0;
  // Tells the charts of the current dataset to redraw (the data changed).
  virtual void NotifyDatasetChanged() = 0;
  // Without a transmitter's current the operator needs no electric-shock warning.
  virtual bool IsTransmitterNeeded() = 0;

  // The names the tab strips show: the open project's, and the loaded task's or, without
  // one, the project's active task's; none without a project (the task's then only with a
  // loaded task).
  struct HeaderNames {
    std::optional<wxString> project;
    std::optional<wxString> task;
  };
  virtual HeaderNames ReadHeaderNames() = 0;

  // What the rows of the loaded task's user-selected positions were read from: the task and
  // its list, by identities that a task or list built later never shares (0: none).
  struct UserSelectOrigin {
    int taskId = -1;
    std::uint64_t task = 0;
    std::uint64_t list = 0;
  };
  struct UserSelectRows {
    UserSelectOrigin origin;
    // The task's protocol lets the operator select positions; the entries' labels then, and
    // the index of the selected one (-1: none).
    bool selectsPositions = false;
    std::vector<wxString> labels;
    int selected = -1;
  };
  // None without a loaded task and spread.
  virtual std::optional<UserSelectRows> ReadUserSelectRows() = 0;
  // Selects the entry at `index` and updates the task from the protocol, only on the list the
  // rows were read from and an index it still has.
  virtual void SelectUserPosition(const UserSelectOrigin& origin, int index) = 0;
  // Where electrodes 1 to 4 (A, B, M, N) stand: metres along the line, or remote; none for an
  // electrode the spread does not have.
  using ElectrodeStarts = std::array<std::optional<WorldPoint>, 4>;
  // The starts on the loaded task's spread; none unless the task has a protocol and is still
  // the one the rows were read from.
  virtual std::optional<ElectrodeStarts> ReadElectrodeStarts(const UserSelectOrigin& origin) = 0;
  // Puts a position with the electrodes A, B, M and N moved to those places (metres) first in
  // the list the rows were read from, selects it and updates the task from the protocol.
  virtual void AddUserPosition(const UserSelectOrigin& origin, const wxString& label,
                               const std::array<WorldPoint, 4>& electrodesM) = 0;

  // What the welcome page tells of the boards: the receiver's working channels and the
  // transmitter's software; none for a board that is not there.
  struct BoardInfo {
    std::optional<unsigned> receiverChannels;
    std::optional<wxString> transmitterSoftware;
  };
  virtual BoardsReading<BoardInfo> ReadBoardInfo() = 0;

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
  virtual std::vector<ListedProject> ListedProjects() = 0;
  // Makes the listed project of that directory the active one, which the instrument opens;
  // false when none is listed there. The verbs that change the instrument's project or its
  // loaded task do nothing (false) while a run goes on, whose task must stay.
  virtual bool OpenListedProject(const wxString& directory) = 0;
  // A new project, made the active one; false when it could not be made (the store has said
  // why on the console) or a run goes on.
  virtual bool CreateAndOpenProject() = 0;
  // Removes the listed project's directory; false when that failed, and what is left of it
  // on the disk stays listed.
  virtual bool DeleteListedProject(const wxString& directory) = 0;
  // Gives the listed project the display name (its directory keeps its own), and the open
  // project too when it is that one. False, and the old name kept, for what creating a
  // project never gives a project: a name of blanks only (a blank row and header) and the
  // templates' project's name (the list would then take this project for it and hide it).
  virtual bool RenameListedProject(const wxString& directory, const wxString& name) = 0;
  // Where the project of that directory is copied to on USB memory: the folder of its
  // directory's name inside the export directory. `usable` false (the target the export
  // directory itself) when that name cannot name an entry of its own.
  virtual wxString ProjectExportTarget(const wxString& directory, bool* usable) = 0;
  // Copies the listed project's directory to the target; false when anything of it failed.
  virtual bool CopyListedProject(const wxString& directory, const wxString& target) = 0;

  // Whether a project is open, and its directory (empty without one): what a question that
  // waits on the operator remembers, so that its answer goes to that project or nowhere.
  virtual bool HasOpenProject() = 0;
  virtual wxString OpenProjectDirectory() = 0;
  // The open project's tasks with their statistics; none without a project. The copies are
  // the caller's; the verbs below take them back.
  virtual std::vector<std::unique_ptr<Task>> OpenProjectTasks() = 0;
  // Makes the listed task the open project's active one.
  virtual void OpenListedTask(Task& task) = 0;
  // The verbs that name a project directory act only while that project is still the open
  // one: deleting the task; renaming it to its Name (the loaded task's name too), true when
  // it was renamed in that project; creating it as the new active task; exporting it into
  // a free file of that name in the export directory, the export's outcome (export_file.h)
  // with the file's path.
  virtual bool DeleteListedTask(const wxString& projectDir, const Task& task) = 0;
  virtual bool RenameListedTask(const wxString& projectDir, Task& task) = 0;
  virtual bool CreateTask(const wxString& projectDir, Task& task) = 0;
  virtual int ExportTask(const wxString& projectDir, int taskId, TaskExport kind,
                         const wxString& fileName, wxString* path) = 0;
  // A copy of the listed task in the templates' project.
  virtual void SaveTaskAsTemplate(Task& task) = 0;
  // A copy of the listed task (of the open project, or of the templates' project) in the open
  // project, made its active task; false when none was made.
  virtual bool NewTaskFrom(Task& task) = 0;
  virtual bool NewTaskFromTemplate(Task& task) = 0;
  // The stored defaults of new tasks, into the task the create dialog edits.
  virtual void LoadNewTaskDefaults(Task& task) = 0;

  // The templates' project, made when missing: the templates page makes it when shown.
  virtual void MakeTemplatesProject() = 0;
  // The templates' project's tasks (the project made when missing); the copies are the
  // caller's.
  virtual std::vector<std::unique_ptr<Task>> TemplateTasks() = 0;
  // Writes the template's Name to its row; deletes the template.
  virtual void RenameTemplate(Task& task) = 0;
  virtual bool DeleteTemplate(const Task& task) = 0;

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
  virtual BoreholeReadiness BoreholeLogReadiness() = 0;
  // The loaded task's levels as the borehole page shows them.
  struct BoreholeLevels {
    bool haveTask = false;
    double spacingM = 0.0;     // the task's z spacing
    double probeLevelM = 0.0;  // its current position; infinite while that is remote
    double fluidLevelM = 0.0;  // its depth
    int mode = 0;              // its protocol mode
  };
  virtual BoreholeLevels LoadedTaskBoreholeLevels() = 0;
  // The probe level as the loaded task's current position, and the fluid level as its depth
  // when that changes it, both stored in the project; the mode as its protocol mode. Nothing
  // without a project and a task.
  virtual void StoreBoreholeLevels(double probeLevelM, double fluidLevelM, int mode) = 0;
  // The probe level as the loaded task's current position, not stored.
  virtual void SetBoreholeProbeLevel(double probeLevelM) = 0;
  // Before a start: the probe level as the current position (not stored) and the fluid level
  // as the depth (stored when it changes it); false without a project and a task.
  virtual bool PrepareBoreholeStart(double probeLevelM, double fluidLevelM) = 0;
  virtual void SetBoreholeMode(int mode) = 0;
  // The level steps (in spacings) of the acquisition settings' Up and Down runs; false
  // without an instrument.
  virtual bool BoreholeLevelSteps(int* up, int* down) = 0;
  // Adds the curves that an Up or Down run logs; the step (in spacings, up positive) by which
  // the run moves the probe level once it ends.
  virtual int AddBoreholeRunCurves(int mode, std::vector<int>* curves) = 0;
  // Hands the curves to the loaded task's protocol as its filter and, at a station, rewinds
  // it so that every curve is measured again at this level; the measures pending then (0
  // without a protocol or a station).
  virtual int RewindBoreholeProtocol(const std::vector<int>& curves) = 0;
  // The newest chart values, at most `maximum`: the level of each one's measure (0 when it is
  // not known), the code of its data point (0 when none) and the value with its data type.
  struct BoreholeValue {
    double levelM = 0.0;
    int pointMode = 0;
    double value = 0.0;
    int datatypeId = 0;
  };
  virtual std::vector<BoreholeValue> NewestBoreholeValues(size_t maximum) = 0;
  // The borehole-log chart's dataset, shared with the chart that shows it; an empty one
  // without an instrument.
  virtual XYDataset* BoreholeLogDataset() = 0;
  // The probe's procedures. One runs between Begin and End (see ProbeProcedureScope), which
  // end it with the transmitter in standby and the external units released; no run starts
  // meanwhile, whoever asks. Begin refuses (false, and no End follows) while a run is asked
  // for or going. Prepare looks for the probe and throws the switch's error when none
  // answers; the others throw what the switch or the transmitter throw.
  virtual bool BeginProbeProcedure() = 0;
  virtual void EndProbeProcedure() = 0;
  virtual void PrepareProbe() = 0;
  virtual void SetProbeMode(int mode) = 0;
  // The fluid-level check: the probe's relays and the transmitter set for contact tests, one
  // contact test (the electrode's test status), and the end of the tests.
  virtual void StartProbeLevelCheck() = 0;
  virtual int TestProbeContact() = 0;
  virtual void EndProbeLevelCheck() = 0;
  // The electrode test through the probe, its outcome in the electrode.
  virtual void TestProbeElectrode(Electrode* electrode) = 0;
  // An entry of the operator in the event log.
  virtual void LogOperatorEvent(const wxString& text) = 0;
  // Runs a probe procedure for as long as it lives, through the session installed when it
  // was made, unless a run was on (Began() false: the procedure must not go on). The caller
  // holds no lock.
  class ProbeProcedureScope {
   public:
    ProbeProcedureScope();
    ~ProbeProcedureScope();
    ProbeProcedureScope(const ProbeProcedureScope&) = delete;
    ProbeProcedureScope& operator=(const ProbeProcedureScope&) = delete;
    bool Began() const { return began_; }

   private:
    InstrumentSession& session_;
    bool began_;
  };

  // ---- Acquisition settings; the instrument and result pages

  // Copies the acquisition settings the next measurement takes (the instrument's current
  // record) into `into`; false, leaving it alone, when there is no instrument.
  virtual bool ReadAcquisitionSettings(AcqSettings& into) = 0;
  // Applies `change` to the current record and stores the record as the defaults and, with a
  // task loaded, as the task's settings, all under one hold. `change` runs while the record is
  // locked: it edits the record it is given and asks nothing of the session.
  virtual void StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& change) = 0;
  // Whether the transmitter held now takes its load-variation margin and its allowed power
  // loss from the settings; neither without a transmitter.
  struct TransmitterSettingRows {
    bool margin = false;
    bool powerLoss = false;
  };
  virtual TransmitterSettingRows TransmitterOptionalSettingRows() = 0;

  // Copies the GPS receiver's latest fix into `into`; leaves it alone while there is no GPS.
  virtual void ReadGpsFix(NmeaInfo& into) = 0;
  // Whether the board serves DHCP on a standalone network, as the configuration says.
  virtual bool IsDhcpServer() = 0;
  // Stores that setting and brings the DHCP service in line with it, when `on` differs from
  // what is stored; nothing otherwise.
  virtual void SetDhcpServer(bool on) = 0;
  // The status lines of the external-unit bus; empty without one.
  virtual BoardsReading<wxString> ExternalBusStatusText() = 0;
  // The open project's external power voltage, averaged over each 15-minute period of the
  // last five months that has measures, oldest first; nothing without a project. A read that
  // fails is reported where it fails and leaves the averages read before it.
  virtual std::optional<std::vector<double>> BatteryVoltageAverages() = 0;
  // The sounding-curve dataset the store keeps for the loaded task, for a chart to view; it
  // lives as long as the program. Null when there is none.
  virtual XYDataset* SoundingCurveDataset() = 0;
  // One stored value of a data point as the result table shows it.
  struct ResultValueRow {
    double focusX = 0.0;
    double focusZ = 0.0;
    wxString typeName;
    double value = 0.0;
    int datatype = 0;
    double sdev = 0.0;
    int cycles = 0;
  };
  // The newest `limit` stored values of the open project's active task, newest first, into
  // `into`. False, leaving `into` alone, without a project or when the values could not be
  // read (reported where it failed); a read that fails on the way keeps the rows before it.
  virtual bool ReadActiveTaskNewestValues(int limit, std::vector<ResultValueRow>& into) = 0;
  // The values the transmitter (key 0) and the enabled receiver channels (keys 1 to 14) hold
  // now, copied into `into`; nothing without them.
  virtual void ReadHeldChannelValues(std::map<int, std::list<ChannelValue>>& into) = 0;

  // One A/D range's conversion: the channel index, the range's index in it, factor and offset.
  struct RangeConversion {
    int channel = 0;
    int rangeIndex = 0;
    double factor = 0.0;
    double offset = 0.0;
  };
  // What a calibration of the receiver from the loaded task gave.
  struct ReceiverCalibration {
    bool haveTask = false;  // a task was loaded
    wxString badList;       // one line per range whose fit was rejected
    wxString report;        // per range: the verdict and figures of the fit, the zero offset
    wxString pointLog;      // every point used, one line each
    // Every range's conversion before the run, for a refused report to restore.
    std::vector<RangeConversion> before;
  };
  // Recomputes the conversion of every A/D range of the receiver from the loaded task's
  // values; nothing is computed without a task or a receiver.
  virtual ReceiverCalibration CalibrateReceiverFromLoadedTask() = 0;
  // Switches every enabled channel that has a current range to the range `resetRangeId`;
  // `restore` then gives every listed range back its conversion, else each previously
  // current range goes back to its nominal conversion.
  virtual void ResetReceiverRanges(std::uint32_t resetRangeId,
                                   const std::vector<RangeConversion>* restore) = 0;
  // Stores the conversion of every range of the enabled channels; `printEach` names each
  // range on the console.
  virtual void StoreReceiverCalibrations(bool printEach) = 0;
  // The single-reference method: the current range of every enabled channel gets its offset
  // from the channel's first held SP reading (the shorted input) and its factor from the next
  // two (the reference of `referenceVolts` both ways round).
  virtual void CalibrateReceiverFromHeldValues(double referenceVolts) = 0;
  // A measured value of a data point at its focus (x along the line, z the depth).
  struct SectionValue {
    double x = 0.0;
    double z = 0.0;
    double value = 0.0;
  };
  enum class SectionRead {
    kNoTask,  // no project or no loaded task: nothing was read
    kFailed,  // the values could not be read (reported where it failed)
    kRead,    // read; a read that fails on the way keeps the values before it
  };
  // The loaded task's measured values of the data type, ordered by focus x, then z.
  virtual SectionRead ReadLoadedTaskSectionValues(int datatypeId,
                                                  std::vector<SectionValue>& into) = 0;
};

// What answers while the application has installed no session: nothing measures, there is no
// project, and every request does nothing.
class IdleInstrumentSession : public InstrumentSession {
 public:
  bool IsMeasuring() override { return false; }
  MeasuringStartAnswer StartMeasuring(MeasuringStart /*from*/) override { return {}; }
  void RestartMeasuring() override {}
  void StopMeasuring() override {}
  void HoldMeasuringForPowerOff(bool /*hold*/) override {}
  wxString TakeStopReason() override { return wxString(); }
  void BeginOperatorDialog() override {}
  void EndOperatorDialog() override {}
  int MeasuringReadiness(bool /*needDatapoints*/) override { return kNoProject; }
  LoadedTaskProgress ReadLoadedTaskProgress(int /*logRows*/) override { return {}; }
  std::optional<wxString> StepLoadedTaskPosition(int /*direction*/) override { return {}; }
  LoadedStationInfo ReadLoadedStationInfo() override { return {}; }
  std::optional<TaskLogEntry> ReadTaskLogEntry(int /*logId*/) override { return {}; }
  bool MarkLoggedDataset(int /*datasetId*/, bool /*deleted*/) override { return false; }
  bool DeleteLoadedTaskMeasurementsAfter(int /*measureId*/) override { return false; }
  void SynchroniseLoadedTask() override {}
  std::optional<NewStationPlan> PlanNewStation() override { return {}; }
  WorldPoint LoadedTaskGridToWorld(const GridPoint& grid) override {
    return WorldPoint(grid.x, grid.y, grid.z, grid.remote);
  }
  bool IsPlannedTaskLoaded(const NewStationPlan& /*plan*/) override { return false; }
  int AddPlannedStation(const NewStationPlan& /*plan*/, int /*spreadPosition*/,
                        const GridPoint& /*position*/) override {
    return -1;
  }
  std::optional<std::vector<SpreadItemRow>> LoadedSpreadRows(int /*columnCount*/) override {
    return {};
  }
  std::optional<SpreadItemRow> LoadedElectrodeRow(int /*n*/, int /*columnCount*/) override {
    return {};
  }
  SpreadItemUse ReadSpreadItemUse(const SpreadItemKey& /*key*/) override { return {}; }
  SpreadItemUse SetSpreadItemUse(const SpreadItemKey& /*key*/, int /*userSetting*/) override {
    return {};
  }
  void ExcludeBadElectrodes() override {}
  void EnableExcludedElectrodes() override {}
  void ClearElectrodeTests() override {}
  BoardsReading<std::optional<wxString>> RelayBoardDescription() override { return {}; }
  bool WaitForMeasureManager(int /*timeoutMs*/) override { return false; }
  StorageSpace DataStorageSpace() override { return {}; }
  int TakeMeasuringPhase() override { return 0; }
  int MeasuringStackNumber() override { return 0; }
  void NotifyDatasetChanged() override {}
  bool IsTransmitterNeeded() override { return true; }
  HeaderNames ReadHeaderNames() override { return {}; }
  std::optional<UserSelectRows> ReadUserSelectRows() override { return {}; }
  void SelectUserPosition(const UserSelectOrigin& /*origin*/, int /*index*/) override {}
  std::optional<ElectrodeStarts> ReadElectrodeStarts(const UserSelectOrigin& /*origin*/) override {
    return {};
  }
  void AddUserPosition(const UserSelectOrigin& /*origin*/, const wxString& /*label*/,
                       const std::array<WorldPoint, 4>& /*electrodesM*/) override {}
  BoardsReading<BoardInfo> ReadBoardInfo() override { return {}; }
  std::vector<ListedProject> ListedProjects() override { return {}; }
  bool OpenListedProject(const wxString& /*directory*/) override { return false; }
  bool CreateAndOpenProject() override { return false; }
  bool DeleteListedProject(const wxString& /*directory*/) override { return false; }
  bool RenameListedProject(const wxString& /*directory*/, const wxString& /*name*/) override {
    return false;
  }
  wxString ProjectExportTarget(const wxString& /*directory*/, bool* usable) override {
    *usable = false;
    return wxString();
  }
  bool CopyListedProject(const wxString& /*directory*/, const wxString& /*target*/) override {
    return false;
  }
  bool HasOpenProject() override { return false; }
  wxString OpenProjectDirectory() override { return wxString(); }
  std::vector<std::unique_ptr<Task>> OpenProjectTasks() override;
  void OpenListedTask(Task& /*task*/) override {}
  bool DeleteListedTask(const wxString& /*projectDir*/, const Task& /*task*/) override {
    return false;
  }
  bool RenameListedTask(const wxString& /*projectDir*/, Task& /*task*/) override { return false; }
  bool CreateTask(const wxString& /*projectDir*/, Task& /*task*/) override { return false; }
  int ExportTask(const wxString& projectDir, int taskId, TaskExport kind, const wxString& fileName,
                 wxString* path) override;
  void SaveTaskAsTemplate(Task& /*task*/) override {}
  bool NewTaskFrom(Task& /*task*/) override { return false; }
  bool NewTaskFromTemplate(Task& /*task*/) override { return false; }
  void LoadNewTaskDefaults(Task& /*task*/) override {}
  void MakeTemplatesProject() override {}
  std::vector<std::unique_ptr<Task>> TemplateTasks() override;
  void RenameTemplate(Task& /*task*/) override {}
  bool DeleteTemplate(const Task& /*task*/) override { return false; }
  BoreholeReadiness BoreholeLogReadiness() override { return BoreholeReadiness::kNoTask; }
  BoreholeLevels LoadedTaskBoreholeLevels() override { return BoreholeLevels(); }
  void StoreBoreholeLevels(double /*probeLevelM*/, double /*fluidLevelM*/, int /*mode*/) override {}
  void SetBoreholeProbeLevel(double /*probeLevelM*/) override {}
  bool PrepareBoreholeStart(double /*probeLevelM*/, double /*fluidLevelM*/) override {
    return false;
  }
  void SetBoreholeMode(int /*mode*/) override {}
  bool BoreholeLevelSteps(int* /*up*/, int* /*down*/) override { return false; }
  int AddBoreholeRunCurves(int /*mode*/, std::vector<int>* /*curves*/) override { return 0; }
  int RewindBoreholeProtocol(const std::vector<int>& /*curves*/) override { return 0; }
  std::vector<BoreholeValue> NewestBoreholeValues(size_t /*maximum*/) override { return {}; }
  XYDataset* BoreholeLogDataset() override;
  bool BeginProbeProcedure() override { return true; }
  void EndProbeProcedure() override {}
  void PrepareProbe() override {}
  void SetProbeMode(int /*mode*/) override {}
  void StartProbeLevelCheck() override {}
  int TestProbeContact() override;
  void EndProbeLevelCheck() override {}
  void TestProbeElectrode(Electrode* /*electrode*/) override {}
  void LogOperatorEvent(const wxString& /*text*/) override {}
  bool ReadAcquisitionSettings(AcqSettings& /*into*/) override { return false; }
  void StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& /*change*/) override {}
  TransmitterSettingRows TransmitterOptionalSettingRows() override { return {}; }
  void ReadGpsFix(NmeaInfo& /*into*/) override {}
  bool IsDhcpServer() override { return false; }
  void SetDhcpServer(bool /*on*/) override {}
  BoardsReading<wxString> ExternalBusStatusText() override { return {}; }
  std::optional<std::vector<double>> BatteryVoltageAverages() override { return std::nullopt; }
  XYDataset* SoundingCurveDataset() override { return nullptr; }
  bool ReadActiveTaskNewestValues(int /*limit*/, std::vector<ResultValueRow>& /*into*/) override {
    return false;
  }
  void ReadHeldChannelValues(std::map<int, std::list<ChannelValue>>& /*into*/) override {}
  ReceiverCalibration CalibrateReceiverFromLoadedTask() override { return {}; }
  void ResetReceiverRanges(std::uint32_t /*resetRangeId*/,
                           const std::vector<RangeConversion>* /*restore*/) override {}
  void StoreReceiverCalibrations(bool /*printEach*/) override {}
  void CalibrateReceiverFromHeldValues(double /*referenceVolts*/) override {}
  SectionRead ReadLoadedTaskSectionValues(int /*datatypeId*/,
                                          std::vector<SectionValue>& /*into*/) override {
    return SectionRead::kNoTask;
  }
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
