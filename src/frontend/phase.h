// The phase interface of the hardware objects and the manager that passes every phase
// transition on to the objects registered with it: steps 0, 2 and 3 to every member in order
// of registration, step 1 only to the manager's own end-of-phase handler and to the members
// that asked for it. The lists never own their members.
#pragma once

#include <vector>

#include "frontend/phase_kinds.h"

class ChannelAssignment;

// The step at which a phase takes effect; it goes to PhaseEnd, not PhaseChange.
constexpr int kPhaseStepTakesEffect = 1;

class Phase {
 public:
  Phase() = default;
  virtual ~Phase() = default;
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

  // Called with step 1 by a manager; does nothing by default.
  virtual void PhaseEnd(ChannelAssignment* assignment, int kind, int step, int param);
  // Records the transition, then runs OnPhase.
  virtual void PhaseChange(ChannelAssignment* assignment, int kind, int step, int param);
  // The object's phase handler; does nothing by default. The param is GetParam().
  virtual void OnPhase(ChannelAssignment* assignment, int kind, int step);

  int GetParam() const { return param_; }
  int GetKind() const { return kind_; }
  int GetStep() const { return step_; }

 protected:
  void RecordTransition(int kind, int step, int param);

 private:
  int param_ = 0;
  int kind_ = 0;
  int step_ = 0;
};

// Phase pointers that the list does not own.
using PhaseList = std::vector<Phase*>;

class PhaseObjectManager : public Phase {
 public:
  // Registers an object; with wantsPhaseEnd it also receives step 1 through PhaseEnd. A second
  // registration is not detected.
  void Add(Phase* object, bool wantsPhaseEnd);
  // Takes the object's first entry out of both lists; the object itself is left alone.
  void Remove(Phase* object);

  void PhaseChange(ChannelAssignment* assignment, int kind, int step, int param) override;

  const PhaseList& Members() const { return members_; }
  const PhaseList& PhaseEndMembers() const { return phaseEndMembers_; }

 private:
  PhaseList members_;
  PhaseList phaseEndMembers_;
};

// The receiver's request for a wait in the current phase: how long the phase lasts from its
// switch, and whether the sequencer must wait for the analyzer to finish the phase (the
// automatic ranging asks for it). Used by the measuring thread only.
struct PhaseWait {
  double waitMs = 0;
  bool pending = false;
  // The phase's mark id in the sample stream (its low 8 bits), -1 after a reset.
  int markId = -1;
  // The full phase id: the analyzer reports full ids, so the wait uses this one and phases
  // past the 255th of a measure wait like the first ones.
  int phaseId = -1;

  void Reset();
  // The wait becomes seconds when that is longer.
  void RaiseWaitMs(double seconds);
  void RequestAnalyzerWait(int phaseIdToWaitFor);
};
PhaseWait& GetPhaseWait();
