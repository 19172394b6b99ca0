// Fuzzes the analysis of the receiver's sample stream: the first bytes choose the measure
// mode, stack limits and the channels with data points and ranges; the rest are little-endian
// sample words, parsed in blocks (an error does not end the input: the next block goes on as
// the stream would), then the results are computed. Every mark id stands for a phase whose
// kind, samples and polarity follow from its id; some ids are unknown and some requests
// cannot be fetched. Built as a libFuzzer harness: link with qv_engine and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/phase_analyzer.h"
#include "frontend/adc1256.h"
#include "frontend/phase_kinds.h"
#include "fuzz_support.h"
#include "store/result.h"

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kBlockWords = 97;  // blocks end anywhere in a frame
constexpr int kUnknownMarkId = 0xEE;

class FuzzHost : public PhaseAnalyzer {
 public:
  FuzzHost(const uint8_t* header) {
    settings_.MeasureMode = header[0] % 6;
    settings_.StackLimitsLow = 1 + header[1] % 3;
    settings_.StackLimitsHigh = 1 + header[1] / 64;
    datapointMask_ = static_cast<unsigned>(header[2]) | (static_cast<unsigned>(header[3]) << 8);
    for (int ch = 0; ch < 14; ++ch) {
      if ((header[3] & 0x80) != 0 && ch % 3 == 0) {
        ranges_.push_back(nullptr);
      } else {
        ranges_.push_back(
            std::make_unique<Adc1256Range>(ch, Range::kNoRangeId, ScaleOffset(1e-6, ch)));
      }
    }
  }
  void LoadSettings(int) override { Settings() = settings_; }
  int FindPhaseId(int, int markId) override { return markId == kUnknownMarkId ? -1 : markId; }
  bool GetPhaseRequest(int phaseId, PhaseRequest& out) override {
    if (phaseId % 17 == 16) return false;
    out = PhaseRequest(phaseId % kPhaseKindCount);
    out.id = phaseId;
    out.samples = (phaseId * 7) % 200;
    out.polarity = phaseId % 3 - 1;
    out.evaluate = (phaseId & 1) != 0;
    out.stackKind = phaseId % 5 == 0 ? kPhaseKindSP : (phaseId % 7 == 0 ? kPhaseKindRES : 0);
    return true;
  }
  int GetChannelDatapoint(int ch) override {
    if (ch < 0) ch = 0;
    return (datapointMask_ >> ch) & 1 ? 100 + ch : -1;
  }
  int GetChannelCode(int ch) override { return ch == 2 ? kChannelCodeTemperature : 0; }
  bool IsChannelInverted(int ch) override { return ch == 4; }
  double GetGeometricFactor(int ch) override { return ch == 5 ? -3 : 12; }
  const Range* GetChannelRange(int ch) override { return ranges_[static_cast<size_t>(ch)].get(); }
  bool StoreResults(MeasureResults& results) override { return !results.Channels.empty(); }

 private:
  AcqSettings settings_;
  unsigned datapointMask_ = 0;
  std::vector<std::unique_ptr<Adc1256Range>> ranges_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  FuzzHost host(data);
  host.NewMeasure(1);
  std::vector<uint32_t> words((size - kHeaderBytes) / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t* b = data + kHeaderBytes + 4 * i;
    words[i] = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  for (size_t at = 0; at < words.size(); at += kBlockWords) {
    const size_t n = words.size() - at < kBlockWords ? words.size() - at : kBlockWords;
    host.ParseWords(words.data() + at, n);
  }
  host.ComputeResults();
  return 0;
}
