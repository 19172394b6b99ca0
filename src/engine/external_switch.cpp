// Detection and release of the external units around a run. The bus is looked up again under
// each PO lock, since it belongs to the hardware holder and not to this code.
#include "engine/external_switch.h"

#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "layout/spread.h"
#include "layout/switch_address.h"
#include "txswitch/ssp_bus.h"

namespace {

constexpr int kDetectionTries = 3;

SspBus* ExternalUnitBus() {
  PhaseObjects* objects = GetPhaseObjects();
  return objects != nullptr ? objects->GetSspBus() : nullptr;
}

}  // namespace

void PrepareExternalSwitch(bool* ready, bool* used) {
  *ready = false;
  if (used != nullptr) *used = false;
  ExternalUnitConfig selectors;
  ExternalUnitConfig probe;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    Instrument* instrument = GetInstrument();
    Spread* spread = instrument != nullptr ? instrument->GetSpread() : nullptr;
    if (spread == nullptr) return;
    selectors = spread->GetLastSwitchAddress(SWITCH_ID_EXTERNAL);
    probe = spread->GetLastSwitchAddress(SWITCH_ID_PROBE);
  }
  const ExternalUnitConfig* wanted = nullptr;
  if (selectors.IsValid()) {
    wanted = &selectors;
  } else if (probe.IsValid()) {
    wanted = &probe;
  } else {
    return;
  }
  // The spread needs the units, whether or not the bus to them exists.
  if (used != nullptr) *used = true;
  POLocker lock(__FILE__, __LINE__);
  SspBus* bus = ExternalUnitBus();
  if (bus == nullptr) return;
  for (int attempt = 0; attempt < kDetectionTries && !*ready; ++attempt) {
    *ready = bus->DetectUnits(*wanted);
  }
}

void ReleaseExternalSwitch() {
  POLocker lock(__FILE__, __LINE__);
  if (SspBus* bus = ExternalUnitBus()) bus->DisconnectAll();
}
