// The serial bus to the external units: KM20-32 electrode selectors (switch id 2) or the
// ROZIVO borehole probe (switch id 3). Detects the units a task needs before a run; during
// the run the internal relay switch asks it, through ExternalSwitch, to apply each measure's
// external selection, to connect electrodes for the electrode test and to release. Unit
// failures are recorded and turned into a SwitchError at the next CheckReady. Every operation
// runs on the caller's thread with the PO lock held; the bus thread only waits on its queue.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

#include "layout/switch_address.h"
#include "txswitch/bus.h"
#include "txswitch/external_switch.h"
#include "txswitch/km2032_control.h"

// Waits of the bus itself; tests shorten them, the defaults are the instrument's.
struct SspBusWaits {
  int pollMs = 500;  // the bus thread's queue wait
  int sondModeSettleMs = 50;
  KM2032Waits units;
};

class SspBus : public Rs232Bus, public ExternalSwitch {
 public:
  static constexpr const char* kName = "SspBus";

  explicit SspBus(const std::string& device, const SspBusWaits& waits = SspBusWaits());
  ~SspBus() override;

  int Poll() override;

  // Detects the units the configuration needs: true when they answer, false for a
  // configuration without external units; throws SwitchError when units are missing.
  bool DetectUnits(const ExternalUnitConfig& config);
  bool CheckReady() override;
  void Connect(int mode, const ExternalUnitConfig& electrode) override;
  void PrepareElectrodeTest() override;
  void Release() override;
  void ApplySelection(std::vector<ExternalUnitConfig> records) override;
  bool SetSondMode(int mode) override;
  // Disconnects everything; the bus is then not ready and its errors are cleared.
  void DisconnectAll();
  wxString StatusText() const;

  bool IsReady() const { return ready_; }
  bool HasError() const { return error_; }
  int LastError() const { return lastError_; }
  const ExternalUnitConfig& Config() const { return config_; }
  KM2032Control& Control() { return control_; }

 private:
  void RecordResult(int result);
  void ClearErrors();
  bool IsProbe() const { return config_.switchId == SWITCH_ID_PROBE; }

  SspBusWaits waits_;
  bool ready_ = false;
  bool error_ = false;
  int lastError_ = 0;
  ExternalUnitConfig config_{-1, -1, -1, 0, 0, true};
  KM2032Control control_;
};
