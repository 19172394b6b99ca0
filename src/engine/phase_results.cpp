// Result side of the analysis: finished phases go into their stacks (with the drift
// correction and the per-channel stack limits), and the stacks of a measure become its value
// rows. Rows of a channel follow the stack order: SP (and temperature), Res dV, resistance,
// apparent resistivity, then IP dV and IP per window; the current row is on channel 14. Every
// stack is converted with the range its samples were taken with, not the one in force at the
// end of the measure.
#include <cmath>
#include <limits>

#include "engine/phase_analyzer.h"
#include "frontend/phase_kinds.h"
#include "frontend/range.h"
#include "layout/data_types.h"
#include "store/result.h"

namespace {

// Temperature sensor: degrees Celsius from its voltage.
constexpr double kTemperaturePerVolt = 53.81204495;
constexpr double kTemperatureAtZeroVolt = 31.7;
// A monitored current below this share of the minimum current setting is too low.
constexpr double kLowCurrentShare = 0.95;
// DataSDevType of measured values and of values derived from them.
constexpr int kMeasuredDeviation = 0;
constexpr int kDerivedDeviation = 2;
// Status bits of a row.
constexpr int kStatusOverRange = 1;
constexpr int kStatusInverted = 2;
// Arguments of ChannelRowsDone and SetChannelLimitReached.
constexpr int kRowsDoneFirst = 1;
constexpr int kRowsDoneSecond = 2;
constexpr int kErrorLimitReached = 8;

bool CountsAsZero(double x) { return std::fabs(x) < kZeroMagnitude; }

// Deviation of a quotient a / b from those of a and b; not a number when a counts as zero.
double QuotientDeviation(double quotient, double a, double sdA, double b, double sdB) {
  if (CountsAsZero(a)) return std::numeric_limits<double>::quiet_NaN();
  return std::fabs(quotient) * std::sqrt((sdA / a) * (sdA / a) + (sdB / b) * (sdB / b));
}

bool KeepsPeaks(int kind) {
  switch (kind) {
    case kPhaseKindSP:
    case kPhaseKindSPIP:
    case kPhaseKindRES:
    case kPhaseKindIP:
    case kPhaseKindIPOff:
    case kPhaseKindCheckSNR:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool PhaseAnalyzer::AllChannelsDone(int kind) {
  if (kind_ == kPhaseKindDone) return true;
  const auto& done = kind == kPhaseKindSP ? spDone_ : resDone_;
  for (int ch = 0; ch < kMeasuringChannels; ++ch) {
    if (GetChannelDatapoint(ch) > 0 && done[ch] == 0) return false;
  }
  return true;
}

bool PhaseAnalyzer::MarkChannelDone(int ch, int kind, int stackCount, double relStdDev) {
  if ((kind != kPhaseKindSP && kind != kPhaseKindRES) || ch < 0 || ch >= kDoneMarks) return false;
  auto& done = kind == kPhaseKindSP ? spDone_ : resDone_;
  if (stackCount < settings_.StackLimitsLow) return false;
  if (stackCount >= settings_.StackLimitsHigh) {
    done[ch] = stackCount;
    return true;
  }
  // A deviation that is not a number never passes.
  if (settings_.ErrorLimit >= relStdDev) {
    done[ch] = stackCount;
    SetChannelLimitReached(ch, kErrorLimitReached, kind);
    return true;
  }
  return false;
}

const Range* PhaseAnalyzer::RecordRange(const Signal& record, int ch) {
  if (record.ranges != nullptr && ch >= 0 && ch < kSignalChannels) {
    if (const Range* range = (*record.ranges)[static_cast<size_t>(ch)].get()) return range;
  }
  return GetChannelRange(ch);
}

const Range* PhaseAnalyzer::StackRange(const SignalList& stack, int ch) {
  return stack.records.empty() ? GetChannelRange(ch) : RecordRange(*stack.records.back(), ch);
}

void PhaseAnalyzer::MarkStack(int kind, const SignalList& stack, int mode) {
  for (int ch = 0; ch < kMeasuringChannels; ++ch) {
    if (GetChannelDatapoint(ch) <= 0) continue;
    const SignalStats stats = SignalStats::FromList(stack, ch, mode);
    const double rel = stats.RelStdDev();
    MarkChannelDone(ch, kind, stats.stackCount, rel);
    // At RES phases (no IP) the sequencer hears of the error limit once more.
    if (mode == kStackQuads && rel < settings_.ErrorLimit) {
      SetChannelLimitReached(ch, kErrorLimitReached, kind);
    }
  }
}

void PhaseAnalyzer::EndPhase() {
  collecting_ = false;
  if (current_ == nullptr) {
    ReportState(phaseId_, kAPhaseReady, 0);
    phaseReady_ = true;
    return;
  }
  switch (kind_) {
    case kPhaseKindSP:
      if (AllChannelsDone(kPhaseKindSP)) break;
      spStack_.records.push_back(current_);
      MarkStack(kPhaseKindSP, spStack_, kStackSingle);
      break;
    case kPhaseKindSPIP:
      if (AllChannelsDone(kPhaseKindRES)) break;
      driftStore_.push_back(*current_);
      ipAllStack_.records.push_back(current_);
      resStack_.CorrectDrift(driftStore_);
      for (SignalList& window : ipWindowStacks_) window.CorrectDrift(driftStore_);
      if (request_.evaluate) MarkStack(kPhaseKindRES, resStack_, kStackPairs);
      break;
    case kPhaseKindRES:
      if (AllChannelsDone(kPhaseKindRES)) break;
      resStack_.records.push_back(current_);
      ipAllStack_.records.push_back(current_);
      if (request_.evaluate && !settings_.HasIp()) {
        MarkStack(kPhaseKindRES, resStack_, kStackQuads);
      }
      break;
    case kPhaseKindIP: {
      if (AllChannelsDone(kPhaseKindRES)) break;
      const size_t window = static_cast<size_t>(current_->windowIndex);
      if (window < ipWindowStacks_.size()) ipWindowStacks_[window].records.push_back(current_);
      ipAllStack_.records.push_back(current_);
      break;
    }
    default:
      break;
  }
  // The receiver chooses its ranges from the peaks.
  for (int ch = 0; ch < kSignalChannels; ++ch) {
    const SignalChannel& channel = current_->channels[ch];
    if (kind_ == kPhaseKindAutoRange || (KeepsPeaks(kind_) && channel.overRange)) {
      OnChannelPeak(ch, phaseId_, kind_, channel.min, channel.max, channel.overRange);
    }
  }
  current_ = nullptr;
  ReportState(phaseId_, kAPhaseReady, 0);
  phaseReady_ = true;
}

void PhaseAnalyzer::ComputeResults() {
  ReportState(phaseId_, kAPhaseDone, 0);
  std::vector<const Signal*> signalRecords;
  if (WantsSignalRows()) {
    for (const auto& record : records_) {
      if (record->type == kSignalTypeAnalysis &&
          (record->kind == kPhaseKindSP || record->kind == kPhaseKindSPIP ||
           record->kind == kPhaseKindRES || record->kind == kPhaseKindIP)) {
        signalRecords.push_back(record.get());
      }
    }
  }
  std::vector<const SignalList*> stacks{&spStack_, &resStack_};
  for (const SignalList& window : ipWindowStacks_) stacks.push_back(&window);
  stacks.push_back(&ipAllStack_);
  WakeSequencer();

  // Pairs when the measure has IP windows (a SPIP phase between the pulses), else quads.
  const int stackMode = ipWindowStacks_.empty() ? kStackQuads : kStackPairs;
  const auto modeOf = [stackMode](const SignalList& stack) {
    return stack.listKind == kListKindRes || stack.listKind == kListKindIpWindow ? stackMode
                                                                                 : kStackSingle;
  };

  MeasureResults results(measureId_);
  TakeExternalValues(results);
  WritePhaseFile();
  const int firstDatapoint = GetChannelDatapoint(-1);
  const auto datapointOf = [this, firstDatapoint](int ch) {
    return ch >= kTxVoltageChannel ? firstDatapoint : GetChannelDatapoint(ch);
  };
  const auto row = [this](int dpid, int channel, int seqNum, int datatype, double value,
                          double sdev, double adValue, int adRange, int status, int n, int mcycles,
                          int sdevType) {
    ValueRow r;
    r.TaskID = taskId_;
    r.MeasureID = measureId_;
    r.DPID = dpid;
    r.Channel = channel;
    r.SeqNum = seqNum;
    r.DatatypeID = datatype;
    r.DataValue = value;
    r.DataSDev = sdev;
    r.ADValue = adValue;
    r.ADRange = adRange;
    r.Status = status;
    r.N = n;
    r.MCycles = mcycles;
    r.DataSDevType = sdevType;
    return r;
  };
  const auto rangeIdOf = [](const Range* range) {
    return range != nullptr ? static_cast<int>(range->rangeId) : 0;
  };

  // Signal rows: one per record and channel, the phase id as sequence number.
  if (!signalRecords.empty()) {
    for (int c = 0; c < kSignalChannels; ++c) {
      const int dpid = datapointOf(c);
      if (dpid <= 0) continue;
      bool entryMade = false;
      for (const Signal* record : signalRecords) {
        const SignalChannel& channel = record->channels[c];
        if (channel.count == 0) continue;
        if (!entryMade) {
          results.EnsureChannel(c + 1, dpid);
          AddChannelInfo(results, c);
          entryMade = true;
        }
        const SignalStats stats = SignalStats::FromSignal(*record, c);
        const Range* range = RecordRange(*record, c);
        const bool inverted = IsChannelInverted(c);
        double value = 0;
        double sdev = 0;
        if (range != nullptr) {
          value = range->ScaleValue(stats.Mean(), false);
          sdev = range->ScaleValue(stats.StdDev(), true);
          if (inverted) value = -value;
        }
        const int status =
            (channel.overRange ? kStatusOverRange : 0) | (inverted ? kStatusInverted : 0);
        results.AddValue(c + 1, row(dpid, c + 1, record->phaseId, kDatatypeSignal, value, sdev,
                                    record->ChannelMean(c), rangeIdOf(range), status, channel.count,
                                    1, kMeasuredDeviation));
      }
    }
  }

  AddTransmitterValues(results, firstDatapoint);

  // The monitored current, from the RES stack.
  double current = 0;
  double currentSdev = 0;
  bool lowCurrent = false;
  bool negative = false;
  if (firstDatapoint >= 1) {
    const int c = kTxCurrentChannel;
    bool entryMade = false;
    for (const SignalList* stack : stacks) {
      if (stack->SumCounts(c) == 0) continue;
      if (!entryMade) {
        results.EnsureChannel(c + 1, firstDatapoint);
        AddChannelInfo(results, c);
        entryMade = true;
      }
      if (stack->listKind != kListKindRes) continue;
      const Range* range = StackRange(*stack, c);
      const SignalStats stats = SignalStats::FromList(*stack, c, stackMode);
      current = range != nullptr ? range->ScaleValue(stats.Mean(), stack->SkipsOffset()) : 0;
      currentSdev = range != nullptr ? range->ScaleValue(stats.StdDev(), true) : 0;
      results.AddValue(
          c + 1, row(firstDatapoint, c + 1, 0, kDatatypeCurrent, current, currentSdev, stats.Mean(),
                     rangeIdOf(range), stack->AnyOverRange(c) ? kStatusOverRange : 0,
                     stack->SumCounts(c), stats.stackCount, kMeasuredDeviation));
      const double limit = settings_.CurrentLimitLowAmpere;
      if (current < kLowCurrentShare * limit) {
        ReportLowCurrent(c, lowCurrent, current, limit);
        lowCurrent = true;
      }
    }
    ChannelRowsDone(c, kRowsDoneFirst, kRowsDoneSecond, measureId_);
  }

  // The measuring channels and the voltage monitor.
  for (int c = 0; c <= kTxVoltageChannel; ++c) {
    const int dpid = datapointOf(c);
    if (dpid <= 0) continue;
    results.EnsureChannel(c + 1, dpid);
    AddChannelInfo(results, c);
    double dV = 0;
    double dVSdev = 0;
    for (const SignalList* stack : stacks) {
      const int n = stack->SumCounts(c);
      if (n == 0) continue;
      const bool inverted = IsChannelInverted(c);
      const int status =
          (stack->AnyOverRange(c) ? kStatusOverRange : 0) | (inverted ? kStatusInverted : 0);
      const Range* range = StackRange(*stack, c);
      const SignalStats stats = SignalStats::FromList(*stack, c, modeOf(*stack));
      // A stack that formed no stacked value (a pair or quadruple left incomplete, e.g. an IP
      // window whose phase was cut short by the next mark id) has no value: a 0 row would be
      // stored as a measurement. It gets no rows, as a stack without samples.
      if (stats.stackCount == 0) continue;
      double v = 0;
      double sd = 0;
      if (range != nullptr) {
        v = range->ScaleValue(stats.Mean(), stack->SkipsOffset());
        sd = range->ScaleValue(stats.StdDev(), true);
        if (inverted) v = -v;
      }
      const int adRange = rangeIdOf(range);
      const int mcycles = stats.stackCount;
      switch (stack->listKind) {
        case kListKindSp:
          results.AddValue(c + 1, row(dpid, c + 1, stack->index, kDatatypeSp, v, sd, stats.Mean(),
                                      adRange, status, n, mcycles, kMeasuredDeviation));
          if (c != kTxVoltageChannel && GetChannelCode(c) == kChannelCodeTemperature) {
            results.AddValue(c + 1, row(dpid, c + 1, stack->index, kDatatypeTemperature,
                                        kTemperaturePerVolt * v + kTemperatureAtZeroVolt,
                                        kTemperaturePerVolt * sd, stack->MeanOfMeans(c), adRange,
                                        status, n, mcycles, kMeasuredDeviation));
          }
          break;
        case kListKindRes:
          results.AddValue(
              c + 1, row(dpid, c + 1, stack->index, kDatatypeResistanceVoltage, v, sd, stats.Mean(),
                         adRange, status, n, mcycles, kMeasuredDeviation));
          if (c != kTxVoltageChannel && !CountsAsZero(current)) {
            const double r = v / current;
            const double sdR = QuotientDeviation(r, v, sd, current, currentSdev);
            results.AddValue(c + 1, row(dpid, c + 1, stack->index, kDatatypeResistance, r, sdR, 0,
                                        adRange, status, n, mcycles, kDerivedDeviation));
            if (HasGeometry(c)) {
              const double k = GetGeometricFactor(c);
              const double rho = k * v / current;
              results.AddValue(
                  c + 1, row(dpid, c + 1, stack->index, kDatatypeApparentResistivity, rho, k * sdR,
                             0, adRange, status, n, mcycles, kDerivedDeviation));
              if (rho < 0 && !lowCurrent) {
                ReportNegativeResistivity(c, rho, negative, current, v);
                negative = true;
              }
            }
          }
          dV = v;
          dVSdev = sd;
          break;
        case kListKindIpWindow:
          if (c == kTxVoltageChannel) break;
          results.AddValue(c + 1,
                           row(dpid, c + 1, stack->index, kDatatypeIpVoltage, v, sd, stats.Mean(),
                               adRange, status, n, mcycles, kMeasuredDeviation));
          if (!CountsAsZero(dV)) {
            // The plain ratio of the two voltage differences.
            const double m = v / dV;
            results.AddValue(c + 1, row(dpid, c + 1, stack->index, kDatatypeIp, m,
                                        QuotientDeviation(m, v, sd, dV, dVSdev), 0, adRange, status,
                                        n, mcycles, kDerivedDeviation));
          }
          break;
        default:
          break;  // the list of all IP and SPIP records gives no rows
      }
    }
    ChannelRowsDone(c, kRowsDoneFirst, kRowsDoneSecond, measureId_);
  }

  WakeSequencer();
  ReportState(phaseId_, kAnalyzeStoring, 0);
  if (!StoreResults(results)) {
    // Nothing may count as measured: the sequencer retries the measure.
    ReportState(phaseId_, kAPhaseRequestRestart, kAnalyzeErrorStore);
    return;
  }
  if (lowCurrent) {
    ReportState(phaseId_, kAPhaseReportErrorLimitOk, 0);
  } else if (negative) {
    ReportState(phaseId_, kAPhaseReportNegativeData, 0);
  }
  ReportState(phaseId_, kAnalyzeFinished, 0);
  ReportResultsStored(measureId_);
}
