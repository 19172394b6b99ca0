// One measure: the electrodes are switched group by group, each group runs a fixed plan of
// phases (an SP part, then the current part with transmitter set-up, ranging and stacking
// in alternating polarity) and its data points are marked. A failed group is tried once
// more, put to the operator or ends the run, by the kind of error.
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/exception.h"
#include "core/locks.h"
#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"
#include "engine/sequencer.h"
#include "engine/unattended_mode.h"
#include "frontend/phase_kinds.h"
#include "layout/acquisition_settings.h"
#include "layout/channel_assignment.h"

namespace {

constexpr int kEventSourceError = 5;
// Marks: a completed group 1; status is added to it for a skipped (16) or accepted (2) one.
constexpr int kStatusSkipped = 16;
constexpr int kStatusAccepted = 2;

// A handler logs its own copy: an error it passes on is logged again by the run that it ends.
void LogCopy(const Exception& error) {
  Exception copy(error);
  copy.Log();
}

}  // namespace

// ---- Defaults of the measure steps: nothing to drive ----

void SequencerHardware::SetupSwitching(ChannelAssignment&) {}
void SequencerHardware::ApplySwitching(ChannelAssignment&) {}
void SequencerHardware::ApplyRxSetup(ChannelAssignment&) {}
void SequencerHardware::CheckExternalReady() {}
bool SequencerHardware::IsAutoRanging() { return false; }
bool SequencerHardware::RangeChangePending() { return false; }
bool SequencerHardware::MultimeterOn() { return false; }
void SequencerHardware::CheckCurrentRange(ChannelAssignment&) {}
bool SequencerHardware::TxNeedsSetup() { return false; }
void SequencerHardware::WaitAnalyzerIdle() {}
bool SequencerHardware::HasMeasurableRx(ChannelAssignment& assignment) {
  return assignment.HasMeasurableRx();
}
bool SequencerHardware::GroupOnChannels(ChannelAssignment&) { return true; }
bool SequencerHardware::MeasureHasTxPair(ChannelAssignment& assignment) {
  return assignment.MeasureHasTxPair();
}
int SequencerHardware::AddMeasure(ChannelAssignment&) { return -1; }
int SequencerHardware::MarkMeasured(ChannelAssignment& assignment, int status) {
  wxString failure;
  const int marked = assignment.MarkMeasured(status, failure);
  if (marked < 0) throw StoreError(EXC_SOURCE_INSTRUMENT, 0, 0, StoreFailureText(failure));
  return marked;
}
wxString SequencerHardware::TxDiagnostics() { return wxString(); }
bool SequencerHardware::ConnectMultimeter() { return false; }
void SequencerHardware::DisconnectMultimeter() {}
ExternalUnits SequencerHardware::PrepareExternalUnits() { return ExternalUnits::kNotUsed; }
void SequencerHardware::ReleaseExternalUnits() {}
bool SequencerHardware::SelectNextMeasure(ChannelAssignment&) { return false; }

void Sequencer::Run() {
  SequencerHardware& hw = *hardware_;
  const bool multimeter = hw.ConnectMultimeter();
  try {
    switch (hw.PrepareExternalUnits()) {
      case ExternalUnits::kNotReady:
        std::printf("SSP bus not ready\n");
        break;
      case ExternalUnits::kNotUsed:
        // Nothing is missing: the spread has no electrode on external units.
        std::printf("SSP bus: no external units in use\n");
        break;
      case ExternalUnits::kReady:
        break;
    }
    RequestTransmitterReset();
    while (hw.SelectNextMeasure(*assignment_) && running_) MeasureOne();
  } catch (const RunStopped&) {
    // A stop cut a measure short; the run ends as after a whole group.
  } catch (...) {
    hw.ReleaseExternalUnits();
    if (multimeter) hw.DisconnectMultimeter();
    throw;
  }
  hw.ReleaseExternalUnits();
  if (multimeter) hw.DisconnectMultimeter();
}

void Sequencer::ResetSkips() {
  skipNoContact_ = false;
  skipTxChannel_ = false;
  skipNegativeResistivity_ = false;
  skipLowCurrent_ = false;
}

void Sequencer::MeasureOne() {
  SequencerHardware& hw = *hardware_;
  ChannelAssignment& assignment = *assignment_;
  const int mode = assignment.GetAcqSettings().MeasureMode;
  if (mode < 1 || mode > 5)
    throw BadParameter(kEventSourceError, mode, 0,
                       wxString::Format("MeasureMode %d is not one of 1 to 5", mode));
  hw.SetupSwitching(assignment);

  for (;;) {
    if (!running_ || !hw.HasMeasurableRx(assignment)) return;
    // Pairs that no channel can take would stay pending for ever: the measure is left with
    // its data points unmeasured rather than switched again and again.
    if (!hw.GroupOnChannels(assignment)) {
      std::printf("Measure: no receiver pair could be switched to a channel\n");
      return;
    }
    ReportProgressDelta(MeasureGroup());
    hw.SetupSwitching(assignment);
  }
}

int Sequencer::MeasureGroup() {
  SequencerHardware& hw = *hardware_;
  ChannelAssignment& assignment = *assignment_;
  GroupTries group;
  for (;;) {
    hw.WaitAnalyzerIdle();
    ++group.tries;
    if (RunAttempt(group)) return hw.MarkMeasured(assignment, 1);
    if (group.skip || (group.tries > 1 && group.accept))
      return hw.MarkMeasured(assignment, group.status + 1);
    if (group.tries > 1) return 0;  // the group's data points stay unmeasured
  }
}

bool Sequencer::RunAttempt(GroupTries& group) {
  SequencerHardware& hw = *hardware_;
  ChannelAssignment& assignment = *assignment_;
  assignment.SetMeasureId(-1);
  const bool hasTx = hw.MeasureHasTxPair(assignment);
  Attempt attempt;
  attempt.txOn = hasTx;
  try {
    assignment.SetMeasureId(hw.AddMeasure(assignment));
    ResetMeasure();
    stopCutsPhases_ = true;
    hw.ApplySwitching(assignment);
    hw.ApplyRxSetup(assignment);
    RunPhase(kPhaseKindInit, false, false);
    hw.CheckExternalReady();

    const AcqSettings settings = assignment.GetAcqSettings();
    if (settings.HasSp() || !hasTx) MeasureSp();
    if (settings.HasCurrent() && hasTx) {
      const bool restart = SetUpCurrent(settings, attempt);
      StackCurrent(settings, restart, attempt);
    }

    // ---- End of the plan ----
    CheckStopped();
    stopCutsPhases_ = false;
    attempt.stage = Attempt::kInTxOff;
    if (attempt.txOn) RunPhase(kPhaseKindTxOff, false, false);
    attempt.stage = Attempt::kInDone;
    const bool complete = StackComplete();
    SetMeasureComplete(complete);
    RunPhase(kPhaseKindDone, false, false);
    WaitForAnalyzer(-1, kAnalyzerStateFinished);
    return complete;
  } catch (...) {
    stopCutsPhases_ = false;
    // The current goes off and the analyzer is told the measure ended before any handler
    // runs; an error in the last phases runs only what is left of them.
    if (attempt.stage == Attempt::kInPlan && attempt.txOn) RunPhase(kPhaseKindTxOff, false, false);
    if (attempt.stage != Attempt::kInDone) RunPhase(kPhaseKindDone, false, false);
    HandleAttemptError(group);
    return false;
  }
}

void Sequencer::MeasureSp() {
  SequencerHardware& hw = *hardware_;
  ResetStack(kStackKindSp);
  RunPhase(kPhaseKindAgcInit, false, false);
  if (hw.RangeChangePending()) RunPhase(kPhaseKindAdSetup, false, false);
  SettleRanges(false, false);
  if (hw.MultimeterOn()) {
    RunPhase(kPhaseKindSP, false, false);
    ResetStack(kStackKindSp);  // this first reading does not count
  }
  while (!StackComplete()) {
    CheckStopped();
    RunPhase(kPhaseKindSP, false, true);
    NextStack();
  }
}

bool Sequencer::SetUpCurrent(const AcqSettings& settings, Attempt& attempt) {
  SequencerHardware& hw = *hardware_;
  const bool hasIp = settings.HasIp();
  bool restart = hasIp;
  ResetStack(kStackKindRes);
  if (restart && hw.RangeChangePending()) RunPhase(kPhaseKindAdSetup, false, false);
  hw.CheckCurrentRange(*assignment_);
  attempt.txOn = true;  // the current part runs only with a transmitter pair
  int setups = 0;
  while (hw.TxNeedsSetup()) {
    RunPhase(kPhaseKindTxSetup, true, false);
    ++setups;
    attempt.txOn = true;
  }
  if (setups > 1) restart = true;
  if (!settings.DoInitialAGC) return false;

  ResetStack(kStackKindRes);
  RunPhase(kPhaseKindAgcInit, true, false);
  if (SettleRanges(true, true)) restart = hasIp;
  RunPhase(kPhaseKindAcqDelay, true, false);
  if (settings.Measure_SNR) RunPhase(kPhaseKindCheckSNR, true, false);
  RunPhase(kPhaseKindPolaritySwitch, false, false);
  RunPhase(kPhaseKindAgcInit2, true, false);
  if (SettleRanges(true, true)) restart = hasIp;
  if (settings.Measure_SNR) RunPhase(kPhaseKindCheckSNR, true, false);
  if (restart) RestartCurrent(attempt);
  RunPhase(kPhaseKindPolaritySwitch, false, false);
  return true;
}

void Sequencer::StackCurrent(const AcqSettings& settings, bool restart, Attempt& attempt) {
  const bool hasIp = settings.HasIp();
  bool polarity = false;
  for (bool first = true;; first = false) {
    if (StackComplete()) break;
    CheckStopped();
    bool ranging = false;
    if (!first) {
      RunPhase(kPhaseKindPolaritySwitch, false, false);
      polarity = !polarity;
      if (hasIp) {
        RunPhase(kPhaseKindTxOn, true, false);
        attempt.txOn = true;
      }
      if (!restart) {
        RunPhase(kPhaseKindAgcInit2, true, false);
        restart = true;
        ranging = true;
      }
    } else if (!restart) {
      ResetStack(kStackKindRes);
      RunPhase(kPhaseKindAgcInit, true, false);
      ranging = true;
    }
    if (ranging && SettleRanges(true, true) && hasIp) RestartCurrent(attempt);
    RunPhase(kPhaseKindAcqDelay, true, false);
    if (hasIp) {
      RunPhase(kPhaseKindRES, true, false);
      RunPhase(kPhaseKindIP, true, false);
      CountCycle(polarity);
      attempt.txOn = false;
      if (IsPairComplete()) {
        RunPhase(kPhaseKindSPIP, false, true);
        NextStack();
      }
    } else {
      RunPhase(kPhaseKindRES, true, NextPairFlag(polarity));
      CountCycle(polarity);
      if (IsPairComplete()) NextStack();
      // Counted in the series: after a range change the series starts again.
      if (CycleCount() > 1 && !StackComplete()) {
        RunPhase(kPhaseKindRES, true, NextPairFlag(polarity));
        CountCycle(polarity);
      }
    }
  }
}

bool Sequencer::SettleRanges(bool withPolarity, bool resetOnChange) {
  SequencerHardware& hw = *hardware_;
  bool changed = false;
  while (hw.IsAutoRanging()) {
    RunPhase(kPhaseKindAutoRange, withPolarity, false);
    if (hw.RangeChangePending()) {
      RunPhase(kPhaseKindAdSetup, withPolarity, false);
      changed = true;
      if (resetOnChange) ResetStack(kStackKindRes);
    }
  }
  return changed;
}

void Sequencer::RestartCurrent(Attempt& attempt) {
  RunPhase(kPhaseKindIPOff, true, false);
  attempt.txOn = false;
  RunPhase(kPhaseKindSPIP, false, false);
  RunPhase(kPhaseKindTxOn, true, false);
  attempt.txOn = true;
}

void Sequencer::HandleAttemptError(GroupTries& group) {
  // Errors the group survives once: a second failed attempt (or one after a skip) ends the run.
  const auto retryOnce = [&group](const char* tooMany) {
    if (group.skip || group.tries > 1)
      throw MaximumNumberOfRetries(kEventSourceError, 0, 0, tooMany);
    group.accept = true;
    group.status = kStatusAccepted;
  };
  SkippableOutcome outcome = SkippableOutcome::kNone;
  try {
    throw;
  } catch (AcqError& error) {
    LogCopy(error);
    if (!error.GetRestart()) throw;
    retryOnce("Too many AcqError");
  } catch (SwitchError& error) {
    LogCopy(error);
    retryOnce("Too many Switch errors");
  } catch (NotStableTransmission& error) {
    LogCopy(error);
    group.accept = true;
    group.status = kStatusAccepted;
    RequestTransmitterReset();
    if (group.skip || group.tries > 1)
      throw MaximumNumberOfRetries(kEventSourceError, 0, 0, "Too many not stable transmission");
  } catch (SoftwareException& error) {
    LogCopy(error);
    retryOnce("Too many software exception");
  } catch (NoContact& error) {
    LogCopy(error);
    outcome = HandleSkippable(error, skipNoContact_, true);
  } catch (TxChannelException& error) {
    LogCopy(error);
    outcome = HandleSkippable(error, skipTxChannel_, true);
  } catch (NegativeResistivity& error) {
    LogCopy(error);
    outcome = HandleSkippable(error, skipNegativeResistivity_, false);
  } catch (LowMonitoredCurrent& error) {
    LogCopy(error);
    outcome = HandleSkippable(error, skipLowCurrent_, false);
  }
  switch (outcome) {
    case SkippableOutcome::kSkipGroup:
      group.skip = true;
      group.tries = 2;
      group.status = kStatusSkipped;
      break;
    case SkippableOutcome::kTryAgain:
      group.tries = 0;
      break;
    case SkippableOutcome::kNone:
      break;
  }
}

// A contact, transmitter, resistivity or current error: skipped without asking when its
// kind is skipped for the run or nobody attends the instrument, else put to the operator.
Sequencer::SkippableOutcome Sequencer::HandleSkippable(const Exception& error, bool& skipKind,
                                                       bool txError) {
  RequestTransmitterReset();
  if (skipKind || IsUnattendedMode()) {
    if (txError) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return SkippableOutcome::kSkipGroup;
  }
  wxString text = error.GetText();
  if (txError) text += " " + hardware_->TxDiagnostics();
  const int answer = AskOperator(text);
  switch (answer) {
    case MEASURE_ERROR_STOP:
      throw;
    case MEASURE_ERROR_ACCEPT_ALL_SIMILAR:
      skipKind = true;
      return SkippableOutcome::kSkipGroup;
    case MEASURE_ERROR_ACCEPT:
      return SkippableOutcome::kSkipGroup;
    case MEASURE_ERROR_RETRY:
      return SkippableOutcome::kTryAgain;
    default:
      return SkippableOutcome::kNone;
  }
}
