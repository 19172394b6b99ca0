// The sequencer's construction, its phase queue and the services it offers the analyzer.
// The queue is searched from its start: a mark id is matched to the first queued phase
// after the analyzer's current one, so ids that share their low byte after 256 phases are
// told apart by their order.
#include "engine/sequencer.h"

#include <atomic>

#include "layout/acquisition_settings.h"
#include "layout/channel_assignment.h"

namespace {

constexpr int kStateNegativeResistivity = 7;
constexpr int kStateLowCurrent = 8;
constexpr int kMarkIdMask = 0xFF;

std::atomic<Sequencer*> current{nullptr};

}  // namespace

Sequencer* GetSequencer() { return current.load(); }

Sequencer::Sequencer() : assignment_(std::make_unique<ChannelAssignment>()) { current = this; }

Sequencer::~Sequencer() {
  Sequencer* self = this;
  current.compare_exchange_strong(self, nullptr);
}

void Sequencer::ResetMeasure() {
  std::lock_guard<std::mutex> hold(mutex_);
  phaseId_ = 0;
  phaseQueue_.clear();
  analyzerPhaseId_ = -1;
  analyzerState_ = 0;
  analyzerError_ = 0;
  negativeResistivity_ = false;
  lowCurrent_ = false;
}

int Sequencer::QueuePhase(PhaseRequest request) {
  std::lock_guard<std::mutex> hold(mutex_);
  request.id = ++phaseId_;
  phaseQueue_.push_back(std::move(request));
  return phaseId_;
}

int Sequencer::GetAnalyzerState() {
  std::lock_guard<std::mutex> hold(mutex_);
  return analyzerState_;
}

int Sequencer::GetAnalyzerPhaseId() {
  std::lock_guard<std::mutex> hold(mutex_);
  return analyzerPhaseId_;
}

int Sequencer::GetAnalyzerError() {
  std::lock_guard<std::mutex> hold(mutex_);
  return analyzerError_;
}

bool Sequencer::HasNegativeResistivity() {
  std::lock_guard<std::mutex> hold(mutex_);
  return negativeResistivity_;
}

bool Sequencer::HasLowCurrent() {
  std::lock_guard<std::mutex> hold(mutex_);
  return lowCurrent_;
}

wxString Sequencer::GetErrorText() {
  std::lock_guard<std::mutex> hold(mutex_);
  return errorText_;
}

void Sequencer::SetAnalyzerState(int phaseId, int state, int error) {
  std::lock_guard<std::mutex> hold(mutex_);
  analyzerPhaseId_ = phaseId;
  analyzerState_ = state;
  analyzerError_ = error;
  if (state == kStateNegativeResistivity) negativeResistivity_ = true;
  if (state == kStateLowCurrent) lowCurrent_ = true;
  condition_.notify_all();
}

int Sequencer::FindPhaseId(int now, int markId) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = phaseQueue_.begin();
  if (now != -1) {
    auto at = it;
    while (at != phaseQueue_.end() && at->id != now) ++at;
    it = at == phaseQueue_.end() ? at : std::next(at);
  }
  for (; it != phaseQueue_.end(); ++it) {
    if ((it->id & kMarkIdMask) == markId && it->id != -1) return it->id;
  }
  std::printf("**** Error: Can not find correct phaseid (now=%d markid=%d)\n", now, markId);
  return -1;
}

const PhaseRequest* Sequencer::Find(int id) const {
  if (id == -1) return nullptr;
  for (const PhaseRequest& request : phaseQueue_) {
    if (request.id == id) return &request;
  }
  return nullptr;
}

bool Sequencer::CopyPhaseRequest(int id, PhaseRequest& out) {
  std::lock_guard<std::mutex> hold(mutex_);
  const PhaseRequest* request = Find(id);
  if (request == nullptr) return false;
  out = *request;
  return true;
}

int Sequencer::GetPhaseKind(int id) {
  std::lock_guard<std::mutex> hold(mutex_);
  const PhaseRequest* request = Find(id);
  return request ? request->kind : 0;
}

int Sequencer::GetPhaseTxPolarity(int id) {
  std::lock_guard<std::mutex> hold(mutex_);
  const PhaseRequest* request = Find(id);
  return request ? request->polarity : 0;
}

void Sequencer::WritePhaseRequests(FILE* file) {
  std::lock_guard<std::mutex> hold(mutex_);
  ::WritePhaseRequests(file, phaseQueue_);
}

void Sequencer::AddErrorText(const wxString& text) {
  std::lock_guard<std::mutex> hold(mutex_);
  errorText_ += text;
}

void Sequencer::ClearErrorText() {
  std::lock_guard<std::mutex> hold(mutex_);
  errorText_.clear();
}

void Sequencer::WakeWaiters() {
  std::lock_guard<std::mutex> hold(mutex_);
  condition_.notify_all();
}

void Sequencer::Sync() { std::lock_guard<std::mutex> hold(mutex_); }

void Sequencer::CopyAcqSettings(AcqSettings& out) {
  std::lock_guard<std::mutex> hold(mutex_);
  out = assignment_->GetAcqSettings();
}

int Sequencer::GetDatapointId(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetDatapointId(ch);
}

int Sequencer::ChannelHasRxData(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetChannelCode(ch);
}

double Sequencer::GetGeometricFactor(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetGeometricFactor(ch);
}

int Sequencer::GetChannelFlag(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetChannelFlag(ch);
}

int Sequencer::GetChannelRangeId(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetChannelRangeId(ch);
}

void Sequencer::SetChannelDone(int ch) {
  std::lock_guard<std::mutex> hold(mutex_);
  assignment_->SetChannelDone(ch);
}

// Lock order: the sequencer mutex before the Instrument lock that the task's array code takes.
int Sequencer::GetArrayCode() {
  std::lock_guard<std::mutex> hold(mutex_);
  return assignment_->GetArrayCode();
}
