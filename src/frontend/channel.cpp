// Range choice and automatic ranging of one channel. Choosing a range and applying it are
// separate steps: the automatic ranging only chooses, and the receiver applies the choice of
// every channel together when it rewrites the converters.
#include "frontend/channel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/locks.h"
#include "frontend/range_calibration.h"
#include "layout/protocol_items.h"
#include "store/task.h"

namespace {

// Installed at start-up, read by whichever thread describes a channel.
std::atomic<ChannelTaskSource> taskSource{nullptr};

// The text of one connected electrode: its position for the task's station; empty when the
// reference does not resolve.
wxString ElectrodeText(Task* task, const ElectrodePair& pair, bool firstRef) {
  // A null task (no source installed, or the source returned none) gives empty text, so Describe
  // still formats the name followed by two blanks.
  if (task == nullptr) return wxString();
  Electrode* electrode = pair.GetElectrode(task, firstRef);
  return electrode ? FormatItemPosition(*task, electrode) : wxString();
}

}  // namespace

wxString ChannelName(int index) {
  // The monitor indices are checked first. Any other index is formatted counting from 1: 0 gives
  // Rx01, 11 gives Rx12, and 14 would give Rx15.
  if (index == kTxVoltageMonitorChannel) return "TxU";
  if (index == kTxCurrentMonitorChannel) return "TxI";
  return wxString::Format("Rx%02d", index + 1);
}

void SetChannelTaskSource(ChannelTaskSource source) { taskSource = source; }
ChannelTaskSource GetChannelTaskSource() { return taskSource.load(); }

Channel::Channel(int number, const wchar_t* name, int historySize)
    : Device(name, nullptr), number_(number), historySize_(historySize) {}

Channel::~Channel() = default;

bool Channel::GetRangeInfo(int, int, ChannelValue* value) const {
  value->channel = number_;
  // This is the selected id, which can be ahead of the range actually in use until ApplyRange
  // runs.
  value->range = static_cast<int>(selectedRangeId_);
  return false;
}

wxString Channel::Describe() const {
  if (connection_.pair == nullptr) return GetName();
  LockedInstrument("channel", __LINE__);
  const ChannelTaskSource source = taskSource.load();
  Task* task = source ? source() : nullptr;
  // reversed swaps the print order: a connection that is not reversed prints the first reference,
  // then the second.
  const bool firstFirst = !connection_.reversed;
  return wxString::Format("%-4s:%s %s", GetName(),
                          ElectrodeText(task, *connection_.pair, firstFirst),
                          ElectrodeText(task, *connection_.pair, !firstFirst));
}

void Channel::SelectRange(uint32_t id, bool fixed, bool clearIfMissing) {
  // The base class's default id is itself kNoRangeId, so only an override of GetDefaultRangeId
  // makes this fallback name a real range.
  selectedRangeId_ = id == Range::kNoRangeId ? GetDefaultRangeId() : id;
  // A phase id of -1 lets TrackAgcPeak act on any later phase, because it ignores only phases at
  // or below this id.
  agcPhaseId_ = -1;
  // The mode is set before ChooseRange, which may still turn searching into settled when the found
  // range was already tested OK or accepted.
  agcMode_ = fixed ? AGC_FIXED : AGC_SEARCHING;
  if (Range* found = FindRange(selectedRangeId_)) {
    ChooseRange(found, fixed);
    ApplyRange(-1);
    return;
  }
  if (clearIfMissing) {
    currentRange_ = nullptr;
    selectedRange_ = nullptr;
    return;
  }
  // Without clearIfMissing, the last range is chosen but not applied, so HasPendingRange reports
  // it until the next ApplyRange. selectedRangeId_ becomes that range's id. With no ranges, the
  // requested id stays and both pointers keep their values.
  ChooseRange(ranges_.empty() ? nullptr : ranges_.back().get(), fixed);
}

bool Channel::ApplyRange(int phaseId) {
  agcPhaseId_ = phaseId;
  // A null selected range makes the current range null too; the result is always true.
  currentRange_ = selectedRange_;
  return true;
}

void Channel::ChooseRange(Range* range, bool fixed) {
  selectedRange_ = range;
  if (range == nullptr) return;
  selectedRangeId_ = range->rangeId;
  if (fixed) agcMode_ = AGC_FIXED;
  // A range whose state is TestedOK or TestedAccept settles the search at once; any other state
  // leaves a searching channel searching.
  if (agcMode_ != AGC_FIXED && (range->agcState == TestedOK || range->agcState == TestedAccept)) {
    agcMode_ = AGC_SETTLED;
  }
}

void Channel::AddRange(std::unique_ptr<Range> range) { ranges_.push_back(std::move(range)); }

Range* Channel::GetRange(unsigned index) const {
  return index < ranges_.size() ? ranges_[index].get() : nullptr;
}

Range* Channel::FindRange(uint32_t id) const {
  for (const auto& range : ranges_) {
    if (range->rangeId == id) return range.get();
  }
  return nullptr;
}

Range* Channel::FindHoldingRange(double value) const {
  for (const auto& range : ranges_) {
    if (range->HoldsValue(value)) return range.get();
  }
  // The last range is the catch-all when no range holds the value, the same fallback TrackAgcPeak
  // uses.
  return ranges_.empty() ? nullptr : ranges_.back().get();
}

int Channel::GetDataPointId() const {
  if (connection_.pair == nullptr || connection_.pair->datapoint == nullptr) return -1;
  return connection_.pair->datapoint->datapointId;
}

void Channel::SetAgcMode(int mode, bool force) {
  // The fixed mode is sticky: without force the call does nothing, even when the new mode is fixed
  // as well.
  if (agcMode_ == AGC_FIXED && !force) return;
  agcMode_ = mode;
}

void Channel::AgcInit(int phaseId) {
  if (!active_) return;
  agcPhaseId_ = phaseId;
  ResetPeaks();
  currentRange_ = nullptr;
  // Every range returns to NotTested before the mode is decided, even when the mode is fixed.
  for (const auto& range : ranges_) range->SetAgcState(NotTested);
  if (agcMode_ == AGC_FIXED) return;
  // With one range there is nothing to search, so that range is accepted outright. With no ranges
  // the mode settles and no range is marked.
  if (ranges_.size() > 1) {
    agcMode_ = AGC_SEARCHING;
    return;
  }
  agcMode_ = AGC_SETTLED;
  if (ranges_.size() == 1) ranges_.front()->SetAgcState(TestedAccept);
}

void Channel::AgcRestart(int phaseId) {
  if (!active_ || agcMode_ == AGC_FIXED) return;
  // There is nothing to restart without a current range, or when the current range is the last
  // one, because the search cannot move past the last range.
  if (currentRange_ == nullptr || currentRange_ == ranges_.back().get()) return;
  // Only the current range is marked untested again; ranges earlier in the list keep their states.
  currentRange_->SetAgcState(NotTested);
  agcMode_ = AGC_SEARCHING;
  agcPhaseId_ = phaseId;
  ResetPeaks();
}

void Channel::TrackAgcPeak(int phaseId, int kind, int sampleA, int sampleB) {
  if (!active_ || kind != kPhaseKindAutoRange || currentRange_ == nullptr) return;
  // A decision taken in this or a later phase stands.
  if (agcPhaseId_ >= phaseId) return;
  // The extremes accumulate across calls until ResetPeaks. After a reset they start at INT_MAX and
  // INT_MIN, so the first samples always replace them.
  minSample_ = std::min({minSample_, sampleA, sampleB});
  maxSample_ = std::max({maxSample_, sampleA, sampleB});
  // In 64 bits: the magnitude of the most negative sample does not fit an int.
  const long long maxMagnitude = std::llabs(static_cast<long long>(maxSample_));
  const long long minMagnitude = std::llabs(static_cast<long long>(minSample_));
  // The peak keeps its sign: with a minimum of -3000 and a maximum of 2000 the peak is -3000. When
  // the magnitudes are equal, the minimum is taken.
  const int peak = maxMagnitude > minMagnitude ? maxSample_ : minSample_;
  const double value = currentRange_->RawToValue(peak, false);
  // The current range is marked OK when the peak is inside it, even in fixed mode, before fixed
  // mode returns without choosing.
  if (!currentRange_->IsOutside(peak)) currentRange_->SetAgcState(TestedOK);
  if (agcMode_ == AGC_FIXED) return;

  Range* chosen = nullptr;
  // The first range in list order that accepts the value wins. When none accepts, the last range
  // is chosen and marked accepted, so ChooseRange settles on it.
  for (const auto& range : ranges_) {
    if (range->AcceptsValue(value)) {
      chosen = range.get();
      break;
    }
  }
  if (chosen == nullptr) {
    chosen = ranges_.back().get();
    chosen->SetAgcState(TestedAccept);
  }
  ChooseRange(chosen, false);
  // The phase id only moves forward, so the check above ignores any later call for this phase or
  // an earlier one.
  agcPhaseId_ = std::max(agcPhaseId_, phaseId);
  ResetPeaks();
}

bool Channel::IsAgcSearching() const {
  return active_ && agcMode_ == AGC_SEARCHING && ranges_.size() > 1;
}

bool Channel::HasPendingRange() const {
  if (!active_) return false;
  // Both pointers null is printed and answered as pending.
  if (selectedRange_ == nullptr && currentRange_ == nullptr) {
    std::printf("NULL m_pRange\n");
    return true;
  }
  return selectedRange_ != currentRange_;
}

void Channel::CalibrateRanges(CalibrationReport* report) {
  for (const auto& range : ranges_) CalibrateRange(range.get(), report);
}

void Channel::AddValue(const ChannelValue& value) {
  history_.push_front(value);
  while (static_cast<int>(history_.size()) > historySize_ && !history_.empty()) history_.pop_back();
}

void Channel::GetValues(std::list<ChannelValue>& values) const {
  values.assign(history_.begin(), history_.end());
}

// ref is dereferenced without a check, so it must not be null.
void PrintChannelRef(const int* ref) { std::fputs(ChannelText(*ref).utf8_str(), stdout); }
