// The 250 W transmitter board: a transmitter that owns the SPI link to its controller and
// drives it from the phases of a measure (limits, automatic set-up, output on and off,
// polarity, fault checks), runs the electrode contact test and answers the pages' questions.
// It meets the receiver side's FPGA and the link here in the engine. Every use runs under the
// PO lock held by the caller. Switching the output off is checked: a failed off exchange is
// repeated confirmed, and when that fails too the handler throws instead of going on.
#pragma once

#include <cstdint>
#include <functional>

#include "frontend/transmitter.h"
#include "txswitch/tx_spi.h"

// The transmitter's device path.
constexpr const char* kTransmitterDevicePath = "/dev/spidev0.1";

class S2Transmitter : public Transmitter {
 public:
  // Opens the link on spiDevice, reads the controller's identity, restarts the link and reads
  // the "/TX/" configuration keys. The phase part registers with manager (may be null).
  S2Transmitter(const char* spiDevice, PhaseObjectManager* manager,
                const TxLinkTiming& timing = TxLinkTiming());
  // Puts the output into standby first (a controller in its reset pause is left to reach it).
  ~S2Transmitter() override;

  bool SetupPending() override { return setupPending_; }
  bool CheckCurrentRange(ChannelAssignment* assignment) override;
  double MaxPower() override;
  bool QueryB() override { return true; }
  bool PrepareElectrodeTest(ChannelAssignment* assignment) override;
  // The same set-up for a run's electrode test: the link's reset pause (seconds) is waited out
  // as the run's phases wait for it (WaitForLink), so that a stop ends the wait at once and the
  // boards are left to others meanwhile. On the measuring thread only.
  bool PrepareRunElectrodeTest(ChannelAssignment* assignment);
  bool EndElectrodeTest(ChannelAssignment* assignment) override;
  bool ElectrodeTest(ChannelAssignment* assignment, Electrode* electrode,
                     Project* project) override;
  void Standby() override;
  void Stop() override { Standby(); }
  void Restart() override;
  // False while the emergency stop is pressed, and whenever the link cannot tell; in the pause
  // after a reset, without an exchange, what the controller told last (released before it
  // told anything: a run started then meets an engaged stop at its transmitter's set-up).
  bool EmergencyStopReleased() override;
  bool KeepAlive() override;
  // 1 while the emergency-stop channel reads 0 or no controller protocol is selected, else 0;
  // kStopStateUnknown during the pause after a reset, when the controller answers nothing:
  // asking then would wait out the pause (seconds) on the idle manager's thread.
  static constexpr int kStopStateUnknown = -1;
  int GetStopState();
  wxString InfoText() override;
  wxString SoftwareText() override;
  bool IsReady() override;
  bool UsesReadyLine() override { return link_.FastMode(); }
  bool GetRangeInfo(int dataType, int index, ChannelValue* value) const override;

  // A complete set-up outside the phase plan; the status word.
  uint32_t Setup(const TXState& state);

  // Phase part: step 1 arrives through PhaseEnd, steps 0, 2 and 3 through OnPhase.
  void PhaseEnd(ChannelAssignment* assignment, int kind, int step, int param) override;
  void OnPhase(ChannelAssignment* assignment, int kind, int step) override;
  void OnPhaseEnd(ChannelAssignment* assignment, int kind, int step, int param);

  TxSpi& Link() { return link_; }
  uint32_t GetSetupStatus() const { return setupStatus_; }
  uint32_t GetFaultStatus() const { return faultStatus_; }
  bool UsesMarginSetting() const { return useMarginSetting_; }
  bool UsesPowerLossSetting() const { return usePowerLossSetting_; }
  bool UsesVoltageRegulatorGain() const { return useVoltageRegulatorGain_; }
  double GetVoltageRegulatorGain() const { return voltageRegulatorGain_; }
  int GetExtra27Raw() const { return extra27Raw_; }
  int GetExtra27Value() const { return extra27Value_; }
  int GetExtra28Raw() const { return extra28Raw_; }
  int GetExtra28Value() const { return extra28Value_; }

 private:
  // The voltage, power, power-loss and margin limits of the measure's settings.
  void TakeOverLimits(ChannelAssignment* assignment);
  // Step 0 of "TXSetup": the limits to the controller, the margin from marginLow.
  void SendLimits(float marginLow);
  // Step 3 of "TXSetup": throws when the set-up found no working point.
  void EvaluateSetup();
  // Step 0 of "RES".
  void CheckFaultsOfMeasure();
  // Step 0 of "Done".
  void ReadExtraValues();
  void OutputOn();
  // Plain off; when that exchange fails, off again confirmed: the flags of the last try.
  int SwitchOutputOff();
  // SwitchOutputOff, throwing when the output may still be on.
  void OutputOff();
  // Waits until the link may exchange again; within a measure a stop ends the wait with the
  // sequencer's RunStopped.
  void WaitForLink();
  // The electrode test's set-up; waitForLink, when given, waits out a reset pause before the
  // next exchange, else that exchange waits it out itself.
  bool PrepareElectrodeTestWaiting(ChannelAssignment* assignment,
                                   const std::function<void()>& waitForLink);
  // Changes pattern bytes (-1 keeps a byte) of the hardware holder.
  void SetPattern(int byte4, int byte5, bool clearLow, int line);
  float StatusFloat(size_t payloadOffset) const;
  int StatusI16(size_t payloadOffset) const;
  uint8_t StatusByte(size_t payloadOffset) const;

  TxSpi link_;
  uint32_t setupStatus_ = 0;
  uint32_t faultStatus_ = 0;
  bool useMarginSetting_ = false;
  bool usePowerLossSetting_ = false;
  bool useVoltageRegulatorGain_ = false;
  double voltageRegulatorGain_ = 0.6;
  int extra27Raw_ = 0;
  int extra27Value_ = 0;
  int extra28Raw_ = 0;
  int extra28Value_ = 0;
  // The emergency stop as the controller last reported it (under the PO lock).
  bool stopReleased_ = true;
};

// The transmitter's part of a transmitter error's dialog text: its channel description (with
// the electrodes it drives; the caller holds the Instrument lock), the estimated load and the
// output current where the transmitter reports them, and the status text of statusWord.
wxString TransmitterErrorText(const Transmitter& transmitter, uint32_t statusWord);
