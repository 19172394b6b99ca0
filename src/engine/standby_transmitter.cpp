// The standby guard. It runs in destructors, also while an exception unwinds; the standby
// reports link failures by its result and never throws.
#include "engine/standby_transmitter.h"

#include "core/locks.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"

StandbyTransmitter::~StandbyTransmitter() {
  if (done) return;
  POLocker lock("transmitter", __LINE__);
  if (standby_) {
    standby_();
    return;
  }
  PhaseObjects* objects = GetPhaseObjects();
  if (objects == nullptr) return;
  if (S2Transmitter* transmitter = objects->GetTransmitter()) transmitter->Standby();
}
