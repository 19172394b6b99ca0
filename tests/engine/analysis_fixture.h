// A host for the phase analysis that stands in for the sequencer, receiver and store: it
// queues phase requests, answers the channel set-up from tables and records every report,
// limit and stored row. MeasurePlan builds a measure's requests and its generated stream from
// one list, so the two always agree.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/phase_analyzer.h"
#include "frontend/adc1256.h"
#include "frontend/phase_kinds.h"
#include "store/result.h"
#include "support/word_stream.h"

struct StateReport {
  int phaseId;
  int code;
  int error;
};

struct LimitReport {
  int phaseId;  // the analysis' phase when the limit was reported
  int ch;
  int kind;
};

class FakeAnalysisHost : public PhaseAnalyzer {
 public:
  // Volts (or amperes) per code of every range the host hands out.
  static constexpr double kFactor = 1e-6;

  FakeAnalysisHost() { settings.SaveDetails = false; }

  void SetRange(int ch) {
    ranges[ch] = std::make_unique<Adc1256Range>(ch, Range::kNoRangeId, ScaleOffset(kFactor, 0));
    ranges[ch]->rangeId = 0x100 + static_cast<uint32_t>(ch);
  }
  // Channels with data points 1000 + ch, their ranges, and the monitors' ranges.
  void UseChannels(std::initializer_list<int> measuring) {
    for (int ch : measuring) {
      datapoints[ch] = 1000 + ch;
      SetRange(ch);
    }
    SetRange(kTxVoltageChannel);
    SetRange(kTxCurrentChannel);
  }

  void LoadSettings(int) override { Settings() = settings; }
  int FindPhaseId(int now, int markId) override {
    for (const PhaseRequest& r : queue) {
      if (r.id > now && (r.id & 0xFF) == markId) return r.id;
    }
    return -1;
  }
  bool GetPhaseRequest(int phaseId, PhaseRequest& out) override {
    if (unfetchable.count(phaseId) != 0) return false;
    for (const PhaseRequest& r : queue) {
      if (r.id == phaseId) {
        out = r;
        return true;
      }
    }
    return false;
  }
  // As the sequencer answers: the ranges of the last queued request up to the phase that
  // carries any.
  bool GetPhaseRanges(int phaseId, std::list<PhaseRange>& out) override {
    const std::list<PhaseRange>* found = nullptr;
    for (const PhaseRequest& r : queue) {
      if (r.id <= phaseId && !r.ranges.empty()) found = &r.ranges;
    }
    if (found == nullptr) return false;
    out = *found;
    return true;
  }
  int GetChannelDatapoint(int ch) override {
    if (ch == -1) return datapoints.empty() ? -1 : datapoints.begin()->second;
    auto it = datapoints.find(ch);
    return it == datapoints.end() ? -1 : it->second;
  }
  int GetChannelCode(int ch) override { return codes.count(ch) != 0 ? codes[ch] : 0; }
  bool IsChannelInverted(int ch) override { return inverted.count(ch) != 0; }
  double GetGeometricFactor(int) override { return geometricFactor; }
  const Range* GetChannelRange(int ch) override {
    auto it = ranges.find(ch);
    return it == ranges.end() ? nullptr : it->second.get();
  }
  void ReportState(int phaseId, int code, int error) override {
    states.push_back({phaseId, code, error});
  }
  void SetChannelLimitReached(int ch, int, int kind) override {
    limits.push_back({GetPhaseId(), ch, kind});
  }
  void ReportNegativeResistivity(int ch, double, bool flagged, double, double) override {
    negativeReports.push_back({ch, flagged});
  }
  void ReportLowCurrent(int, bool, double current, double) override {
    lowCurrentReports.push_back(current);
  }
  bool StoreResults(MeasureResults& results) override {
    stored = results;
    return storeSucceeds;
  }
  void ReportResultsStored(int measureId) override { resultsStored.push_back(measureId); }

  std::vector<int> Codes() const {
    std::vector<int> out;
    for (const StateReport& s : states) out.push_back(s.code);
    return out;
  }
  // The stored rows of a results channel entry.
  std::vector<ValueRow> Rows(int entry) const {
    if (!stored || entry >= static_cast<int>(stored->Channels.size())) return {};
    return stored->Channels[static_cast<size_t>(entry)].Values;
  }

  AcqSettings settings;
  std::vector<PhaseRequest> queue;
  std::set<int> unfetchable;
  std::map<int, int> datapoints;
  std::map<int, int> codes;
  std::set<int> inverted;
  double geometricFactor = 10;
  std::map<int, std::unique_ptr<Adc1256Range>> ranges;
  bool storeSucceeds = true;

  std::vector<StateReport> states;
  std::vector<LimitReport> limits;
  std::vector<std::pair<int, bool>> negativeReports;
  std::vector<double> lowCurrentReports;
  std::optional<MeasureResults> stored;
  std::vector<int> resultsStored;
};

// One phase of a plan.
struct PlanPhase {
  int kind;
  int samples;
  int polarity = 0;
  bool evaluate = false;
  int stackKind = 0;
  int extraFrames = 0;
};

// Queues the plan's requests (ids from firstId on) on the host and the phases on the stream.
inline void ApplyPlan(const std::vector<PlanPhase>& plan, int firstId, FakeAnalysisHost& host,
                      WordStream& stream) {
  int id = firstId;
  for (const PlanPhase& p : plan) {
    PhaseRequest request(p.kind);
    request.id = id;
    request.polarity = p.polarity;
    request.samples = p.samples;
    request.durationSec = p.samples / host.settings.GetEffectiveSampleRate();
    request.evaluate = p.evaluate;
    request.stackKind = p.stackKind;
    host.queue.push_back(request);
    stream.AddPhase({id, p.kind, p.samples, p.polarity, p.extraFrames});
    ++id;
  }
}

// Parses the whole stream in blocks split anywhere; the first error code, or 0.
inline int FeedSplit(PhaseAnalyzer& analyzer, const std::vector<uint32_t>& words,
                     unsigned seed = 7) {
  for (const auto& block : WordStream::SplitAnywhere(words, seed, 1000)) {
    const int result = analyzer.ParseWords(block.data(), block.size());
    if (result != 0) return result;
  }
  return 0;
}
