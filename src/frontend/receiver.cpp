// Receiver board. Channels that fail their probe stay disabled for the run and every
// operation skips them. DRDY time-outs and configurations that do not verify are printed and
// the sequence goes on, so one bad converter never stops a measure.
#include "frontend/receiver.h"

#include <cstdio>
#include <thread>

#include "core/locks.h"
#include "frontend/board_info.h"
#include "frontend/fpga_reg.h"
#include "frontend/phase_kinds.h"
#include "frontend/phase_request.h"
#include "layout/channel_assignment.h"

namespace {

// The device name that S2Receiver hands to its Receiver base.
constexpr const char* kReceiverName = "QVReceiver";
// FPGA status bit: some converter is not ready.
constexpr uint8_t kStatusConvertersBusy = 0x10;
// The poll count for waits that follow no converter reset: before and after resets, and for both
// self-calibration waits when no present channel was reset.
constexpr int kShortWaitPolls = 100;
// Self-calibration waits poll this often per second of the converter's calibration time.
constexpr int kPollsPerSecond = 1000;
// WriteAdcConfig gets up to three tries per channel; after the third failure the channel keeps
// whatever configuration it has and the loop moves on.
constexpr int kConfigAttempts = 3;
// Connection flag that routes the reference to the current monitor's fixed outputs.
constexpr int kConnectionRef = 0x08;
// Channel indices of the transmitter monitors. WorkingChannelCount(false) subtracts these two when
// present, and ApplySetup configures them from the rangeId12 and rangeId13 fields of the receiver
// set-up.
constexpr int kVoltageMonitor = 12;
constexpr int kCurrentMonitor = 13;

}  // namespace

// ---- Receiver ----

Receiver::Receiver(const wxString& name, PhaseObjectManager* manager)
    : Device(name, nullptr), manager_(manager) {
  // A null manager leaves the phase part unregistered, and the destructor then skips removal too.
  if (manager_ != nullptr) {
    POLocker lock("receiver", __LINE__);
    manager_->Add(this, false);
  }
}

Receiver::~Receiver() {
  if (manager_ != nullptr) {
    POLocker lock("receiver", __LINE__);
    manager_->Remove(this);
  }
}

// The base receiver contributes no ranges and calibrates nothing; S2Receiver overrides both.
void Receiver::AddPhaseRanges(PhaseRequest&) {}

void Receiver::CalibrateAll(CalibrationReport*) {}

// ---- S2Receiver ----

S2Receiver::S2Receiver(PhaseObjectManager* manager, std::shared_ptr<ReceiverEngineLink> link,
                       const ReceiverTiming& timing)
    : Receiver(kReceiverName, manager), link_(std::move(link)), timing_(timing) {
  // All 14 channel objects must exist before PowerUpAndProbe, which decides the converter power
  // groups from which objects exist.
  for (int i = 0; i < kChannelCount; ++i) {
    channels_[i] = std::make_unique<Adc1256>(kAdcBusDevicePath, i);
  }
  // The count is taken once here; later probes do not update it, and WorkingChannelCount derives
  // its results from it.
  workingCount_ = PowerUpAndProbe();
  ReadBoardIdentities(kAdcBusDevicePath);
}

// The converters lose power before their objects are destroyed.
S2Receiver::~S2Receiver() {
  PowerDown();
  for (auto& channel : channels_) channel.reset();
}

// A channel counts only when its object exists and its probe enabled it, so every loop that tests
// this skips channels that failed the probe.
bool S2Receiver::Present(int index) const {
  return channels_[index] != nullptr && channels_[index]->IsEnabled();
}

// The three groups cover channels 4 to 7, 8 to 11 and 12 to 13. Each group's converter power is
// switched on only when one of its channel objects exists.
int S2Receiver::PowerUpAndProbe() {
  const auto exists = [this](int first, int last) {
    for (int i = first; i <= last; ++i) {
      if (channels_[i] != nullptr) return true;
    }
    return false;
  };
  const bool g1 = exists(4, 7);
  const bool g2 = exists(8, 11);
  const bool g3 = exists(12, 13);
  if (FPGAReg* fpga = GetFPGAReg()) {
    fpga->SetDcdcCtrl(1, true, true, true);
    fpga->SetAdcCtrlHigh(true, g1, g2, g3);
    fpga->SetAdcCtrlLow(1, g1, g2, g3);
  }
  // The probe must wait until the boards have settled (500 ms by default).
  std::this_thread::sleep_for(timing_.powerUpWait);
  int count = 0;
  // Each channel is enabled exactly when its probe reports kAdcPresent. If only channel 5 fails,
  // for example, the result is 13.
  for (auto& channel : channels_) {
    if (channel == nullptr) continue;
    channel->Probe();
    const bool present = channel->GetStatus() == kAdcPresent;
    channel->SetEnabled(present);
    if (present) ++count;
  }
  return count;
}

// The converter controls go off before the DC-DC supply, in the reverse of the power-up order.
void S2Receiver::PowerDown() {
  if (FPGAReg* fpga = GetFPGAReg()) {
    fpga->SetAdcCtrlHigh(false, false, false, false);
    fpga->SetAdcCtrlLow(0, false, false, false);
    fpga->SetDcdcCtrl(0, false, false, false);
  }
}

// The index is unsigned, so a negative index cast to it is also out of range and yields null.
Adc1256* S2Receiver::GetChannel(unsigned index) const {
  return index < kChannelCount ? channels_[index].get() : nullptr;
}

// For example, with 14 working channels and both monitors present, withMonitors false gives 12. A
// monitor that failed its probe was never counted, so it is not subtracted.
int S2Receiver::WorkingChannelCount(bool withMonitors) const {
  int count = workingCount_;
  if (!withMonitors) {
    if (Present(kVoltageMonitor)) --count;
    if (Present(kCurrentMonitor)) --count;
  }
  return count;
}

// True as soon as any present, active channel is still searching for its gain; inactive channels
// are ignored.
bool S2Receiver::IsAgcSearching() const {
  for (int i = kChannelCount - 1; i >= 0; --i) {
    if (Present(i) && channels_[i]->IsActive() && channels_[i]->IsAgcSearching()) return true;
  }
  return false;
}

bool S2Receiver::HasPendingRange() const {
  for (int i = kChannelCount - 1; i >= 0; --i) {
    if (Present(i) && channels_[i]->IsActive() && channels_[i]->HasPendingRange()) return true;
  }
  return false;
}

// One range per present, active channel, appended in channel order 0 to 13.
void S2Receiver::AddPhaseRanges(PhaseRequest& request) {
  for (int i = 0; i < kChannelCount; ++i) {
    if (Present(i) && channels_[i]->IsActive()) {
      request.ranges.push_back(Adc1256Range::FromChannel(*channels_[i]));
    }
  }
}

// Unlike the other loops, this one also calibrates channels that failed the probe, since it only
// checks that the object exists.
void S2Receiver::CalibrateAll(CalibrationReport* report) {
  for (auto& channel : channels_) {
    if (channel != nullptr) channel->CalibrateRanges(report);
  }
}

// Every channel is deactivated first, so a channel missing from this assignment ends up inactive.
// A base frequency of exactly 60 selects 60 Hz mains filtering; any other value selects 50 Hz.
void S2Receiver::ApplySetup(ChannelAssignment* assignment) {
  for (auto& channel : channels_) {
    if (channel != nullptr) channel->SetActive(false);
  }
  const AcqSettings& settings = assignment->GetAcqSettings();
  mains60Hz_ = settings.BaseFreqHz == 60;
  if (FPGAReg* fpga = GetFPGAReg()) {
    if (mains60Hz_) {
      fpga->SetMains60Hz();
    } else {
      fpga->SetMains50Hz();
    }
  }
  const double sampleRate = settings.GetEffectiveSampleRate();
  // Only receiving pairs on valid, present channels are configured; any other entry is skipped
  // without a message.
  for (const ChannelConnection& entry : assignment->Channels()) {
    if (entry.pair == nullptr || !entry.pair->IsRx()) continue;
    if (entry.channel < 0 || entry.channel >= kChannelCount || !Present(entry.channel)) continue;
    Adc1256& channel = *channels_[entry.channel];
    channel.SetSampleRate(sampleRate);
    channel.SelectRange(static_cast<uint32_t>(entry.pair->rangeId), entry.pair->rangeFlag, false);
    channel.SetActive(true);
  }

  ExtraSetup setup;
  assignment->GetRxSetup(&setup);
  // A rangeId13 of -1 becomes 0xFFFFFFFF in the first SelectRange. A multi-range monitor then
  // switches to the range that holds the high current limit, when one exists. The connection flags
  // reach this monitor only when their reference bit is set.
  if (Present(kCurrentMonitor)) {
    Adc1256& monitor = *channels_[kCurrentMonitor];
    monitor.SetActive(true);
    monitor.SetSampleRate(sampleRate);
    monitor.SelectRange(static_cast<uint32_t>(setup.rangeId13), setup.rangeFlag13, false);
    if (setup.rangeId13 == -1 && monitor.GetRangeCount() > 1) {
      if (const Range* holding = monitor.FindHoldingRange(settings.CurrentLimitHighAmpere)) {
        monitor.SelectRange(holding->rangeId, true, false);
      }
    }
    monitor.SetIoFixedValues((setup.connectionFlags & kConnectionRef) ? setup.connectionFlags : 0);
  }
  // The voltage monitor receives the connection flags unconditionally.
  if (Present(kVoltageMonitor)) {
    Adc1256& monitor = *channels_[kVoltageMonitor];
    monitor.SetActive(true);
    monitor.SetSampleRate(sampleRate);
    monitor.SelectRange(static_cast<uint32_t>(setup.rangeId12), setup.rangeFlag12, false);
    monitor.SetIoFixedValues(setup.connectionFlags);
  }
  // Present channels that are still inactive get the sample rate and their default range, but they
  // stay inactive.
  for (int i = 0; i < kChannelCount; ++i) {
    if (!Present(i) || channels_[i]->IsActive()) continue;
    channels_[i]->SetSampleRate(sampleRate);
    channels_[i]->SelectRange(channels_[i]->GetDefaultRangeId(), false, false);
  }

  // The flag is cleared on every set-up. The first extern text naming the voltmeter or a current
  // decides the mode; "voltmeter" is tested before "current", and "low" picks the 0.1 A message.
  // The flag is set even when there is no link to post through.
  multimeterOn_ = false;
  const ProtocolMeasure* measure = assignment->GetMeasure();
  const ExtraSetup* extra = measure != nullptr ? measure->GetExtraSetup() : nullptr;
  if (extra == nullptr) return;
  for (const wxString& text : extra->externTexts) {
    int message = 0;
    if (text.Contains("voltmeter")) {
      message = kMsgMultimeterVoltage;
    } else if (text.Contains("current")) {
      message = text.Contains("low") ? kMsgMultimeterCurrentLow : kMsgMultimeterCurrentHigh;
    } else {
      continue;
    }
    multimeterOn_ = true;
    if (link_) link_->PostToMultimeter(message, 0);
    return;
  }
}

// Without an FPGA register this neither waits nor prints.
void S2Receiver::WaitReady(int polls, const char* timeoutMessage) {
  FPGAReg* fpga = GetFPGAReg();
  if (fpga != nullptr && !fpga->WaitReady(kStatusConvertersBusy, polls)) {
    std::fputs(timeoutMessage, stderr);
  }
}

// A running acquisition is stopped and sampling switched off before any converter is reset or
// rewritten.
bool S2Receiver::ConfigureAdcs(bool selfCal) {
  if (acquisitionRunning_) {
    if (link_) link_->AcqStop();
    acquisitionRunning_ = false;
  }
  FPGAReg* fpga = GetFPGAReg();
  if (fpga != nullptr) fpga->SetSampling(false);
  WaitReady(kShortWaitPolls, "**** DRDY-timeout RESET!!\n");

  Adc1256* lastReset = nullptr;
  // The loop runs downward, so lastReset ends as the lowest-index present channel, and that
  // channel's calibration time sets the later waits.
  if (selfCal) {
    for (int i = kChannelCount - 1; i >= 0; --i) {
      if (!Present(i)) continue;
      channels_[i]->Reset();
      lastReset = channels_[i].get();
    }
    WaitReady(kShortWaitPolls, "**** DRDY-timeout RESET!!\n");
  }

  for (int i = kChannelCount - 1; i >= 0; --i) {
    if (!Present(i)) continue;
    Adc1256& channel = *channels_[i];
    // After a reset, all registers are reread; otherwise only the calibration registers are
    // reread.
    if (selfCal) {
      channel.ReadAllRegs();
    } else {
      channel.ReadCalibration();
    }
    channel.ConfigFromRange();
    for (int attempt = 0; attempt < kConfigAttempts; ++attempt) {
      if (channel.WriteAdcConfig(true)) break;
      std::printf("*** Retry WriteAdcConfig %d\n", i);
    }
  }

  // The mask tests only IsActive, not Present. For example, active channels 3 and 12 give mask
  // 0x1009, the loop counts 3 set bits, and the frame has 4 words.
  uint16_t mask = 1;  // channel 0 always samples
  for (int i = 1; i < kChannelCount; ++i) {
    if (channels_[i] != nullptr && channels_[i]->IsActive()) mask |= static_cast<uint16_t>(1u << i);
  }
  if (fpga != nullptr) {
    fpga->SetAdcEnable(mask);
    fpga->SetCtrlBit1(true);
  }
  int bits = 0;
  for (uint16_t m = mask; m != 0; m &= static_cast<uint16_t>(m - 1)) ++bits;
  if (link_) {
    link_->SetAcqFrameWords(bits + 1);
    if (channels_[0] != nullptr) link_->SetAcqSampleRate(channels_[0]->SampleRate());
  }

  // The wait scales with the calibration time plus one, truncated: a time of 0.8 gives 1000 polls,
  // and 2.3 gives 3000.
  int polls = kShortWaitPolls;
  if (lastReset != nullptr) {
    polls = (static_cast<int>(lastReset->SelfCalTime()) + 1) * kPollsPerSecond;
  }
  // The first wait lets the reset converters finish. Their calibration is read, and only then is
  // every self-calibration started. The wait after this block also runs without selfCal, using the
  // short poll count.
  if (selfCal) {
    WaitReady(polls, "**** DRDY-timeout SELFCAL (1)!\n");
    for (int i = kChannelCount - 1; i >= 0; --i) {
      if (Present(i)) channels_[i]->ReadCalibration();
    }
    for (int i = kChannelCount - 1; i >= 0; --i) {
      if (Present(i)) channels_[i]->SelfCal();
    }
  }
  WaitReady(polls, "**** DRDY-timeout SELFCAL (2)\n");

  // Reading starts only after every wait. The function returns true even when waits timed out or
  // configurations failed.
  if (fpga != nullptr) fpga->PulseCtrlBit7();
  if (link_) link_->AcqStartReading();
  acquisitionRunning_ = true;
  return true;
}

// measureId is -1 when no assignment is given; phaseId comes from the phase's parameter.
void S2Receiver::OnPhase(ChannelAssignment* assignment, int kind, int step) {
  const int phaseId = GetParam();
  const int measureId = assignment != nullptr ? assignment->GetMeasureId() : -1;
  if (step == 0) {
    switch (kind) {
      // The result of the analyzer wait is ignored; the converters are configured and
      // self-calibrated whether or not the analyzer became ready.
      case kPhaseKindInit:
        if (link_) {
          link_->PostToAnalyzer(kMsgAnalyzeStart, measureId);
          link_->WaitAnalyzerState(kAnalyzerStateReady, timing_.analyzerWait);
        }
        ConfigureAdcs(true);
        return;
      case kPhaseKindDone:
        return;  // the switches open once the acquisition has stopped (step 3)
      // The multimeter is triggered only when the last ApplySetup selected a multimeter mode.
      case kPhaseKindSP:
      case kPhaseKindSPIP:
      case kPhaseKindRES:
        if (multimeterOn_ && link_) link_->PostToMultimeter(kMsgMultimeterMeasure, phaseId);
        return;
      // Every channel object gets the AGC start, including channels that failed the probe.
      case kPhaseKindAgcInit:
        for (auto& channel : channels_) {
          if (channel != nullptr) channel->AgcInit(phaseId);
        }
        return;
      case kPhaseKindAutoRange:
        if (link_) link_->RequestAnalyzerWait(phaseId, kAnalyzerWaitPhaseDone);
        return;
      case kPhaseKindAgcInit2:
        for (auto& channel : channels_) {
          if (channel != nullptr) channel->AgcRestart(phaseId);
        }
        return;
      // New ranges take effect only through the full reconfiguration with self-calibration that
      // follows.
      case kPhaseKindAdSetup:
        for (auto& channel : channels_) {
          if (channel != nullptr) channel->ApplyRange(phaseId);
        }
        ConfigureAdcs(true);
        return;
      default:
        return;
    }
  }
  // Order matters here: the stream is stopped and flushed, then the inputs are opened, then the
  // analyzer is told that the measure has ended.
  if (step == 3 && kind == kPhaseKindDone) {
    if (link_) link_->AcqStopAndFlush();
    acquisitionRunning_ = false;
    // Not at step 0: the sequencer prepares a phase while the one before still samples, and
    // opening S1 to S4 then would change the attenuation under the last phase's samples.
    for (auto& channel : channels_) {
      if (channel != nullptr) channel->ClearIo();
    }
    if (link_) link_->PostToAnalyzer(kMsgAnalyzeEnd, measureId);
  }
}
