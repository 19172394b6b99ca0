// The transmitter model: limits, request, the choice of a current range or a fixed current for
// a load, and the registration of its phase part. Traces of the range choice go to standard
// output.
#include "frontend/transmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/exception.h"
#include "core/locks.h"
#include "frontend/adc1256.h"

namespace {

constexpr int kTransmitterHistorySize = 20;
// Loads at or below this are shorts: the range's own maximum applies.
constexpr double kShortLoadOhm = 0.001;
// Two currents closer than this (2^-22 A) are the same.
const double kSameCurrentA = std::ldexp(1.0, -22);
// The full scale of a range's output converter is its code 4095.
constexpr double kOutputConverterTop = 4095.0;

// Slot 3 exists in TXState::limits, so this test is what keeps the unused slot from being written
// by SetLimit or read by GetLimit, which reads 0.0 for it instead.
bool ValidLimitId(unsigned id) { return id < kTxLimitSlots && id != 3; }

}  // namespace

// ---- CurrentRange ----

CurrentRange::CurrentRange(int rangeId, double maxCurrentA, double maxVoltageV, double maxPowerW,
                           double fullScaleA)
    : Range(0, true),
      maxCurrent(maxCurrentA),
      fullScale(fullScaleA),
      maxVoltage(maxVoltageV),
      maxPower(maxPowerW) {
  this->rangeId = static_cast<uint32_t>(rangeId);
  // Maps an output converter code to amperes by fullScale/4095 per step with no offset: with a
  // full scale of 2.5 A each code step is about 0.61 mA, and code 4095 gives exactly 2.5 A.
  conversion = ScaleOffset(fullScaleA / kOutputConverterTop, 0.0);
  lowMargin = 0;
  // The conversion to int truncates: a 2.5 A range gets a high margin of 2, and any range below 1
  // A gets 0.
  highMargin = static_cast<int>(maxCurrentA);
}

double CurrentRange::MaxCurrentForLoad(double loadOhm) const {
  double current = maxCurrent;
  // A zero or negative load also fails this test, so no division by zero is done.
  if (loadOhm > kShortLoadOhm) {
    if (maxVoltage / loadOhm < current) {
      std::printf("Output limited by max voltage\n");
      current = maxVoltage / loadOhm;
    }
    if (std::sqrt(maxPower / loadOhm) < current) {
      std::printf("Output limited by max power\n");
      current = std::sqrt(maxPower / loadOhm);
    }
  }
  return current;
}

// ---- Transmitter ----

Transmitter::Transmitter(const wchar_t* name, PhaseObjectManager* manager)
    : OutputChannel(0, name, kTransmitterHistorySize), manager_(manager) {
  // A null manager means no registration, and the destructor then skips the removal as well.
  if (manager_ != nullptr) {
    POLocker lock("transmitter", __LINE__);
    manager_->Add(this, true);
  }
}

Transmitter::~Transmitter() {
  if (manager_ != nullptr) {
    POLocker lock("transmitter", __LINE__);
    manager_->Remove(this);
  }
}

// A one-shot read: after it answers true, later calls answer false until CheckCurrentRange marks a
// set-up again.
bool Transmitter::SetupPending() {
  const bool pending = setupPending_;
  setupPending_ = false;
  return pending;
}

bool Transmitter::CheckCurrentRange(ChannelAssignment*) {
  setupPending_ = true;
  return true;
}

double Transmitter::MaxPower() {
  constexpr double kModelMaxPowerW = 10.0;
  return kModelMaxPowerW;
}

void Transmitter::AppendCurrentRange(std::list<PhaseRange>& ranges) const {
  ranges.push_back(Adc1256Range::FromChannel(*this));
}

void Transmitter::SetLimit(unsigned id, bool isMin, double value) {
  if (!ValidLimitId(id)) return;
  (isMin ? state_.limits[id].min : state_.limits[id].max) = value;
}

double Transmitter::GetLimit(unsigned id, bool isMin) const {
  if (!ValidLimitId(id)) return 0.0;
  return isMin ? state_.limits[id].min : state_.limits[id].max;
}

// Only the request, the measured values and the polarity change; the limits and the selected range
// id stay as they were.
void Transmitter::SetRequest(double current) {
  state_.requestedCurrent = current;
  state_.current = 0.0;
  state_.voltage = 0.0;
  state_.polarity = 1;
}

// With the current limits 0.0005..2.5 A: 3.0 with toMax becomes 2.5 and gives true; 3.0 without
// toMax stays out of range, so the call gives false and value keeps 3.0.
bool Transmitter::ClampCurrent(double& value, bool toMax, bool toMin) const {
  const TxLimit& limit = state_.limits[kTxLimitCurrent];
  double clamped = value;
  if (toMin && clamped < limit.min) clamped = limit.min;
  if (toMax && clamped > limit.max) clamped = limit.max;
  if (clamped < limit.min || clamped > limit.max) return false;
  value = clamped;
  return true;
}

// Trace with in-limit entries 0.001, 0.01 and 0.1 A: a request of 0.05 picks 0.01. A request of
// 0.01 picks 0.01 with exact, but 0.001 without it. A request above 0.1 picks 0.1 once the loop
// ends. A request of 0.0005 meets an entry at or above it while there is still no candidate, so it
// throws.
bool Transmitter::ChooseFixedCurrent(double requested, bool exact) {
  const TxLimit& limit = state_.limits[kTxLimitCurrent];
  const FixedCurrent* candidate = nullptr;
  const FixedCurrent* chosen = nullptr;
  bool stopped = false;
  for (const FixedCurrent& entry : fixedCurrents_) {
    // Entries outside the current limits are never chosen and never become a candidate.
    if (entry.current < limit.min || entry.current > limit.max) continue;
    const bool same = std::fabs(requested - entry.current) < kSameCurrentA;
    if (exact && same) {
      chosen = &entry;
      stopped = true;
      break;
    }
    if (entry.current >= requested || same) {
      chosen = candidate;
      stopped = true;
      break;
    }
    candidate = &entry;
  }
  if (!stopped) chosen = candidate;
  // The range is deselected and the current and id are zeroed before the throw, so no earlier
  // selection outlives a failed choice.
  if (chosen == nullptr) {
    SelectRange(Range::kNoRangeId, false, false);
    state_.current = 0.0;
    selectedId_ = 0;
    throw BadParameter(EXC_SOURCE_INSTRUMENT, 0, 0, wxString());
  }
  selectedId_ = chosen->rangeId;
  SelectRange(static_cast<uint32_t>(chosen->rangeId), false, false);
  state_.current = chosen->current;
  return true;
}

// dynamic_cast yields null for a range that is not a CurrentRange, and callers skip those.
const CurrentRange* Transmitter::CurrentRangeAt(unsigned index) const {
  return dynamic_cast<const CurrentRange*>(GetRange(index));
}

// best starts at 0 and only a strictly greater current replaces it. So a tie keeps the earlier
// range, and rangeId keeps the caller's value when no range gives a positive current.
double Transmitter::ChooseCurrentRange(double loadOhm, int& rangeId) {
  double best = 0.0;
  const CurrentRange* last = nullptr;
  for (int i = 0; i < GetRangeCount(); ++i) {
    last = CurrentRangeAt(static_cast<unsigned>(i));
    if (last == nullptr) continue;
    const double candidate = last->MaxCurrentForLoad(loadOhm);
    std::printf("Now try range: %d Max=%f\n", static_cast<int>(last->rangeId), candidate);
    if (candidate > best) {
      std::printf("Select this for now\n");
      best = candidate;
      rangeId = static_cast<int>(last->rangeId);
    }
  }
  if (last == nullptr) {
    std::printf("*** NO select \n");
  } else {
    std::printf("Select range: %d Max=%f\n", rangeId, best);
  }
  return best;
}

int Transmitter::FitCurrentToRanges(double& current, double loadOhm) {
  if (GetRangeCount() == 0) return -1;
  double best = 0.0;
  int bestId = -1;
  for (int i = 0; i < GetRangeCount(); ++i) {
    const CurrentRange* range = CurrentRangeAt(static_cast<unsigned>(i));
    if (range == nullptr) continue;
    // The range's maximum is capped by the requested current. ClampCurrent then lowers it to the
    // limit's max and rejects it below the limit's min. Example: request 3.0 A, ranges giving 2.5
    // and 5.0 A, max 2.5 A: both end at 2.5, and the first range is kept.
    double candidate = std::min(range->MaxCurrentForLoad(loadOhm), current);
    if (ClampCurrent(candidate, true, false) && candidate > best) {
      best = candidate;
      bestId = static_cast<int>(range->rangeId);
    }
  }
  // With no valid range, current is left unchanged and -1 is returned.
  if (bestId != -1) current = best;
  return bestId;
}

wxString Transmitter::StateText() const {
  return wxString::Format("TXState: Req %f I=%f U=%f Pol=%s", state_.requestedCurrent,
                          state_.current, state_.voltage, PolarityName(state_.polarity));
}
