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
  return assignment.MarkMeasured(status);
}
wxString SequencerHardware::TxDiagnostics() { return wxString(); }
bool SequencerHardware::ConnectMultimeter() { return false; }
void SequencerHardware::DisconnectMultimeter() {}
bool SequencerHardware::PrepareExternalUnits() { return true; }
void SequencerHardware::ReleaseExternalUnits() {}
bool SequencerHardware::SelectNextMeasure(ChannelAssignment&) { return false; }

void Sequencer::Run() {
  SequencerHardware& hw = *hardware_;
  const bool multimeter = hw.ConnectMultimeter();
  try {
    if (!hw.PrepareExternalUnits()) std::printf("SSP bus not ready\n");
    RequestTransmitterReset();
    while (hw.SelectNextMeasure(*assignment_) && running_) MeasureOne();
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
    // ---- A group ----
    if (!running_ || !hw.HasMeasurableRx(assignment)) return;
    // Pairs that no channel can take would stay pending for ever: the measure is left with
    // its data points unmeasured rather than switched again and again.
    if (!hw.GroupOnChannels(assignment)) {
      std::printf("Measure: no receiver pair could be switched to a channel\n");
      return;
    }
    int tries = 0;
    bool skip = false;
    bool accept = false;
    int status = 0;
    int marked = 0;

    for (;;) {
      // ---- An attempt ----
      hw.WaitAnalyzerIdle();
      ++tries;
      assignment.SetMeasureId(-1);
      const bool hasTx = hw.MeasureHasTxPair(assignment);
      bool txOn = hasTx;
      // Where the attempt stands when an error is thrown: the plan, its end phases, after.
      enum { kInPlan, kInTxOff, kInDone } stage = kInPlan;
      bool complete = false;
      try {
        assignment.SetMeasureId(hw.AddMeasure(assignment));
        ResetMeasure();
        hw.ApplySwitching(assignment);
        hw.ApplyRxSetup(assignment);
        RunPhase(kPhaseKindInit, false, false);
        hw.CheckExternalReady();

        const AcqSettings settings = assignment.GetAcqSettings();
        const bool hasIp = settings.HasIp();
        bool restart = hasIp;

        // The ranging loop after an AGCInit: "Auto range" while the receiver ranges, an
        // ADSetup after each range change; true when a range changed.
        auto settle = [&](bool withPolarity, bool resetOnChange) {
          bool changed = false;
          while (hw.IsAutoRanging()) {
            RunPhase(kPhaseKindAutoRange, withPolarity, false);
            if (hw.RangeChangePending()) {
              RunPhase(kPhaseKindAdSetup, withPolarity, false);
              changed = true;
              if (resetOnChange) ResetStack(7);
            }
          }
          return changed;
        };
        // The current is switched off and on again around a receiver set-up.
        auto restartCurrent = [&]() {
          RunPhase(kPhaseKindIPOff, true, false);
          txOn = false;
          RunPhase(kPhaseKindSPIP, false, false);
          RunPhase(kPhaseKindTxOn, true, false);
          txOn = true;
        };

        // ---- SP part ----
        if (settings.HasSp() || !hasTx) {
          ResetStack(5);
          RunPhase(kPhaseKindAgcInit, false, false);
          if (hw.RangeChangePending()) RunPhase(kPhaseKindAdSetup, false, false);
          settle(false, false);
          if (hw.MultimeterOn()) {
            RunPhase(kPhaseKindSP, false, false);
            ResetStack(5);  // this first reading does not count
          }
          while (!StackComplete()) {
            RunPhase(kPhaseKindSP, false, true);
            NextStack();
          }
        }

        // ---- Current part ----
        if (settings.HasCurrent() && hasTx) {
          ResetStack(7);
          if (restart && hw.RangeChangePending()) RunPhase(kPhaseKindAdSetup, false, false);
          hw.CheckCurrentRange(assignment);
          txOn = hasTx;
          int setups = 0;
          while (hw.TxNeedsSetup()) {
            RunPhase(kPhaseKindTxSetup, true, false);
            ++setups;
            txOn = true;
          }
          if (setups > 1) restart = true;
          if (!settings.DoInitialAGC) {
            restart = false;
          } else {
            ResetStack(7);
            RunPhase(kPhaseKindAgcInit, true, false);
            if (settle(true, true)) restart = hasIp;
            RunPhase(kPhaseKindAcqDelay, true, false);
            if (settings.Measure_SNR) RunPhase(kPhaseKindCheckSNR, true, false);
            RunPhase(kPhaseKindPolaritySwitch, false, false);
            RunPhase(kPhaseKindAgcInit2, true, false);
            if (settle(true, true)) restart = hasIp;
            if (settings.Measure_SNR) RunPhase(kPhaseKindCheckSNR, true, false);
            if (restart) restartCurrent();
            RunPhase(kPhaseKindPolaritySwitch, false, false);
            restart = true;
          }

          // ---- Stacking loop ----
          bool polarity = false;
          for (bool first = true;; first = false) {
            if (StackComplete()) break;
            bool ranging = false;
            if (!first) {
              RunPhase(kPhaseKindPolaritySwitch, false, false);
              polarity = !polarity;
              if (hasIp) {
                RunPhase(kPhaseKindTxOn, true, false);
                txOn = true;
              }
              if (!restart) {
                RunPhase(kPhaseKindAgcInit2, true, false);
                restart = true;
                ranging = true;
              }
            } else if (!restart) {
              ResetStack(7);
              RunPhase(kPhaseKindAgcInit, true, false);
              ranging = true;
            }
            if (ranging && settle(true, true) && hasIp) restartCurrent();
            RunPhase(kPhaseKindAcqDelay, true, false);
            if (hasIp) {
              RunPhase(kPhaseKindRES, true, false);
              RunPhase(kPhaseKindIP, true, false);
              CountCycle(polarity);
              txOn = false;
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

        // ---- End of the plan ----
        stage = kInTxOff;
        if (txOn) RunPhase(kPhaseKindTxOff, false, false);
        stage = kInDone;
        RunPhase(kPhaseKindDone, false, false);
        WaitForAnalyzer(-1, kAnalyzerStateFinished);
        complete = StackComplete();
      } catch (...) {
        // The current goes off and the analyzer is told the measure ended before any
        // handler runs; an error in the last phases runs only what is left of them.
        if (stage == kInPlan && txOn) RunPhase(kPhaseKindTxOff, false, false);
        if (stage != kInDone) RunPhase(kPhaseKindDone, false, false);
        try {
          throw;
        } catch (AcqError& error) {
          LogCopy(error);
          if (!error.GetRestart()) throw;
          if (skip || tries > 1)
            throw MaximumNumberOfRetries(kEventSourceError, 0, 0, "Too many AcqError");
          accept = true;
          status = kStatusAccepted;
        } catch (SwitchError& error) {
          LogCopy(error);
          if (skip || tries > 1)
            throw MaximumNumberOfRetries(kEventSourceError, 0, 0, "Too many Switch errors");
          accept = true;
          status = kStatusAccepted;
        } catch (NotStableTransmission& error) {
          LogCopy(error);
          accept = true;
          status = kStatusAccepted;
          RequestTransmitterReset();
          if (skip || tries > 1)
            throw MaximumNumberOfRetries(kEventSourceError, 0, 0,
                                         "Too many not stable transmission");
        } catch (SoftwareException& error) {
          LogCopy(error);
          if (skip || tries > 1)
            throw MaximumNumberOfRetries(kEventSourceError, 0, 0, "Too many software exception");
          accept = true;
          status = kStatusAccepted;
        } catch (NoContact& error) {
          LogCopy(error);
          HandleSkippable(error, skipNoContact_, true, skip, tries, status);
        } catch (TxChannelException& error) {
          LogCopy(error);
          HandleSkippable(error, skipTxChannel_, true, skip, tries, status);
        } catch (NegativeResistivity& error) {
          LogCopy(error);
          HandleSkippable(error, skipNegativeResistivity_, false, skip, tries, status);
        } catch (LowMonitoredCurrent& error) {
          LogCopy(error);
          HandleSkippable(error, skipLowCurrent_, false, skip, tries, status);
        }
      }

      // ---- Outcome of the attempt ----
      if (complete) {
        marked = hw.MarkMeasured(assignment, 1);
        break;
      }
      if (skip || (tries > 1 && accept)) {
        marked = hw.MarkMeasured(assignment, status + 1);
        break;
      }
      if (tries <= 1) continue;
      marked = 0;  // the group's data points stay unmeasured
      break;
    }

    ReportProgressDelta(marked);
    hw.SetupSwitching(assignment);
  }
}

// A contact, transmitter, resistivity or current error: skipped without asking when its
// kind is skipped for the run or nobody attends the instrument, else put to the operator.
void Sequencer::HandleSkippable(const Exception& error, bool& skipKind, bool txError, bool& skip,
                                int& tries, int& status) {
  RequestTransmitterReset();
  if (skipKind || IsUnattendedMode()) {
    skip = true;
    tries = 2;
    status = kStatusSkipped;
    if (txError) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return;
  }
  wxString text = error.GetText();
  if (txError) text += " " + hardware_->TxDiagnostics();
  const int answer = AskOperator(text);
  LogUserAction(answer);
  switch (answer) {
    case MEASURE_ERROR_STOP:
      throw;
    case MEASURE_ERROR_ACCEPT_ALL_SIMILAR:
      skipKind = true;
      // fall through
    case MEASURE_ERROR_ACCEPT:
      skip = true;
      tries = 2;
      status = kStatusSkipped;
      break;
    case MEASURE_ERROR_RETRY:
      tries = 0;
      break;
    default:
      break;
  }
}
