// The pages' session on the engine and the store (see engine_session.h).
#include "app/engine_session.h"

#include "core/database.h"
#include "core/message.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "frontend/channel.h"
#include "frontend/receiver.h"
#include "frontend/transmitter.h"
#include "gui/results/result_tables.h"
#include "layout/acquisition_settings.h"
#include "store/data_mgr.h"
#include "store/gps_info.h"
#include "store/network_mode.h"
#include "store/project.h"
#include "txswitch/ssp_bus.h"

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

void EngineSession::ReadGpsFix(NmeaInfo& into) { GetGpsInfo(&into); }

bool EngineSession::IsDhcpServer() { return NetworkMode().GetDhcpServer(); }

void EngineSession::SetDhcpServer(bool on) {
  NetworkMode mode;
  if (on == mode.GetDhcpServer()) return;
  mode.SetDhcpServer(on);
  mode.Apply(false);
}

wxString EngineSession::ExternalBusStatusText() {
  POLocker lock(__FILE__, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  if (objects == nullptr || objects->GetSspBus() == nullptr) return wxString();
  return objects->GetSspBus()->StatusText();
}

std::optional<std::vector<double>> EngineSession::BatteryVoltageAverages() {
  // One average per 900-second period of the last five months, oldest first.
  static constexpr const char* kAveragesQuery =
      "SELECT datetime((strftime('%s', Time) / 900), 'localtime') AS Timemin, AVG(ExtPowerVolt) "
      "FROM Measures WHERE Time > date('now', '-5 month') GROUP BY Timemin ORDER BY Time ASC;";
  static constexpr const char* kModule = "powerchart";
  // The project belongs to the instrument and is shared with the measuring threads.
  InstrumentLocker lock(kModule, __LINE__);
  Project* project = GetInstrument() != nullptr ? GetInstrument()->GetProject() : nullptr;
  if (project == nullptr) return std::nullopt;
  std::vector<double> averages;
  try {
    wxSQLite3ResultSet rows = project->GetDatabase().ExecuteQuery(kAveragesQuery);
    while (rows.NextRow()) averages.push_back(rows.GetDouble(1));
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  } catch (...) {
    // The averages read so far stay; nothing else is to be done here.
  }
  return averages;
}

XYDataset* EngineSession::SoundingCurveDataset() { return &GetDataMgr().GetVESDataset(); }

bool EngineSession::ReadActiveTaskNewestValues(int limit, std::vector<ResultValueRow>& into) {
  InstrumentLocker lock("result_tables", __LINE__);
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  if (project == nullptr) return false;
  return ReadResultRows(project->GetDatabase(), ResultTableQuery(project->GetActiveTaskId(), limit),
                        kResultValueColumn, kResultDatatypeColumn, into);
}

void EngineSession::ReadHeldChannelValues(std::map<int, std::list<ChannelValue>>& into) {
  // Receiver channels: 12 measuring channels and the transmitter's voltage and current
  // monitors.
  static constexpr unsigned kReceiverChannels = 14;
  POLocker lock(nullptr, 0);
  PhaseObjects* objects = GetPhaseObjects();
  if (objects == nullptr) return;
  if (Transmitter* transmitter = objects->GetTransmitter()) transmitter->GetValues(into[0]);
  if (S2Receiver* receiver = objects->GetReceiver()) {
    for (unsigned c = 1; c <= kReceiverChannels; ++c) {
      Channel* channel = receiver->GetChannel(c - 1);
      if (channel != nullptr && channel->IsEnabled()) channel->GetValues(into[c]);
    }
  }
}
