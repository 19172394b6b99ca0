// The pages' session on the engine and the store (see engine_session.h).
#include "app/engine_session.h"

#include <cmath>
#include <cstdio>
#include <list>

#include "core/database.h"
#include "core/message.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "frontend/adc1256.h"
#include "frontend/channel.h"
#include "frontend/range_calibration.h"
#include "frontend/receiver.h"
#include "frontend/transmitter.h"
#include "gui/results/gl/pseudo_diagram.h"
#include "gui/results/result_tables.h"
#include "layout/acquisition_settings.h"
#include "store/data_mgr.h"
#include "store/gps_info.h"
#include "store/network_mode.h"
#include "store/project.h"
#include "store/task.h"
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
  POLocker lock(nullptr, 0);
  PhaseObjects* objects = GetPhaseObjects();
  if (objects == nullptr) return;
  if (Transmitter* transmitter = objects->GetTransmitter()) transmitter->GetValues(into[0]);
  if (S2Receiver* receiver = objects->GetReceiver()) {
    for (unsigned c = 1; c <= static_cast<unsigned>(kReceiverChannelCount); ++c) {
      Channel* channel = receiver->GetChannel(c - 1);
      if (channel != nullptr && channel->IsEnabled()) channel->GetValues(into[c]);
    }
  }
}

namespace {

constexpr const char* kCalibrationLockSource = "rx_calibration_page";
// Receiver channels: 12 measuring channels and the transmitter's voltage and current monitors.
constexpr unsigned kChannels = kReceiverChannelCount;
// Channel indexes whose inputs are wired the other way round.
constexpr unsigned kFirstReversedChannel = 4;
constexpr unsigned kLastReversedChannel = 7;
// Differences below one step of the 24-bit converter's half scale carry no factor.
constexpr double kSmallestDiff = 1.0 / (1 << 22);
// The single-reference rows: the SP readings of the shorted input and of the two reference
// polarities.
constexpr size_t kShortcutRow = 0;
constexpr size_t kFirstReferenceRow = 1;
constexpr size_t kSecondReferenceRow = 2;

S2Receiver* HeldReceiver() {
  PhaseObjects* objects = GetPhaseObjects();
  return objects != nullptr ? objects->GetReceiver() : nullptr;
}

// The receiver's channel, or null when it is missing or disabled; the caller holds the PO lock.
Channel* EnabledChannel(unsigned index) {
  S2Receiver* receiver = HeldReceiver();
  if (receiver == nullptr) return nullptr;
  Channel* channel = receiver->GetChannel(index);
  return channel != nullptr && channel->IsEnabled() ? channel : nullptr;
}

// Calls `use` with the index and the channel of every enabled receiver channel, the
// Instrument and the PO lock held throughout.
template <typename Use>
void ForEachEnabledChannel(const Use& use) {
  InstrumentLocker lock(kCalibrationLockSource, __LINE__);
  POLocker po(kCalibrationLockSource, __LINE__);
  for (unsigned c = 0; c < kChannels; ++c) {
    if (Channel* channel = EnabledChannel(c)) use(c, channel);
  }
}

}  // namespace

InstrumentSession::ReceiverCalibration EngineSession::CalibrateReceiverFromLoadedTask() {
  ReceiverCalibration result;
  // The receiver reads the task's values from its project under the Instrument lock.
  InstrumentLocker lock(kCalibrationLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
  result.haveTask = task != nullptr;
  POLocker po(kCalibrationLockSource, __LINE__);
  S2Receiver* receiver = HeldReceiver();
  if (task == nullptr || receiver == nullptr) return result;
  for (unsigned c = 0; c < kChannels; ++c) {
    Channel* channel = receiver->GetChannel(c);
    if (channel == nullptr) continue;
    for (int i = 0; i < channel->GetRangeCount(); ++i) {
      if (Range* range = channel->GetRange(i)) {
        result.before.push_back(
            {static_cast<int>(c), i, range->conversion.GetFactor(), range->conversion.GetOffset()});
      }
    }
  }
  CalibrationReport report;
  report.task = task;
  receiver->CalibrateAll(&report);
  result.badList = report.badList;
  result.report = report.report;
  result.pointLog = report.pointLog;
  return result;
}

void EngineSession::ResetReceiverRanges(std::uint32_t resetRangeId,
                                        const std::vector<RangeConversion>* restore) {
  for (unsigned c = 0; c < kChannels; ++c) {
    POLocker po(kCalibrationLockSource, __LINE__);
    Channel* channel = EnabledChannel(c);
    if (channel == nullptr) continue;
    Range* current = channel->GetCurrentRange();
    if (current == nullptr) continue;
    std::printf("Set channel %u to AD range 0x%08x \n", c, resetRangeId);
    channel->SelectRange(resetRangeId, true, false);
    std::printf("Resetting channel %u range 0x%08x configuration\n", c, current->rangeId);
    if (restore == nullptr) current->ResetDefaults();
  }
  std::fflush(stdout);
  if (restore == nullptr) return;
  // Every range, enabled channel or not, gets back what it had before the run.
  POLocker po(kCalibrationLockSource, __LINE__);
  S2Receiver* receiver = HeldReceiver();
  if (receiver == nullptr) return;
  for (const RangeConversion& saved : *restore) {
    Channel* channel = receiver->GetChannel(saved.channel);
    Range* range = channel != nullptr ? channel->GetRange(saved.rangeIndex) : nullptr;
    if (range == nullptr) continue;
    range->conversion.SetFactor(saved.factor);
    range->conversion.SetOffset(saved.offset);
  }
}

void EngineSession::StoreReceiverCalibrations(bool printEach) {
  ForEachEnabledChannel([printEach](unsigned c, Channel* channel) {
    for (int i = 0; i < channel->GetRangeCount(); ++i) {
      Range* range = channel->GetRange(i);
      if (range == nullptr) continue;
      if (printEach)
        std::printf("Saving channel %u range 0x%08x configuration\n", c, range->rangeId);
      range->SaveCalibration();
    }
  });
  if (printEach) std::fflush(stdout);
}

void EngineSession::CalibrateReceiverFromHeldValues(double referenceVolts) {
  ForEachEnabledChannel([referenceVolts](unsigned c, Channel* channel) {
    std::printf("Try to calibrate channel %u\n", c);
    Range* range = channel->GetCurrentRange();
    if (range == nullptr) {
      std::printf("Channel %u has no current range. Skip it\n", c);
      return;
    }
    std::list<ChannelValue> values;
    channel->GetValues(values);
    std::vector<ChannelValue> sp;
    for (const ChannelValue& value : values) {
      if (value.dataType == kDatatypeSp) sp.push_back(value);
    }
    std::printf("Channel %u: Found %zu values\n", c, values.size());
    std::printf("Channel %u: Found %zu SP values\n", c, sp.size());
    if (sp.size() <= kSecondReferenceRow) return;
    const size_t index = c;
    std::printf("---- Calibrating channel %zu range 0x%08x\n", index, range->rangeId);
    double diff = sp[kSecondReferenceRow].code - sp[kFirstReferenceRow].code;
    if (c >= kFirstReversedChannel && c <= kLastReversedChannel) diff = -diff;
    std::printf("Channel %zu: (%g-%g) = %g refVoltage=%g\n", index, sp[kSecondReferenceRow].code,
                sp[kFirstReferenceRow].code, diff, referenceVolts);
    if (std::fabs(diff) >= kSmallestDiff) {
      // The two readings lie twice the reference apart.
      const double factor = (referenceVolts + referenceVolts) / diff;
      std::printf("Channel %zu: factor=%g\n", index, factor);
      range->conversion.SetFactor(factor);
    }
    const double offset = sp[kShortcutRow].code;
    std::printf("Channel %zu: shortcut AD value=%g\n", index, offset);
    std::printf("Channel %zu: offset=%g\n", index, offset);
    range->conversion.SetOffset(offset);
  });
  std::printf("All channels calibrated. ");
  std::fflush(stdout);
}

wxString EngineSession::OpenProjectDirectory() {
  InstrumentLocker lock(kCalibrationLockSource, __LINE__);
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  return project != nullptr ? project->GetDirectory() : wxString();
}

InstrumentSession::SectionRead EngineSession::ReadLoadedTaskSectionValues(
    int datatypeId, std::vector<SectionValue>& into) {
  InstrumentLocker lock("result_pseudo", __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr || instrument->GetProject() == nullptr ||
      instrument->GetTask() == nullptr) {
    return SectionRead::kNoTask;
  }
  return ReadSectionValues(instrument->GetProject()->GetDatabase(), instrument->GetTask()->ID,
                           datatypeId, into)
             ? SectionRead::kRead
             : SectionRead::kFailed;
}
