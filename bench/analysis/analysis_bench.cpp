// Phase-analysis benchmark: a generated stream of a RES+IP measure at the highest rate
// (4500 Hz at 60 Hz mains) with all 14 channels goes through ParseWords in 4096-byte blocks
// and ComputeResults. Prints how many seconds of stream one CPU second analyses (goal: at
// least 200) and the CPU time as a ratio against a baseline in the same process, a plain loop
// that only splits the same words into per-channel sums. Asserts nothing.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/phase_analyzer.h"
#include "frontend/adc1256.h"
#include "frontend/phase_kinds.h"
#include "store/result.h"
#include "support/word_stream.h"

namespace {

constexpr double kNominalRateHz = 3750;  // 4500 Hz at 60 Hz mains
constexpr double kMainsHz = 60;
constexpr double kEffectiveRateHz = 4500;
constexpr int kChannels = 14;
constexpr int kBlockWords = 4096 / 4;
constexpr int kStacks = 12;  // RES+IP pairs of the measure
constexpr int kRepeats = 5;  // best of
constexpr double kGoal = 200;
constexpr int kFirstPhaseId = 1000;

class BenchHost : public PhaseAnalyzer {
 public:
  BenchHost(const AcqSettings& settings, std::vector<PhaseRequest> queue)
      : settings_(settings), queue_(std::move(queue)) {
    for (int ch = 0; ch < kChannels; ++ch) {
      ranges_.push_back(
          std::make_unique<Adc1256Range>(ch, Range::kNoRangeId, ScaleOffset(1e-6, 0)));
    }
  }
  void LoadSettings(int) override { Settings() = settings_; }
  int FindPhaseId(int now, int markId) override {
    for (const PhaseRequest& r : queue_) {
      if (r.id > now && (r.id & 0xFF) == markId) return r.id;
    }
    return -1;
  }
  bool GetPhaseRequest(int phaseId, PhaseRequest& out) override {
    const int at = phaseId - kFirstPhaseId;
    if (at < 0 || at >= static_cast<int>(queue_.size())) return false;
    out = queue_[static_cast<size_t>(at)];
    return true;
  }
  int GetChannelDatapoint(int ch) override { return ch < 0 ? 1 : (ch < 12 ? ch + 1 : -1); }
  double GetGeometricFactor(int) override { return 31.4; }
  const Range* GetChannelRange(int ch) override { return ranges_[static_cast<size_t>(ch)].get(); }
  bool StoreResults(MeasureResults& results) override {
    rows = 0;
    for (const ChannelResult& c : results.Channels) rows += c.Values.size();
    return true;
  }
  size_t rows = 0;

 private:
  AcqSettings settings_;
  std::vector<PhaseRequest> queue_;
  std::vector<std::unique_ptr<Adc1256Range>> ranges_;
};

double CpuSeconds(std::clock_t since) {
  return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
}

}  // namespace

int main() {
  AcqSettings settings;
  settings.MeasureMode = 5;  // SP, resistivity and IP
  settings.SampleRateHz = kNominalRateHz;
  settings.BaseFreqHz = kMainsHz;
  settings.StackLimitsLow = kStacks;
  settings.StackLimitsHigh = kStacks;
  settings.IP_WindowSecList = {0.01, 0.02, 0.02, 0.04, 0.08, 0.16, 0.32};

  std::vector<int> channels;
  for (int ch = 0; ch < kChannels; ++ch) channels.push_back(ch);
  WordStream stream(channels, kEffectiveRateHz, kMainsHz, 11);
  for (int ch = 0; ch < 12; ++ch) {
    stream.SetLevels(ch,
                     {200.0 * ch, 0.02, 300000.0 / (ch + 1), 15000.0 / (ch + 1), 900, 3000, 40});
  }
  stream.SetLevels(12, {0, 0, 2000000, 0, 0, 0, 40});
  stream.SetLevels(13, {0, 0, 100000, 0, 0, 0, 40});

  // The phase plan of a measure: SP, then pairs of RES and IP bracketed by SPIP phases.
  std::vector<PhaseRequest> queue;
  auto add = [&](int kind, double seconds, int polarity, bool evaluate) {
    PhaseRequest r(kind);
    r.id = kFirstPhaseId + static_cast<int>(queue.size());
    r.durationSec = seconds;
    r.samples = settings.SecondsToSamples(seconds);
    r.polarity = polarity;
    r.evaluate = evaluate;
    queue.push_back(r);
    stream.AddPhase({r.id, kind, r.samples, polarity, 0});
  };
  add(kPhaseKindInit, 0.05, 0, false);
  add(kPhaseKindAdSetup, 0.05, 0, false);
  add(kPhaseKindSP, 1.0, 0, false);
  for (int stack = 0; stack < kStacks; ++stack) {
    const int polarity = stack % 2 == 0 ? 1 : -1;
    add(kPhaseKindSPIP, 0.5, 0, stack > 0);
    add(kPhaseKindAcqDelay, 0.3, polarity, false);
    add(kPhaseKindRES, 0.5, polarity, false);
    add(kPhaseKindIP, 1.0, polarity, false);
  }
  add(kPhaseKindSPIP, 0.5, 0, true);
  add(kPhaseKindDone, 0.01, 0, false);

  const std::vector<uint32_t> words = stream.Words();
  const double streamSeconds = stream.FrameCount() / kEffectiveRateHz;

  double bestAnalysis = 1e9;
  double bestBaseline = 1e9;
  size_t rows = 0;
  long long checksum = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    BenchHost host(settings, queue);
    std::clock_t start = std::clock();
    host.NewMeasure(1);
    for (size_t at = 0; at < words.size(); at += kBlockWords) {
      const size_t n = std::min<size_t>(kBlockWords, words.size() - at);
      if (host.ParseWords(words.data() + at, n) != 0) {
        std::printf("analysis: parse error\n");
        return 1;
      }
    }
    host.ComputeResults();
    bestAnalysis = std::min(bestAnalysis, CpuSeconds(start));
    rows = host.rows;

    // Baseline: the words split into per-channel sums, nothing else.
    start = std::clock();
    long long sums[16] = {};
    for (size_t at = 0; at < words.size(); at += kBlockWords) {
      const size_t end = std::min<size_t>(at + kBlockWords, words.size());
      for (size_t i = at; i < end; ++i) {
        const uint32_t w = words[i];
        const int sample = static_cast<int>(w << 8) >> 8;
        sums[(w >> 24) & 0xF] += sample;
      }
    }
    bestBaseline = std::min(bestBaseline, CpuSeconds(start));
    for (long long s : sums) checksum += s;
  }

  std::printf("analysis: %.1f s of stream (%zu words, %d channels at %.0f Hz), %zu rows\n",
              streamSeconds, words.size(), kChannels, kEffectiveRateHz, rows);
  std::printf("analysis: %.4f s CPU, baseline split into sums %.4f s CPU, ratio %.2f\n",
              bestAnalysis, bestBaseline, bestBaseline > 0 ? bestAnalysis / bestBaseline : 0.0);
  std::printf("analysis: %.0f s of stream per CPU second (goal %.0f)   [checksum %lld]\n",
              bestAnalysis > 0 ? streamSeconds / bestAnalysis : 0.0, kGoal, checksum);
  return 0;
}
