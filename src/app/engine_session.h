// The session the pages reach the instrument through, on the engine and the store of this
// program: each verb takes the locks it needs inside and hands out copies (see
// gui/framework/instrument_session.h). Installed by the hooks at start-up.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/locks.h"
#include "engine/measure_mgr.h"
#include "engine/standby_transmitter.h"
#include "gui/framework/instrument_session.h"

class EngineSession : public InstrumentSession {
 public:
  // ---- Measuring
  bool IsMeasuring() override;
  MeasuringStartAnswer StartMeasuring(MeasuringStart from) override;
  void RestartMeasuring() override;
  void StopMeasuring() override;
  void HoldMeasuringForPowerOff(bool hold) override;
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
  SpreadItemUse ReadSpreadItemUse(const SpreadItemKey& key) override;
  SpreadItemUse SetSpreadItemUse(const SpreadItemKey& key, int userSetting) override;
  void ExcludeBadElectrodes() override;
  void EnableExcludedElectrodes() override;
  void ClearElectrodeTests() override;
  BoardsReading<std::optional<wxString>> RelayBoardDescription() override;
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
  BoardsReading<BoardInfo> ReadBoardInfo() override;

  // ---- Projects, tasks and templates; the borehole log
  std::vector<ListedProject> ListedProjects() override;
  bool OpenListedProject(const wxString& directory) override;
  bool CreateAndOpenProject() override;
  bool DeleteListedProject(const wxString& directory) override;
  bool RenameListedProject(const wxString& directory, const wxString& name) override;
  wxString ProjectExportTarget(const wxString& directory, bool* usable) override;
  bool CopyListedProject(const wxString& directory, const wxString& target) override;
  bool HasOpenProject() override;
  wxString OpenProjectDirectory() override;
  std::vector<std::unique_ptr<Task>> OpenProjectTasks() override;
  void OpenListedTask(Task& task) override;
  bool DeleteListedTask(const wxString& projectDir, const Task& task) override;
  bool RenameListedTask(const wxString& projectDir, Task& task) override;
  bool CreateTask(const wxString& projectDir, Task& task) override;
  int ExportTask(const wxString& projectDir, int taskId, TaskExport kind, const wxString& fileName,
                 wxString* path) override;
  void SaveTaskAsTemplate(Task& task) override;
  bool NewTaskFrom(Task& task) override;
  bool NewTaskFromTemplate(Task& task) override;
  void LoadNewTaskDefaults(Task& task) override;
  void MakeTemplatesProject() override;
  std::vector<std::unique_ptr<Task>> TemplateTasks() override;
  void RenameTemplate(Task& task) override;
  bool DeleteTemplate(const Task& task) override;
  BoreholeReadiness BoreholeLogReadiness() override;
  BoreholeLevels LoadedTaskBoreholeLevels() override;
  void StoreBoreholeLevels(double probeLevelM, double fluidLevelM, int mode) override;
  void SetBoreholeProbeLevel(double probeLevelM) override;
  bool PrepareBoreholeStart(double probeLevelM, double fluidLevelM) override;
  void SetBoreholeMode(int mode) override;
  bool BoreholeLevelSteps(int* up, int* down) override;
  int AddBoreholeRunCurves(int mode, std::vector<int>* curves) override;
  int RewindBoreholeProtocol(const std::vector<int>& curves) override;
  std::vector<BoreholeValue> NewestBoreholeValues(size_t maximum) override;
  XYDataset* BoreholeLogDataset() override;
  bool BeginProbeProcedure() override;
  void EndProbeProcedure() override;
  void PrepareProbe() override;
  void SetProbeMode(int mode) override;
  void StartProbeLevelCheck() override;
  int TestProbeContact() override;
  void EndProbeLevelCheck() override;
  void TestProbeElectrode(Electrode* electrode) override;
  void LogOperatorEvent(const wxString& text) override;

  // ---- Acquisition settings; the instrument and result pages
  bool ReadAcquisitionSettings(AcqSettings& into) override;
  void StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& change) override;
  TransmitterSettingRows TransmitterOptionalSettingRows() override;
  void ReadGpsFix(NmeaInfo& into) override;
  bool IsDhcpServer() override;
  void SetDhcpServer(bool on) override;
  BoardsReading<wxString> ExternalBusStatusText() override;
  std::optional<std::vector<double>> BatteryVoltageAverages() override;
  XYDataset* SoundingCurveDataset() override;
  bool ReadActiveTaskNewestValues(int limit, std::vector<ResultValueRow>& into) override;
  void ReadHeldChannelValues(std::map<int, std::list<ChannelValue>>& into) override;
  ReceiverCalibration CalibrateReceiverFromLoadedTask() override;
  void ResetReceiverRanges(std::uint32_t resetRangeId,
                           const std::vector<RangeConversion>* restore) override;
  void StoreReceiverCalibrations(bool printEach) override;
  void CalibrateReceiverFromHeldValues(double referenceVolts) override;
  SectionRead ReadLoadedTaskSectionValues(int datatypeId, std::vector<SectionValue>& into) override;

 private:
  // A probe procedure running now: it holds runs off and ends with the transmitter in standby.
  struct ProbeProcedure {
    std::optional<MeasureStartHold> hold;
    std::optional<StandbyTransmitter> standby;
  };
  // The probe procedures running now, innermost last.
  std::vector<std::unique_ptr<ProbeProcedure>> probeProcedures_;
  // The marks of the operator's dialogs open now, innermost last.
  std::vector<std::unique_ptr<OperatorDialogMark>> operatorDialogs_;
  // From the operator's yes to power off until the power-off has been asked for.
  std::optional<MeasureStartHold> powerOffHold_;
  // The boards' state as last read: a page shows it while the measuring thread holds the
  // boards (a phase, the transmitter link's reset pause) rather than hold the keys that long.
  // None before the first reading.
  std::optional<BoardInfo> lastBoardInfo_;
  std::optional<wxString> lastBusStatus_;
  std::optional<std::optional<wxString>> lastRelayDescription_;
};
