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
