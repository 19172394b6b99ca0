// Fuzzes the replay of stored raw data: the input up to its first 0xFF byte is a measure's
// phase-request file, the rest its raw sample file. The group reads the one, the replay the
// other, and the analysis computes results from whatever they hold. Built as a libFuzzer
// harness: link with qv_engine and -fsanitize=fuzzer.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/raw_files.h"
#include "fuzz_support.h"

namespace {

// The replay's analysis with the group as its only outside world.
class GroupAnalyzer : public FileAnalyzer {
 public:
  explicit GroupAnalyzer(RawFileGroup& group) : group_(group) {}
  int FindPhaseId(int now, int markId) override { return group_.FindPhaseId(now, markId); }
  bool GetPhaseRequest(int phaseId, PhaseRequest& out) override {
    return group_.GetPhaseRequest(phaseId, out);
  }
  const Range* GetChannelRange(int ch) override {
    const PhaseRange* range = group_.GetChannelRange(GetPhaseId(), ch);
    return range ? &range->range : nullptr;
  }
  int GetChannelDatapoint(int ch) override {
    const PhaseRange* range = group_.GetChannelRange(GetPhaseId(), ch < 0 ? 0 : ch);
    return range ? range->dataPointId : -1;
  }

 private:
  RawFileGroup& group_;
};

std::string TempPath(const char* suffix) {
  return (fuzz::ScratchDir() / (std::string("measure") + suffix)).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
  const size_t textBytes = split ? static_cast<size_t>(split - data) : size;
  const std::string textPath = TempPath(".txt");
  const std::string rawPath = TempPath(".raw");
  FILE* text = std::fopen(textPath.c_str(), "wb");
  FILE* raw = std::fopen(rawPath.c_str(), "wb");
  if (text == nullptr || raw == nullptr) {
    if (text) std::fclose(text);
    if (raw) std::fclose(raw);
    return 0;
  }
  std::fwrite(data, 1, textBytes, text);
  if (split) std::fwrite(split + 1, 1, size - textBytes - 1, raw);
  std::fclose(text);
  std::fclose(raw);

  RawFileGroup group(1, 1);
  group.ReadPhaseFile(wxString::FromUTF8(textPath));
  group.files.push_back({wxString::FromUTF8(rawPath), 0});
  // The replay's diagnostics would drown the fuzzer's own output.
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  GroupAnalyzer analyzer(group);
  analyzer.NewMeasure(1);
  ReplayRawFile(analyzer, group.files[0].fileName);
  analyzer.ComputeResults();
  std::remove(textPath.c_str());
  std::remove(rawPath.c_str());
  return 0;
}
