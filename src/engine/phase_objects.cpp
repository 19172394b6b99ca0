// The hardware holder. Its objects unregister from the phase lists in their own destructors,
// so they are destroyed while the holder's lists still exist.
#include "engine/phase_objects.h"

#include <algorithm>

namespace {

PhaseObjects* phaseObjects = nullptr;

}  // namespace

PhaseObjects::~PhaseObjects() {
  bus_.reset();
  switch_.reset();
  receiver_.reset();
  transmitter_.reset();
}

void PhaseObjects::SetTransmitter(std::shared_ptr<S2Transmitter> device,
                                  EmergencyStopTest emergencyStopClear) {
  transmitter_ = std::move(device);
  emergencyStopClear_ = std::move(emergencyStopClear);
}

void PhaseObjects::GetOutputPattern(uint8_t out[kOutputCount]) const {
  std::copy(outputPattern_.begin(), outputPattern_.end(), out);
}

void PhaseObjects::SetOutputPattern(const uint8_t pattern[kOutputCount]) {
  std::copy(pattern, pattern + kOutputCount, outputPattern_.begin());
}

int PhaseObjects::CheckReady(bool transmitterNeeded) const {
  if (!switch_) {
    return kNoSwitch;
  }
  if (!receiver_) {
    return kNoReceiver;
  }
  if (!transmitter_) {
    return kNoTransmitter;
  }
  if (transmitterNeeded && !(emergencyStopClear_ && emergencyStopClear_())) {
    return kEmergencyStopEngaged;
  }
  return kHardwareReady;
}

void PhaseObjects::PhaseEnd(ChannelAssignment*, int, int, int) { savedPattern_ = outputPattern_; }

void PhaseObjects::OnPhase(ChannelAssignment*, int kind, int step) {
  if (kind != kPhaseKindInit || step != 0) {
    return;
  }
  savedPattern_[kInitOutput] = 1;
  outputPattern_ = savedPattern_;
}

void CreatePhaseObjects() {
  delete phaseObjects;
  phaseObjects = new PhaseObjects();
}

PhaseObjects* GetPhaseObjects() { return phaseObjects; }

void DestroyPhaseObjects() {
  delete phaseObjects;
  phaseObjects = nullptr;
}
