// The 250 W board's phase handling, set-up, electrode test and queries over its link. Link
// failures show as missing or stale values, except where the output must go off: there a
// failure is repeated and, failing again, thrown.
#include "engine/transmitter_250w.h"

#include <wx/config.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/config.h"
#include "core/exception.h"
#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "engine/sequencer.h"
#include "frontend/fpga_reg.h"
#include "layout/channel_assignment.h"
#include "layout/electrode.h"
#include "layout/value_format.h"
#include "store/position.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/tx_protocol.h"

namespace {

constexpr const char* kSource = "transmitter250w";
constexpr const wchar_t* kTransmitterName = L"Tx";

// Pattern bytes of the hardware holder that the transmitter drives.
constexpr int kPatternTransmitterOn = 4;  // on at every Init and Done
constexpr int kPatternCurrentFlows = 5;   // on while current is to flow

// What the output commands send as their value.
constexpr uint32_t kOutputValue = 1;
// Software numbers above this carry the margin limit.
constexpr int kLastSoftwareWithoutMargin = 996;
// The low end of the margin as the set-up and the electrode test send it.
constexpr float kSetupMarginLow = 1.0001f;
constexpr float kElectrodeTestMarginLow = 1.00001f;
constexpr double kSetupMarginFloor = 1.0001;
// The controller's limit id of the voltage regulator gain (low = gain, high = 0).
constexpr int kLimitRegulatorGain = 6;
constexpr uint32_t kHardwareSelector = 1;

// Value channels.
constexpr uint32_t kChannelEmergencyStop = 13;
constexpr uint32_t kChannelCount = 26;
constexpr uint32_t kChannelExtra27 = 27;
constexpr uint32_t kChannelExtra28 = 28;

// Offsets in the status record (after the frame header).
constexpr size_t kStatusCgCurrent = 4;
constexpr size_t kStatusAdValue0 = 12;
constexpr size_t kStatusAdValue1 = 16;
constexpr size_t kStatusAdValue2 = 20;
constexpr size_t kStatusTemperature2 = 36;
constexpr size_t kStatusEstimatedLoad = 44;
constexpr size_t kStatusCgCurrentDa = 60;
constexpr size_t kStatusVgVoltageDa = 62;
constexpr size_t kStatusCurrentRange = 66;
constexpr size_t kStatusVoltageRange = 67;

// Data types the board reports live.
constexpr int kDataTypeVoltage = 1;
constexpr int kDataTypeResistance = 5;
constexpr int kDataTypeCurrent = 6;
constexpr int kDataTypeTemperature = 13;

bool ReadConfigBool(wxConfigBase* config, const char* key, bool fallback) {
  bool value = fallback;
  if (config) config->Read(key, &value, fallback);
  return value;
}

}  // namespace

S2Transmitter::S2Transmitter(const char* spiDevice, PhaseObjectManager* manager,
                             const TxLinkTiming& timing)
    : Transmitter(kTransmitterName, manager), link_(spiDevice, nullptr, timing) {
  uint8_t info[kTxInfoBytes];
  link_.RequestInfo(info);
  Restart();
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase* config = wxConfigBase::Get(false);
  useMarginSetting_ = ReadConfigBool(config, "/TX/UseMarginSetting",
                                     link_.SoftwareNumber() > kLastSoftwareWithoutMargin);
  if (ReadConfigBool(config, "/TX/ForceUseSpiReady", false)) link_.SetFastMode(true);
  usePowerLossSetting_ = ReadConfigBool(config, "/TX/UsePowerLossSetting", false);
  useVoltageRegulatorGain_ = ReadConfigBool(config, "/TX/UseVoltageRegulatorGain", false);
  if (config) config->Read("/TX/VoltageRegulatorGain", &voltageRegulatorGain_, 0.6);
  ReadConfigBool(config, "/TX/CheckNotRegulating", false);
}

S2Transmitter::~S2Transmitter() { Standby(); }

// ---- Limits and set-up ----

void S2Transmitter::TakeOverLimits(ChannelAssignment* assignment) {
  const AcqSettings& s = assignment->GetAcqSettings();
  SetLimit(kTxLimitVoltage, true, s.VoltageLimitLowVolt);
  SetLimit(kTxLimitVoltage, false, s.VoltageLimitHighVolt);
  SetLimit(kTxLimitPower, true, s.PowerLimitLowWatt);
  SetLimit(kTxLimitPower, false, s.PowerLimitHighWatt);
  SetLimit(kTxLimitPowerLoss, true, s.PowerLossLimitLowWatt);
  SetLimit(kTxLimitPowerLoss, false, s.PowerLossLimitHighWatt);
  SetLimit(kTxLimitMargin, true, s.MarginLimitLow);
  SetLimit(kTxLimitMargin, false, s.MarginLimitHigh);
  state_.setupValue = 0.0;
}

bool S2Transmitter::CheckCurrentRange(ChannelAssignment* assignment) {
  if (reloadLimits_) {
    const AcqSettings& s = assignment->GetAcqSettings();
    SetLimit(kTxLimitCurrent, true, s.CurrentLimitLowAmpere);
    SetLimit(kTxLimitCurrent, false, s.CurrentLimitHighAmpere);
    TakeOverLimits(assignment);
    reloadLimits_ = false;
    setupPending_ = true;
  }
  if (!assignment->MeasureHasTxPair()) {
    state_.current = 0.0;
    setupPending_ = false;
    return false;
  }
  if (!setupPending_) {
    throw BadParameter(EXC_SOURCE_TRANSMITTER, 0, 0,
                       "Transmitter can not find valid current range");
  }
  return true;
}

double S2Transmitter::MaxPower() {
  float low = 0, high = 0;
  link_.RequestLimit(kTxLimitPower, kHardwareSelector, low, high);
  return high;
}

void S2Transmitter::SendLimits(float marginLow) {
  setupStatus_ = 0;
  faultStatus_ = 0;
  float hwLow = 0, hwHigh = 0;
  link_.RequestLimit(kTxLimitCurrent, kHardwareSelector, hwLow, hwHigh);
  const TxLimit& current = state_.limits[kTxLimitCurrent];
  const double low = std::max(current.min, static_cast<double>(hwLow));
  const double high =
      std::max(std::min(current.max, static_cast<double>(hwHigh)), static_cast<double>(hwLow));
  link_.SetLimit(kTxLimitCurrent, static_cast<float>(low), static_cast<float>(high));
  for (unsigned id : {kTxLimitVoltage, kTxLimitPower, kTxLimitPowerLoss}) {
    link_.SetLimit(static_cast<int>(id), static_cast<float>(state_.limits[id].min),
                   static_cast<float>(state_.limits[id].max));
  }
  if (useMarginSetting_) {
    link_.SetLimit(kTxLimitMargin, marginLow,
                   static_cast<float>(state_.limits[kTxLimitMargin].max));
  }
  if (useVoltageRegulatorGain_) {
    link_.SetLimit(kLimitRegulatorGain, static_cast<float>(voltageRegulatorGain_), 0.0f);
  }
}

uint32_t S2Transmitter::Setup(const TXState& state) {
  state_ = state;
  setupStatus_ = 0;
  faultStatus_ = 0;
  // Outside the phase plan the margin's own minimum holds, above a floor.
  const double marginMin = state_.limits[kTxLimitMargin].min;
  SendLimits(static_cast<float>(marginMin > kSetupMarginFloor ? marginMin : kSetupMarginFloor));
  if (FPGAReg* fpga = GetFPGAReg()) fpga->SetExtOut(0, 0, 0, 0, 1, 1, 0);
  link_.WaitForModeChangeDone();
  link_.AutoSetup(0.0f);
  const bool ok = link_.WaitForAutoSetup();
  link_.RequestStatus(false);
  const uint32_t status = link_.StatusWord();
  if (link_.HasFatalFault()) std::printf("*** FATAL ERROR 0x%08x \n", status);
  if (!ok) std::printf("***** TIMEOUT 0x%08x \n", status);
  const bool valid = link_.IsWorkingPointValid();
  if (link_.IsNoContact()) {
    std::printf("***** NO CONTACT 0x%08x\n", status);
  } else if (!valid) {
    std::printf("***** Current setup FAIL 0x%08x\n", status);
  }
  if (!valid || !ok) {
    link_.SetOn(false, 0);
    std::printf("***** Not transmitting after autosetup\n");
  }
  return status;
}

void S2Transmitter::EvaluateSetup() {
  link_.RequestStatus(false);
  const uint32_t status = link_.StatusWord();
  link_.CheckFaults(status, true, kSource, __LINE__);
  link_.RequestFaults();
  link_.RequestReady();
  faultStatus_ = status;
  if (link_.IsWorkingPointValid()) {
    setupPending_ = false;
    state_.current = StatusFloat(kStatusAdValue0);
    return;
  }
  link_.PrintFirstFault(status);
  if (link_.IsNoContact()) {
    throw NoContact(EXC_SOURCE_TRANSMITTER, 0, static_cast<int>(status),
                    "No contact. Can not transmit current.");
  }
  setupPending_ = false;
  throw TxChannelException(EXC_SOURCE_TRANSMITTER, 0, static_cast<int>(status),
                           "Transmitter setup fail.");
}

void S2Transmitter::CheckFaultsOfMeasure() {
  faultStatus_ |= link_.RequestFaults();
  link_.CheckFaults(faultStatus_, true, kSource, __LINE__);
}

void S2Transmitter::ReadExtraValues() {
  // Just reset, the controller answers nothing yet and has nothing new to report.
  if (link_.InResetPause()) return;
  uint32_t count = 0;
  float value = 0;
  link_.RequestValue(kChannelCount, count, value);
  uint32_t raw = 0;
  if (count > kChannelExtra27) {
    link_.RequestValue(kChannelExtra27, raw, value);
    extra27Raw_ = static_cast<int>(raw);
    extra27Value_ = static_cast<int>(value);
  }
  if (count > kChannelExtra28) {
    link_.RequestValue(kChannelExtra28, raw, value);
    extra28Raw_ = static_cast<int>(raw);
    extra28Value_ = static_cast<int>(value);
  }
}

// ---- Output ----

void S2Transmitter::OutputOn() { link_.SetOn(true, kOutputValue); }

int S2Transmitter::SwitchOutputOff() {
  // A reset left the output off; the off command would only wait out the reset's pause.
  if (link_.InResetPause()) return 0;
  // One exchange keeps the phase's timing; the confirmed repeat only follows a failure.
  if (link_.SetOn(false, kOutputValue) == 0) return 0;
  std::fprintf(stderr, "*** Output off not confirmed, sending it again\n");
  const int flags = link_.SetOffConfirmed(kOutputValue);
  if (flags != 0) std::fprintf(stderr, "*** Output off failed 0x%x\n", flags);
  return flags;
}

void S2Transmitter::OutputOff() {
  const int flags = SwitchOutputOff();
  if (flags == 0) return;
  throw TxChannelException(EXC_SOURCE_TRANSMITTER, 0, flags,
                           "Transmitter output could not be switched off.");
}

void S2Transmitter::SetPattern(int byte4, int byte5, bool clearLow, int line) {
  PhaseObjects* objects = GetPhaseObjects();
  if (objects == nullptr) return;
  LockedPO(kSource, line);
  uint8_t pattern[PhaseObjects::kOutputCount];
  objects->GetOutputPattern(pattern);
  if (clearLow) std::fill_n(pattern, kPatternTransmitterOn, 0);
  if (byte4 >= 0) pattern[kPatternTransmitterOn] = static_cast<uint8_t>(byte4);
  if (byte5 >= 0) pattern[kPatternCurrentFlows] = static_cast<uint8_t>(byte5);
  objects->SetOutputPattern(pattern);
}

// ---- Phases ----

void S2Transmitter::PhaseEnd(ChannelAssignment* assignment, int kind, int step, int param) {
  RecordTransition(kind, step, param);
  OnPhaseEnd(assignment, kind, step, param);
}

void S2Transmitter::OnPhase(ChannelAssignment*, int kind, int step) {
  if (kind == kPhaseKindInit) reloadLimits_ = true;
  switch (kind) {
    case kPhaseKindInit:
      if (step == 0) {
        if (restartLink_) {
          WaitForLink();
          link_.txrxRestart();
          restartLink_ = false;
        }
        WaitForLink();
        // A restart on the way leaves its reset pause (seconds) to the run's wait, which a
        // stop ends: the run, and a quit waiting for it, need not wait out the pause.
        link_.EnsureInitialized([this] { WaitForLink(); });
        state_.polarity = 1;
        SetPattern(1, 0, true, __LINE__);
      } else if (step == 3) {
        link_.RequestReady();
      }
      break;
    case kPhaseKindDone:
      if (step == 0) {
        SetPattern(1, 0, true, __LINE__);
        ReadExtraValues();
      }
      break;
    case kPhaseKindRES:
      if (step == 0) CheckFaultsOfMeasure();
      break;
    case kPhaseKindIP:
    case kPhaseKindIPOff:
    case kPhaseKindTxOff:
      if (step == 0) SetPattern(-1, 0, false, __LINE__);
      break;
    case kPhaseKindTxSetup:
      if (step == 0) {
        SendLimits(kSetupMarginLow);
        SetPattern(-1, 1, false, __LINE__);
      } else if (step == 2) {
        // A stop ends the wait for a set-up in progress; the measure's end switches the
        // output off.
        const auto stopCheck = [] {
          if (Sequencer* sequencer = GetSequencer()) sequencer->CheckStopped();
        };
        if (link_.WaitForAutoSetup(stopCheck)) {
          setupStatus_ = link_.StatusWord();
        } else {
          std::fprintf(stderr, "*** SETUP Timeout txrxReady 0x%08x\n", link_.StatusWord());
        }
      } else if (step == 3) {
        EvaluateSetup();
      }
      break;
    case kPhaseKindTxOn:
      if (step == 0) SetPattern(-1, 1, false, __LINE__);
      break;
    case kPhaseKindPolaritySwitch:
      if (step == 0) state_.polarity = state_.polarity == 1 ? -1 : 1;
      break;
    default:
      break;
  }
}

void S2Transmitter::OnPhaseEnd(ChannelAssignment*, int kind, int, int) {
  if (kind == kPhaseKindInit) reloadLimits_ = true;
  switch (kind) {
    case kPhaseKindDone:
    case kPhaseKindIP:
    case kPhaseKindIPOff:
    case kPhaseKindTxOff:
      OutputOff();
      break;
    case kPhaseKindTxSetup:
      // The set-up clears the link's status record and word before it starts.
      link_.AutoSetup(static_cast<float>(state_.setupValue));
      break;
    case kPhaseKindTxOn:
      OutputOn();
      break;
    case kPhaseKindPolaritySwitch:
      link_.SetPolarity(state_.polarity, kOutputValue);
      break;
    default:
      break;
  }
}

// ---- Electrode test ----

// The probe procedures' set-up runs on the GUI thread, outside any run: its exchanges wait out
// a reset pause themselves.
bool S2Transmitter::PrepareElectrodeTest(ChannelAssignment* assignment) {
  return PrepareElectrodeTestWaiting(assignment, nullptr);
}

bool S2Transmitter::PrepareRunElectrodeTest(ChannelAssignment* assignment) {
  return PrepareElectrodeTestWaiting(assignment, [this] { WaitForLink(); });
}

bool S2Transmitter::PrepareElectrodeTestWaiting(ChannelAssignment* assignment,
                                                const std::function<void()>& waitForLink) {
  if (FPGAReg* fpga = GetFPGAReg()) fpga->SetExtOut(0, 0, 0, 0, 0, 1, 0);
  if (restartLink_) {
    if (waitForLink) waitForLink();
    link_.txrxRestart();
    restartLink_ = false;
  }
  if (waitForLink) waitForLink();
  link_.EnsureInitialized(waitForLink);
  TakeOverLimits(assignment);
  const AcqSettings& s = assignment->GetAcqSettings();
  float hwLow = 0, hwHigh = 0;
  link_.RequestLimit(kTxLimitCurrent, kHardwareSelector, hwLow, hwHigh);
  SetLimit(kTxLimitCurrent, true, hwLow);
  SetLimit(kTxLimitCurrent, false, s.ElectrodeTestCurrentAmpere);
  const auto& limits = state_.limits;
  link_.SetLimit(kTxLimitCurrent, hwLow, static_cast<float>(s.ElectrodeTestCurrentAmpere));
  link_.SetLimit(kTxLimitVoltage, static_cast<float>(limits[kTxLimitVoltage].min),
                 static_cast<float>(limits[kTxLimitVoltage].max));
  link_.SetLimit(kTxLimitPower, static_cast<float>(limits[kTxLimitPower].min),
                 static_cast<float>(limits[kTxLimitPower].max));
  // The test allows the whole power loss at once.
  link_.SetLimit(kTxLimitPowerLoss, static_cast<float>(limits[kTxLimitPowerLoss].max),
                 static_cast<float>(limits[kTxLimitPowerLoss].max));
  if (useMarginSetting_) {
    link_.SetLimit(kTxLimitMargin, kElectrodeTestMarginLow,
                   static_cast<float>(limits[kTxLimitMargin].max));
  }
  if (useVoltageRegulatorGain_) {
    link_.SetLimit(kLimitRegulatorGain, static_cast<float>(voltageRegulatorGain_), 0.0f);
  }
  return true;
}

bool S2Transmitter::EndElectrodeTest(ChannelAssignment*) {
  Standby();
  return true;
}

bool S2Transmitter::ElectrodeTest(ChannelAssignment* assignment, Electrode* electrode,
                                  Project* project) {
  int positionId = -1;
  if (project != nullptr) {
    LockedInstrument(kSource, __LINE__);
    Instrument* instrument = GetInstrument();
    Task* task = instrument ? instrument->GetTask() : nullptr;
    if (task != nullptr) positionId = task->GetPositions()->StoreCurrent(*project);
  }
  link_.AutoSetup(0.0f);
  if (!link_.WaitForAutoSetup()) {
    std::fprintf(stderr, "*** electrode test Timeout txrxReady 0x%08x\n", link_.StatusWord());
  }
  link_.RequestStatus(false);
  const bool valid = link_.IsWorkingPointValid();
  // The test goes on after a failed off; its end puts the output into standby.
  if (valid) SwitchOutputOff();
  const double load = StatusFloat(kStatusEstimatedLoad);
  const uint32_t status = link_.StatusWord();
  const AcqSettings& s = assignment->GetAcqSettings();
  int testStatus = TEST_FAIL;
  double testCurrent = 0.0;
  if (valid) {
    testCurrent = StatusFloat(kStatusCgCurrent);
    if (link_.IsNoContact()) {
      testStatus = TEST_FAIL;
    } else if (load < s.ElectrodeResistanceBadLimitLowOhm) {
      testStatus = TEST_OK;
    } else if (load <= s.ElectrodeResistanceBadLimitHighOhm) {
      testStatus = TEST_BAD;
    }
  } else {
    const TxProtocol* protocol = TxSelectedProtocol();
    const uint32_t noContactMask = protocol ? protocol->noContactMask : 0;
    if (link_.HasFatalFault()) link_.CheckFaults(status & ~noContactMask, true, kSource, __LINE__);
    testStatus = (status & noContactMask) ? TEST_FAIL : TEST_FATAL;
    link_.PrintFirstFault(status);
  }
  if (electrode != nullptr) {
    electrode->SetTestStatus(testStatus);
    electrode->SetResistance(load);
    electrode->SetCurrent(testCurrent);
    electrode->SetTestPositionId(positionId);
    electrode->SetTxStatus(static_cast<int>(status));
  }
  return !link_.HasFatalFault();
}

// ---- Queries ----

// A controller in its reset pause is on its way into standby already.
void S2Transmitter::Standby() {
  if (link_.InResetPause()) return;
  link_.Standby();
}

// The link's pause (5 s after a reset) is waited here, outside the link, where a run that is
// stopped meanwhile can end at once: the run ends without an exchange owed to the controller.
// The run exchanges nothing with any board meanwhile, so it leaves the boards to the other
// threads for the pause (the GUI reads their state) and has them back before the next
// exchange. What may take them in the pause may take them between any two of the run's phases
// as well: reads, and changes that are refused during a run (the probe's procedures,
// calibration) or that the operator confirms knowing they end it (the console's transmitter
// update); an exchange on this link in the pause still waits out the rest of it.
void S2Transmitter::WaitForLink() {
  Sequencer* sequencer = GetSequencer();
  if (sequencer == nullptr) return;
  const std::chrono::steady_clock::time_point until = link_.NextExchangeAt();
  std::optional<POReleaser> boardsLeft;
  if (until > std::chrono::steady_clock::now()) boardsLeft.emplace();
  sequencer->SleepUntil(until);
}

void S2Transmitter::Restart() {
  extra27Raw_ = extra27Value_ = extra28Raw_ = extra28Value_ = 0;
  link_.txrxRestart();
}

bool S2Transmitter::EmergencyStopReleased() {
  if (TxSelectedProtocol() == nullptr) return true;
  // In the pause after a reset the controller answers nothing, and asking would wait the pause
  // out (seconds) on the caller's thread, the GUI's among them: the last answer stands.
  if (link_.InResetPause()) return stopReleased_;
  uint32_t raw = 0;
  float value = 0;
  // Only an intact answer of the emergency-stop channel can tell that it is released.
  stopReleased_ = link_.RequestValue(kChannelEmergencyStop, raw, value) == 0 &&
                  link_.RxFrame()[kTxByteType] == M_GET_VALUE && raw == 0;
  return stopReleased_;
}

int S2Transmitter::GetStopState() {
  if (TxSelectedProtocol() == nullptr) return 1;
  if (link_.InResetPause()) return kStopStateUnknown;
  uint32_t raw = 0;
  float value = 0;
  stopReleased_ = link_.RequestValue(kChannelEmergencyStop, raw, value) == 0 && raw == 0;
  return stopReleased_ ? 1 : 0;
}

bool S2Transmitter::KeepAlive() {
  link_.SendNull();
  return true;
}

wxString S2Transmitter::InfoText() { return wxString::FromUTF8(link_.ProductText()); }

wxString S2Transmitter::SoftwareText() { return wxString::FromUTF8(link_.SoftwareText()); }

bool S2Transmitter::IsReady() { return link_.RequestReady(); }

float S2Transmitter::StatusFloat(size_t payloadOffset) const {
  float value;
  std::memcpy(&value, link_.StatusFrame().data() + kTxHeaderBytes + payloadOffset, sizeof value);
  return value;
}

int S2Transmitter::StatusI16(size_t payloadOffset) const {
  const uint8_t* p = link_.StatusFrame().data() + kTxHeaderBytes + payloadOffset;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

uint8_t S2Transmitter::StatusByte(size_t payloadOffset) const {
  return link_.StatusFrame()[kTxHeaderBytes + payloadOffset];
}

bool S2Transmitter::GetRangeInfo(int dataType, int index, ChannelValue* value) const {
  if (index != 0 || (dataType != kDataTypeCurrent && dataType != kDataTypeResistance &&
                     dataType != kDataTypeVoltage && dataType != kDataTypeTemperature)) {
    return Transmitter::GetRangeInfo(dataType, index, value);
  }
  value->channel = GetNumber();
  value->index = index;
  value->dataType = dataType;
  value->secondValue = 0.0;
  switch (dataType) {
    case kDataTypeCurrent:
      value->value = StatusFloat(kStatusAdValue0);
      value->code = StatusI16(kStatusCgCurrentDa);
      value->range = StatusByte(kStatusCurrentRange);
      value->status = static_cast<int>(faultStatus_);
      break;
    case kDataTypeResistance:
      value->value = StatusFloat(kStatusEstimatedLoad);
      value->status = static_cast<int>(setupStatus_);
      break;
    case kDataTypeVoltage:
      value->value = std::fabs(StatusFloat(kStatusAdValue2) - StatusFloat(kStatusAdValue1));
      value->code = StatusI16(kStatusVgVoltageDa);
      value->range = StatusByte(kStatusVoltageRange);
      break;
    default:  // temperature
      value->value = StatusFloat(kStatusTemperature2);
      value->code = extra28Raw_;
      value->range = extra28Value_;
      value->status = extra27Raw_;
      break;
  }
  return true;
}

wxString TransmitterErrorText(const Transmitter& transmitter, uint32_t statusWord) {
  // Significant digits of the load and the current in the error dialog.
  constexpr int kDigits = 3;
  wxString text = "\n" + transmitter.Describe() + "\n";
  ChannelValue value;
  wxString unit;
  if (transmitter.GetRangeInfo(kDataTypeResistance, 0, &value))
    text += "Estimated load: " + FormatResistance(value.value, unit, kDigits) + unit;
  value = ChannelValue();
  if (transmitter.GetRangeInfo(kDataTypeCurrent, 0, &value))
    text += "\nCurrent:" + FormatCurrent(value.value, unit, kDigits) + unit;
  return text + "\n Status code:\n" + TxStatusText(statusWord);
}
