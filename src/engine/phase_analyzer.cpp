// Stream side of the analysis: words to frames, mark ids to phases, samples to per-period
// sums; and what the analysis does where no host overrides it.
#include "engine/phase_analyzer.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdio>

#include "frontend/phase_kinds.h"
#include "frontend/range.h"
#include "store/log.h"

namespace {

// Event source of receiver data errors in the event log.
constexpr int kEventSourceReceiver = 9;

constexpr uint32_t kSampleMask = 0xFFFFFF;
constexpr int kSampleSignBit = 0x800000;
constexpr int kSampleRange = 0x1000000;

int ChannelOf(uint32_t word) { return static_cast<int>((word >> 24) & 0xF); }
int SequenceOf(uint32_t word) { return static_cast<int>(word >> 28); }
int MarkIdOf(uint32_t word) { return static_cast<int>((word >> 16) & 0xFF); }

// The word's 24-bit two's-complement sample.
int SampleOf(uint32_t word) {
  const int x = static_cast<int>(word & kSampleMask);
  return (x & kSampleSignBit) != 0 ? x - kSampleRange : x;
}

// The ranges by channel; a channel the list names twice keeps its last entry.
std::shared_ptr<const SampleRanges> ByChannel(const std::list<PhaseRange>& ranges) {
  auto byChannel = std::make_shared<SampleRanges>();
  for (const PhaseRange& entry : ranges) {
    const int ch = entry.range.channel;
    if (ch >= 0 && ch < kSignalChannels) {
      (*byChannel)[static_cast<size_t>(ch)] = std::make_shared<Adc1256Range>(entry.range);
    }
  }
  return byChannel;
}

}  // namespace

PhaseAnalyzer::PhaseAnalyzer() { ClearFrame(); }

PhaseAnalyzer::~PhaseAnalyzer() = default;

int PhaseAnalyzer::ParseWords(const uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ++wordCount_;
    const uint32_t word = words[i];
    const int ch = ChannelOf(word);
    if (ch != kMarkerChannel) {
      if (frameWords_ >= kMaxFrameChannels) {
        std::fprintf(stderr, "PhaseAnalyzer: Data out of sync To many channels CH%d: 0x%08x\n", ch,
                     static_cast<unsigned>(SampleOf(word)));
        ClearFrame();
        return kAnalyzeErrorChannel;
      }
      frame_[frameWords_++] = word;
      continue;
    }
    frame_[frameWords_++] = word;
    const int result = ProcessFrame(word);
    if (result != 0) {
      ClearFrame();
      return result;
    }
  }
  return 0;
}

// The sequence numbers are checked against the table, which every frame clears: the check
// never finds a previous number. It stays so until the table is meant to carry numbers from
// frame to frame.
int PhaseAnalyzer::CheckSequence(int ch, uint32_t word, bool marker) {
  const int entry = sequence_[ch];
  sequence_[ch] = kNoSequence;
  if (entry == kNoSequence || (kind_ == kPhaseKindAutoRange && samplesLeft_ == 0)) return 0;
  const int number = SequenceOf(word);
  const int expected = (entry + 1) % 16;
  if (number == expected) return 0;
  const int result = ReportSequenceError(ch, number, expected);
  if (result == 0) return 0;
  if (marker) {
    std::printf("PhaseAnalyzer: bad seq number markid ******\n");
  } else {
    std::fprintf(stderr, "PhaseAnalyzer: bad seq number\n");
  }
  std::printf("PhaseId:%d %s phase (samples=%d left=%d), bCollect=%d \n", phaseId_,
              static_cast<const char*>(PhaseKindName(kind_).utf8_str()), phaseFrameCount_,
              samplesLeft_, collecting_ ? 1 : 0);
  if (marker) std::fprintf(stderr, "Skip data *****\n");
  return result;
}

int PhaseAnalyzer::ProcessFrame(uint32_t marker) {
  int result = CheckSequence(kMarkerChannel, marker, true);
  for (int i = 0; result == 0 && i + 1 < frameWords_; ++i) {
    result = CheckSequence(ChannelOf(frame_[i]), frame_[i], false);
  }
  if (result != 0) return result;

  const int markId = MarkIdOf(marker);
  // Without a phase nothing goes on: -1 has low bits 255, a real mark id.
  if (phaseId_ < 0 || markId != (phaseId_ & 0xFF)) {
    const int found = FindPhaseId(phaseId_, markId);
    if (found < 0) {
      std::printf("PhaseAnalyzer: Invalid mark id. (Now=%d new markid=%d data=0x%08x)\n", phaseId_,
                  markId, marker);
      phaseId_ = -1;
      return kAnalyzeErrorMarkId;
    }
    // A phase that ended by its sample count was reported as ready already.
    if (phaseId_ != -1 && !phaseReady_) ReportState(phaseId_, kAPhaseDone, 0);
    BeginPhase(found);
    if (kind_ == kPhaseKindDone) collecting_ = false;
  }

  ++frameCount_;
  ++phaseFrameCount_;
  if (current_ != nullptr && collecting_ && frameWords_ > 1) AccumulateFrame();
  if (samplesLeft_ > 0) --samplesLeft_;
  if (ipWindowSamplesLeft_ > 0) --ipWindowSamplesLeft_;
  ClearFrame();

  if (!collecting_ || kind_ > kPhaseKindAgcInit2) return 0;
  switch (kind_) {
    case kPhaseKindAgcInit:
    case kPhaseKindAgcInit2:
      EndPhase();
      break;
    case kPhaseKindSP:
    case kPhaseKindSPIP:
    case kPhaseKindRES:
    case kPhaseKindIP:
    case kPhaseKindIPOff:
    case kPhaseKindCheckSNR:
      if (samplesLeft_ == 0) {
        EndPhase();
      } else if (kind_ == kPhaseKindIP && ipWindowSamplesLeft_ == 0) {
        NextIpWindow();
      }
      break;
    case kPhaseKindAutoRange:
      if (samplesLeft_ == 0) EndPhase();
      break;
    default:
      break;  // collects until the next mark id
  }
  return 0;
}

void PhaseAnalyzer::AccumulateFrame() {
  Signal& record = *current_;
  for (int i = 0; i + 1 < frameWords_; ++i) {
    const uint32_t word = frame_[i];
    const int ch = ChannelOf(word);
    if (ch >= kSignalChannels) continue;  // 15: not accumulated
    record.channels[ch].AddSample(SampleOf(word), record.lowLimit, record.highLimit);
  }
}

void PhaseAnalyzer::ClearFrame() {
  frameWords_ = 0;
  sequence_.fill(kNoSequence);
}

bool PhaseAnalyzer::BeginPhase(int phaseId) {
  phaseId_ = phaseId;
  samplesLeft_ = 0;
  phaseFrameCount_ = 0;
  ipWindowIndex_ = 0;
  ipWindowSamplesLeft_ = 0;
  phaseReady_ = false;
  current_ = nullptr;

  PhaseRequest request;
  if (!GetPhaseRequest(phaseId, request)) {
    std::printf("**** ERROR PhaseAnalyzer can not get phaseinfo markid=%d", phaseId);
    // Unknown phase: its frames belong to no record, least of all the previous phase's.
    collecting_ = false;
    kind_ = kPhaseKindUnknown;
    polarity_ = 0;
    return false;
  }
  collecting_ = true;
  request_ = std::move(request);
  // An A/D set-up may change ranges, and a stack's values are combined in converter codes:
  // RES and IP records of the old ranges must not meet later ones. The SP stack stays: the
  // SP part's set-ups come before its SP phases and the current part's after them (its
  // AGCInit drops the ranges, so one always comes), and SP records keep their own ranges.
  if (request_.kind == kPhaseKindAdSetup) ResetStack(kPhaseKindRES);
  ResetStack(request_.stackKind);
  std::list<PhaseRange> ranges;
  phaseRanges_ = GetPhaseRanges(phaseId, ranges) ? ByChannel(ranges) : nullptr;
  polarity_ = request_.polarity;
  samplesLeft_ = request_.samples;
  kind_ = request_.kind;

  int frames = samplesLeft_;
  double seconds = request_.durationSec;
  if (kind_ == kPhaseKindIP) {
    if (settings_.GetIpWindowCount() == 0) {
      collecting_ = false;
    } else {
      GetIpWindowInfo(0, &frames, &seconds);
      ipWindowSamplesLeft_ = frames;
      if (frames == 0) collecting_ = false;
    }
  }
  if (collecting_) OpenRecord(0, frames, seconds);
  ReportState(phaseId_, kAnalyzeInitialized, 0);
  return true;
}

bool PhaseAnalyzer::NextIpWindow() {
  if (!collecting_) return false;
  if (current_ != nullptr) {
    const size_t window = static_cast<size_t>(current_->windowIndex);
    if (window < ipWindowStacks_.size()) ipWindowStacks_[window].records.push_back(current_);
    ipAllStack_.records.push_back(current_);
    current_ = nullptr;
  }
  ++ipWindowIndex_;
  int frames = 0;
  double seconds = 0;
  GetIpWindowInfo(ipWindowIndex_, &frames, &seconds);
  if (static_cast<unsigned>(ipWindowIndex_) < settings_.GetIpWindowCount() && frames > 0) {
    ipWindowSamplesLeft_ = frames;
    OpenRecord(ipWindowIndex_, frames, seconds);
    return true;
  }
  collecting_ = false;
  return false;
}

void PhaseAnalyzer::GetIpWindowInfo(int index, int* samples, double* seconds) const {
  *samples = settings_.GetIpWindowSamples(static_cast<unsigned>(index));
  *seconds = settings_.GetIpWindow(static_cast<unsigned>(index));
}

void PhaseAnalyzer::OpenRecord(int windowIndex, int frames, double seconds) {
  auto record = std::make_unique<Signal>();
  record->phaseId = phaseId_;
  record->windowIndex = windowIndex;
  record->kind = kind_;
  record->startFrame = frameCount_;
  record->frames = frames;
  record->polarity = polarity_;
  record->seconds = seconds;
  record->ranges = phaseRanges_;
  // A period of no samples would never complete.
  record->InitChannels(std::max(1, settings_.GetSamplesPerPeriod()));
  current_ = record.get();
  records_.push_back(std::move(record));
}

void PhaseAnalyzer::NewMeasure(int measureId) {
  ClearFrame();
  phaseId_ = -1;
  current_ = nullptr;
  phaseRanges_ = nullptr;
  collecting_ = false;
  phaseReady_ = false;
  kind_ = kPhaseKindUnknown;
  samplesLeft_ = 0;
  ipWindowIndex_ = 0;
  ipWindowSamplesLeft_ = 0;
  frameCount_ = 0;
  phaseFrameCount_ = 0;
  // The stacks refer to the records: they let go first.
  spStack_.records.clear();
  resStack_.records.clear();
  ipWindowStacks_.clear();
  ipAllStack_.records.clear();
  driftStore_.clear();
  records_.clear();
  ClearExternalValues();
  spDone_.fill(0);
  resDone_.fill(0);

  measureId_ = measureId;
  if (measureId < 1) std::printf("*** ERROR New measureID %d\n", measureId);
  LoadSettings(measureId);
  ResetStack(kPhaseKindSP);
  ResetStack(kPhaseKindRES);
}

void PhaseAnalyzer::ResetStack(int kind) {
  if (kind == kPhaseKindRES) {
    resStack_.records.clear();
    driftStore_.clear();
    ipWindowStacks_.clear();
    const unsigned windows = settings_.GetIpWindowCount();
    for (unsigned n = 0; n < windows; ++n) {
      ipWindowStacks_.emplace_back(kListKindIpWindow, static_cast<int>(n));
    }
    ipAllStack_.records.clear();
    ClearExternalValues();
    resDone_.fill(0);
  } else if (kind == kPhaseKindSP) {
    spStack_.records.clear();
    ClearExternalValues();
    spDone_.fill(0);
  }
}

int PhaseAnalyzer::GetDoneMark(int kind, int ch) const {
  if (ch < 0 || ch >= kDoneMarks) return 0;
  return kind == kPhaseKindSP ? spDone_[ch] : resDone_[ch];
}

// ---- The operations where no host overrides them ----

bool PhaseAnalyzer::WantsSignalRows() { return settings_.SaveDetails; }
void PhaseAnalyzer::LoadSettings(int) {}
int PhaseAnalyzer::GetChannelCode(int) { return 0; }
int PhaseAnalyzer::GetChannelDatapoint(int) { return -1; }
int PhaseAnalyzer::GetChannelRangeId(int) { return -1; }
bool PhaseAnalyzer::HasGeometry(int) { return true; }
bool PhaseAnalyzer::IsChannelInverted(int) { return false; }
double PhaseAnalyzer::GetGeometricFactor(int) { return 0; }
void PhaseAnalyzer::MeasureFail(int code) { std::printf("MeasureFail %d\n", code); }
void PhaseAnalyzer::EndMeasure() {}
int PhaseAnalyzer::FindPhaseId(int, int) { return -1; }
bool PhaseAnalyzer::GetPhaseRequest(int, PhaseRequest&) { return true; }
bool PhaseAnalyzer::GetPhaseRanges(int, std::list<PhaseRange>&) { return false; }
void PhaseAnalyzer::WritePhaseFile() {}

int PhaseAnalyzer::ReportSequenceError(int ch, int newNumber, int expected) {
  std::fprintf(stderr, "**** Unexpected channel number %d\n", ch);
  LogEvent(
      kEventSourceReceiver, wxString(),
      wxString::Format("Receiver data out of sync id=%d new=%d expect=%d", ch, newNumber, expected),
      wxString());
  return kAnalyzeErrorSequence;
}

int PhaseAnalyzer::ReportBadChannel(int id) {
  LogEvent(kEventSourceReceiver, wxString(), wxString::Format("Unexpected channel id=%d ", id),
           wxString());
  return kAnalyzeErrorChannel;
}

void PhaseAnalyzer::ClearExternalValues() {}
void PhaseAnalyzer::TakeExternalValues(MeasureResults&) {}
void PhaseAnalyzer::ChannelRowsDone(int, int, int, int) {}
void PhaseAnalyzer::TrackChannelPeak(int, int, int, int, int) {}
void PhaseAnalyzer::ReportOverRange(int, int) {}
void PhaseAnalyzer::AddTransmitterValues(MeasureResults&, int) {}
void PhaseAnalyzer::AddChannelInfo(MeasureResults&, int) {}
void PhaseAnalyzer::ReportNegativeResistivity(int, double, bool, double, double) {}
void PhaseAnalyzer::ReportLowCurrent(int, bool, double, double) {}
bool PhaseAnalyzer::StoreResults(MeasureResults&) { return true; }
void PhaseAnalyzer::OnChannelPeak(int, int, int, int, int, bool) {}
void PhaseAnalyzer::ReportResultsStored(int) {}
void PhaseAnalyzer::ReportState(int, int, int) {}
void PhaseAnalyzer::WakeSequencer() {}
void PhaseAnalyzer::SetChannelLimitReached(int, int, int) {}
double PhaseAnalyzer::ScaleValue(int value) { return value; }
