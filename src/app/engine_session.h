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

  // ---- Projects, tasks and templates; the borehole log

  // ---- Acquisition settings; the instrument and result pages
  bool ReadAcquisitionSettings(AcqSettings& into) override;
  void StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& change) override;
  TransmitterSettingRows TransmitterOptionalSettingRows() override;
  void ReadGpsFix(NmeaInfo& into) override;
  bool IsDhcpServer() override;
  void SetDhcpServer(bool on) override;
  wxString ExternalBusStatusText() override;
  std::optional<std::vector<double>> BatteryVoltageAverages() override;
  XYDataset* SoundingCurveDataset() override;
  bool ReadActiveTaskNewestValues(int limit, std::vector<ResultValueRow>& into) override;
  void ReadHeldChannelValues(std::map<int, std::list<ChannelValue>>& into) override;
  ReceiverCalibration CalibrateReceiverFromLoadedTask() override;
  void ResetReceiverRanges(std::uint32_t resetRangeId,
                           const std::vector<RangeConversion>* restore) override;
  void StoreReceiverCalibrations(bool printEach) override;
  void CalibrateReceiverFromHeldValues(double referenceVolts) override;
  wxString OpenProjectDirectory() override;
  SectionRead ReadLoadedTaskSectionValues(int datatypeId, std::vector<SectionValue>& into) override;

 private:
  // The marks of the operator's dialogs open now, innermost last.
  std::vector<std::unique_ptr<OperatorDialogMark>> operatorDialogs_;
};
