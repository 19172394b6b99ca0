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
#include <optional>
#include <vector>

#include "engine/readiness.h"
#include "layout/point.h"

class SpreadItem;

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

  // The first obstacle to measuring now, a readiness code of engine/readiness.h (kReady when
  // there is none): with `needDatapoints`, a task without a data point left to measure is one.
  virtual int MeasuringReadiness(bool /*needDatapoints*/) { return kNoProject; }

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
  virtual LoadedTaskProgress ReadLoadedTaskProgress(int /*logRows*/) { return {}; }

  // Steps the loaded task's selected electrode position by `direction` and updates the task
  // from the protocol; the label of the position now selected, none without one.
  virtual std::optional<wxString> StepLoadedTaskPosition(int /*direction*/) { return {}; }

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
  virtual LoadedStationInfo ReadLoadedStationInfo() { return {}; }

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
  virtual std::optional<TaskLogEntry> ReadTaskLogEntry(int /*logId*/) { return {}; }
  // Marks the dataset deleted or undeleted; false when there was nothing to mark.
  virtual bool MarkLoggedDataset(int /*datasetId*/, bool /*deleted*/) { return false; }
  // The loaded task's measurements after `measureId` (all with -1) become a new dataset that
  // is marked deleted; false without a task.
  virtual bool DeleteLoadedTaskMeasurementsAfter(int /*measureId*/) { return false; }
  // Rebuilds the loaded task's data points from the data and recounts what is left.
  virtual void SynchroniseLoadedTask() {}

  // What the new-station dialog shows and proposes, and what it was opened on.
  struct NewStationPlan {
    // The loaded task it was planned on (compared, never followed) and its id.
    const void* task = nullptr;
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
  virtual std::optional<NewStationPlan> PlanNewStation() { return {}; }
  // A grid position of the loaded task in metres (the point itself without a task).
  virtual WorldPoint LoadedTaskGridToWorld(const GridPoint& grid) {
    return WorldPoint(grid.x, grid.y, grid.z, grid.remote);
  }
  // Whether the task of the plan is still the loaded one, on the station it was on when
  // planned.
  virtual bool IsPlannedTaskLoaded(const NewStationPlan& /*plan*/) { return false; }
  // Adds the station to the task of the plan, and logs it, only while that task is still the
  // loaded one, on the station it was on when planned; the new station's id, -1 when none was
  // stored.
  virtual int AddPlannedStation(const NewStationPlan& /*plan*/, int /*spreadPosition*/,
                                const GridPoint& /*position*/) {
    return -1;
  }

  // A row of the electrode table: the item of the loaded spread it shows, as a key that the
  // session looks for again in the spread loaded then (the page never follows it), and the
  // texts of its first `columnCount` columns.
  struct SpreadItemRow {
    const SpreadItem* item = nullptr;
    std::vector<wxString> columns;
  };
  // The loaded spread's items in its list order; none without a spread.
  virtual std::optional<std::vector<SpreadItemRow>> LoadedSpreadRows(int /*columnCount*/) {
    return {};
  }
  // The row of the loaded spread's electrode `n` (from 1); none without it.
  virtual std::optional<SpreadItemRow> LoadedElectrodeRow(int /*n*/, int /*columnCount*/) {
    return {};
  }
  // What a row's item is in the loaded spread now, and the operator's use of an electrode.
  enum class SpreadItemKind { kGone, kElectrode, kCable };
  struct SpreadItemUse {
    SpreadItemKind kind = SpreadItemKind::kGone;
    int userSetting = 0;
    // An electrode's first column after a change.
    wxString mark;
  };
  virtual SpreadItemUse ReadSpreadItemUse(const SpreadItem* /*item*/) { return {}; }
  // Sets the operator's use of the electrode, or of every electrode of the cable; nothing
  // for an item no longer in the loaded spread.
  virtual SpreadItemUse SetSpreadItemUse(const SpreadItem* /*item*/, int /*userSetting*/) {
    return {};
  }
  // Over the loaded spread's electrodes: excludes those whose contact test failed, enables
  // those excluded, or clears every contact test.
  virtual void ExcludeBadElectrodes() {}
  virtual void EnableExcludedElectrodes() {}
  virtual void ClearElectrodeTests() {}

  // The electrode switch's description; none without a switch (its start failed or timed
  // out).
  virtual std::optional<wxString> RelayBoardDescription() { return {}; }

  // Waits up to `timeoutMs` for the measurement manager to have built the hardware; false
  // when it has not (or there is none).
  virtual bool WaitForMeasureManager(int /*timeoutMs*/) { return false; }

  // The free and the whole size of the data storage in bytes; 0 where unknown.
  struct StorageSpace {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
  };
  virtual StorageSpace DataStorageSpace() { return {}; }

  // The phase kind the run last reported, marked read so that the next report is posted; and
  // the stack number of the run.
  virtual int TakeMeasuringPhase() { return 0; }
  virtual int MeasuringStackNumber() { return 0; }
  // Tells the charts of the current dataset to redraw (the data changed).
  virtual void NotifyDatasetChanged() {}
  // Without a transmitter's current the operator needs no electric-shock warning.
  virtual bool IsTransmitterNeeded() { return true; }

  // The names the tab strips show: the open project's, and the loaded task's or, without
  // one, the project's active task's; none without a project (the task's then only with a
  // loaded task).
  struct HeaderNames {
    std::optional<wxString> project;
    std::optional<wxString> task;
  };
  virtual HeaderNames ReadHeaderNames() { return {}; }

  // What the rows of the loaded task's user-selected positions were read from: the task and
  // its list, compared with what is loaded later, never followed.
  struct UserSelectOrigin {
    int taskId = -1;
    const void* task = nullptr;
    const void* list = nullptr;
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
  virtual std::optional<UserSelectRows> ReadUserSelectRows() { return {}; }
  // Selects the entry at `index` and updates the task from the protocol, only on the list the
  // rows were read from and an index it still has.
  virtual void SelectUserPosition(const UserSelectOrigin& /*origin*/, int /*index*/) {}
  // Where electrodes 1 to 4 (A, B, M, N) stand: metres along the line, or remote; none for an
  // electrode the spread does not have.
  using ElectrodeStarts = std::array<std::optional<WorldPoint>, 4>;
  // The starts on the loaded task's spread; none unless the task has a protocol and is still
  // the one the rows were read from.
  virtual std::optional<ElectrodeStarts> ReadElectrodeStarts(const UserSelectOrigin& /*origin*/) {
    return {};
  }
  // Puts a position with the electrodes A, B, M and N moved to those places (metres) first in
  // the list the rows were read from, selects it and updates the task from the protocol.
  virtual void AddUserPosition(const UserSelectOrigin& /*origin*/, const wxString& /*label*/,
                               const std::array<WorldPoint, 4>& /*electrodesM*/) {}

  // What the welcome page tells of the boards: the receiver's working channels and the
  // transmitter's software; none for a board that is not there.
  struct BoardInfo {
    std::optional<unsigned> receiverChannels;
    std::optional<wxString> transmitterSoftware;
  };
  virtual BoardInfo ReadBoardInfo() { return {}; }

  // ---- Projects, tasks and templates; the borehole log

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
