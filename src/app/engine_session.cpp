// The pages' session on the engine and the store (see engine_session.h).
#include "app/engine_session.h"

#include "core/message.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "layout/acquisition_settings.h"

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

// ---- Acquisition settings; the instrument and result pages

namespace {
// The source name the settings verbs' locks carry.
constexpr const char* kSettingsLockSource = "acquisition settings";
}  // namespace

bool EngineSession::ReadAcquisitionSettings(AcqSettings& into) {
  InstrumentLocker lock(kSettingsLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return false;
  into = *instrument->GetAcqSettings();
  return true;
}

void EngineSession::StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& change) {
  InstrumentLocker lock(kSettingsLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  change(*instrument->GetAcqSettings());
  instrument->SaveAcqSettings(-1);
}

InstrumentSession::TransmitterSettingRows EngineSession::TransmitterOptionalSettingRows() {
  TransmitterSettingRows rows;
  POLocker lock(kSettingsLockSource, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  if (S2Transmitter* transmitter = objects != nullptr ? objects->GetTransmitter() : nullptr) {
    rows.margin = transmitter->UsesMarginSetting();
    rows.powerLoss = transmitter->UsesPowerLossSetting();
  }
  return rows;
}
