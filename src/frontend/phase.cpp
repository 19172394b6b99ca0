// Phase dispatch. Transitions, registration and removal all run under the PO lock held by the
// caller, so the lists need no lock of their own.
#include "frontend/phase.h"

#include <algorithm>

namespace {

void RemoveFirst(PhaseList& list, Phase* object) {
  const auto found = std::find(list.begin(), list.end(), object);
  if (found != list.end()) {
    list.erase(found);
  }
}

}  // namespace

void Phase::PhaseEnd(ChannelAssignment*, int, int, int) {}

void Phase::PhaseChange(ChannelAssignment* assignment, int kind, int step, int param) {
  RecordTransition(kind, step, param);
  OnPhase(assignment, kind, step);
}

void Phase::OnPhase(ChannelAssignment*, int, int) {}

void Phase::RecordTransition(int kind, int step, int param) {
  param_ = param;
  kind_ = kind;
  step_ = step;
}

void PhaseObjectManager::Add(Phase* object, bool wantsPhaseEnd) {
  if (wantsPhaseEnd) {
    phaseEndMembers_.push_back(object);
  }
  members_.push_back(object);
}

void PhaseObjectManager::Remove(Phase* object) {
  RemoveFirst(members_, object);
  RemoveFirst(phaseEndMembers_, object);
}

void PhaseObjectManager::PhaseChange(ChannelAssignment* assignment, int kind, int step, int param) {
  Phase::PhaseChange(assignment, kind, step, param);
  if (step == kPhaseStepTakesEffect) {
    PhaseEnd(assignment, kind, step, param);
    for (Phase* member : phaseEndMembers_) {
      member->PhaseEnd(assignment, kind, step, param);
    }
    return;
  }
  for (Phase* member : members_) {
    member->PhaseChange(assignment, kind, step, param);
  }
}

namespace {
// A phase's mark id in the sample stream is the low byte of its id.
constexpr int kMarkIdMask = 0xFF;
constexpr double kMsPerSecond = 1000.0;
}  // namespace

void PhaseWait::Reset() {
  waitMs = 0;
  pending = false;
  markId = -1;
  phaseId = -1;
}

void PhaseWait::RaiseWaitMs(double seconds) { waitMs = std::max(waitMs, seconds * kMsPerSecond); }

void PhaseWait::RequestAnalyzerWait(int phaseIdToWaitFor) {
  markId = phaseIdToWaitFor & kMarkIdMask;
  phaseId = phaseIdToWaitFor;
  pending = true;
}

PhaseWait& GetPhaseWait() {
  static PhaseWait wait;
  return wait;
}
