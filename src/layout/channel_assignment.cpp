// Channel assignment of one measure. Marking data points measured takes each data point once,
// however many channels measure it, calls the database only when there is one and counts
// only marks that were stored.
#include "layout/channel_assignment.h"

#include <algorithm>

#include "core/locks.h"
#include "layout/protocol.h"

namespace {

// Modes that repeat a fixed set-up instead of iterating the protocol's measures.
constexpr int kFirstRepeatMode = 1;
constexpr int kLastRepeatMode = 3;

}  // namespace

// Clear only resets per-measure state, so the constructor also fills the table with 14 free
// connections: channel -1, no pair, flags 0.
ChannelAssignment::ChannelAssignment() {
  Clear();
  channels_.assign(kChannelCount, ChannelConnection());
}

ChannelAssignment::~ChannelAssignment() = default;

// Mode, repeat count, counters, task and channel entries are kept. Only the measure, its id, the
// valid mark and the default receiver set-up's connection flags are reset.
void ChannelAssignment::Clear() {
  measureId_ = -1;
  measure_ = nullptr;
  work_[0] = work_[1] = work_[2] = 0;
  valid_ = 0;
  work_[4] = 0;
  rxSetup_.connectionFlags = 0;
}

// The measure id is left unchanged; SetMeasureId sets it separately.
void ChannelAssignment::SetMeasure(ProtocolMeasure* measure) {
  measure_ = measure;
  valid_ = 1;
}

void ChannelAssignment::ResetCounters() { std::fill(std::begin(counts_), std::end(counts_), 0); }

// Mode 0 asks the measure under the instrument lock. Modes 1 to 3 hand out the repeat count: after
// SetRepeat(3) they answer true three times, then false. Any other mode answers false.
bool ChannelAssignment::HasMeasurableRx() {
  if (mode_ == 0) {
    if (!measure_) return false;
    InstrumentLocker lock("ca", __LINE__);
    return measure_->CheckAndCountRx(task_);
  }
  if (mode_ >= kFirstRepeatMode && mode_ <= kLastRepeatMode) {
    if (repeat_ > 0) {
      --repeat_;
      return true;
    }
  }
  return false;
}

bool ChannelAssignment::MeasureHasTxPair() const { return measure_ && measure_->HasTxPair(); }

void ChannelAssignment::GetRxSetup(ExtraSetup* setup) const {
  // The caller gets a copy, so changing it does not touch the measure's or the default set-up.
  const ExtraSetup* own = measure_ ? measure_->GetExtraSetup() : nullptr;
  *setup = own ? *own : rxSetup_;
}

int ChannelAssignment::MarkMeasured(int status, wxString& failure) {
  // Several channels can measure one data point. For pairs on channels pointing at P, Q and P,
  // sorting by address and removing adjacent duplicates leaves P and Q, and 2 is returned.
  std::vector<DatapointItem*> datapoints;
  for (const ChannelConnection& entry : channels_) {
    if (entry.pair && entry.pair->datapoint) datapoints.push_back(entry.pair->datapoint);
  }
  std::sort(datapoints.begin(), datapoints.end());
  datapoints.erase(std::unique(datapoints.begin(), datapoints.end()), datapoints.end());
  if (datapoints.empty()) return 0;
  // With no data point, or no task to store the marks, nothing is marked and 0 is returned.
  if (!task_) return 0;  // nothing can be stored: nothing counts as marked
  InstrumentLocker lock("ca", __LINE__);
  if (!task_->MarkDatapointsMeasured(datapoints, status, measureId_, failure)) return -1;
  return static_cast<int>(datapoints.size());
}

// n = -1 finds the first connection that has a pair; any other index outside the table gives null.
const ChannelConnection* ChannelAssignment::Entry(int n) const {
  if (n == -1) {
    for (const ChannelConnection& entry : channels_) {
      if (entry.pair) return &entry;
    }
    return nullptr;
  }
  if (n < 0 || n >= static_cast<int>(channels_.size())) return nullptr;
  return &channels_[n];
}

const DatapointItem* ChannelAssignment::DatapointOn(int n) const {
  const ChannelConnection* entry = Entry(n);
  return entry && entry->pair ? entry->pair->datapoint : nullptr;
}

uint8_t ChannelAssignment::GetChannelFlag(int n) const {
  // Besides Entry's own check, the index is also bounded by kChannelCount.
  if (n < 0 || n >= kChannelCount) return 0;
  const ChannelConnection* entry = Entry(n);
  return entry ? entry->flag : 0;
}

int ChannelAssignment::SetChannelDone(int n) {
  // n is returned unchanged whether or not the channel existed.
  if (n < 0 || n >= static_cast<int>(channels_.size())) return n;
  channels_[n].done = 1;
  return n;
}

int ChannelAssignment::GetDatapointId(int n) const {
  const DatapointItem* item = DatapointOn(n);
  return item ? item->datapointId : -1;
}

int ChannelAssignment::GetChannelCode(int n) const {
  const DatapointItem* item = DatapointOn(n);
  return item ? item->GetMode() : 0;
}

double ChannelAssignment::GetGeometricFactor(int n) const {
  const DatapointItem* item = DatapointOn(n);
  if (!item) return 0.0;
  // A data point with a nonzero mode reports its mode value instead of its geometric factor.
  return item->GetMode() != 0 ? item->GetModeValue() : item->geometricFactor;
}

int ChannelAssignment::GetChannelRangeId(int n) const {
  const ChannelConnection* entry = Entry(n);
  return entry && entry->pair ? entry->pair->rangeId : -1;
}

int ChannelAssignment::GetArrayCode() const {
  if (!task_) return 0;
  // Without a task this gives 0; otherwise the task is asked under the instrument lock.
  InstrumentLocker lock("ca", __LINE__);
  return task_->GetArrayCode();
}
