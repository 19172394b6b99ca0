// The session the pages reach the instrument through, on the engine and the store of this
// program: each verb takes the locks it needs inside and hands out copies (see
// gui/framework/instrument_session.h). Installed by the hooks at start-up.
#pragma once

#include <memory>
#include <vector>

#include "core/locks.h"
#include "gui/framework/instrument_session.h"

class EngineSession : public InstrumentSession {
 public:
  // ---- Measuring
  bool IsMeasuring() override;
  bool StartMeasuring(MeasuringStart from) override;
  void RestartMeasuring() override;
  void StopMeasuring() override;
  wxString TakeStopReason() override;

  // ---- The operator's dialogs
  void BeginOperatorDialog() override;
  void EndOperatorDialog() override;

  // ---- The loaded task, its stations, positions and electrodes; readiness; the frame
  int MeasuringReadiness(bool needDatapoints) override;
  LoadedTaskProgress ReadLoadedTaskProgress(int logRows) override;
  std::optional<wxString> StepLoadedTaskPosition(int direction) override;
  LoadedStationInfo ReadLoadedStationInfo() override;
  std::optional<TaskLogEntry> ReadTaskLogEntry(int logId) override;
  bool MarkLoggedDataset(int datasetId, bool deleted) override;
  bool DeleteLoadedTaskMeasurementsAfter(int measureId) override;
  void SynchroniseLoadedTask() override;
  std::optional<NewStationPlan> PlanNewStation() override;
  WorldPoint LoadedTaskGridToWorld(const GridPoint& grid) override;
  bool IsPlannedTaskLoaded(const NewStationPlan& plan) override;
  int AddPlannedStation(const NewStationPlan& plan, int spreadPosition,
                        const GridPoint& position) override;
  std::optional<std::vector<SpreadItemRow>> LoadedSpreadRows(int columnCount) override;
  std::optional<SpreadItemRow> LoadedElectrodeRow(int n, int columnCount) override;
  SpreadItemUse ReadSpreadItemUse(const SpreadItem* item) override;
  SpreadItemUse SetSpreadItemUse(const SpreadItem* item, int userSetting) override;
  void ExcludeBadElectrodes() override;
  void EnableExcludedElectrodes() override;
  void ClearElectrodeTests() override;
  std::optional<wxString> RelayBoardDescription() override;
  bool WaitForMeasureManager(int timeoutMs) override;
  StorageSpace DataStorageSpace() override;
  int TakeMeasuringPhase() override;
  int MeasuringStackNumber() override;
  void NotifyDatasetChanged() override;
  bool IsTransmitterNeeded() override;
  HeaderNames ReadHeaderNames() override;
  std::optional<UserSelectRows> ReadUserSelectRows() override;
  void SelectUserPosition(const UserSelectOrigin& origin, int index) override;
  std::optional<ElectrodeStarts> ReadElectrodeStarts(const UserSelectOrigin& origin) override;
  void AddUserPosition(const UserSelectOrigin& origin, const wxString& label,
                       const std::array<WorldPoint, 4>& electrodesM) override;
  BoardInfo ReadBoardInfo() override;

  // ---- Projects, tasks and templates; the borehole log

  // ---- Acquisition settings; the instrument and result pages

 private:
  // The marks of the operator's dialogs open now, innermost last.
  std::vector<std::unique_ptr<OperatorDialogMark>> operatorDialogs_;
};
