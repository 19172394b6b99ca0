// The current source as a channel that takes part in the phases: its output limits, its
// polarity, the output it measures and what every transmitter offers the engine and the
// pages. This model is complete but passive: its operations answer neutral defaults and a
// concrete board overrides them. The choice of a current range or a fixed current for a load
// serves transmitters that carry such lists. No lock of its own: callers hold the PO lock.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "frontend/channel.h"

class ChannelAssignment;
class Electrode;
class Project;
struct PhaseRange;

// An output channel: a channel that answers "output".
class OutputChannel : public Channel {
 public:
  using Channel::Channel;
  bool IsOutput() const override { return true; }
};

// Ids of the output limit table (there is no id 3).
enum TxLimitId : unsigned {
  kTxLimitCurrent = 0,
  kTxLimitVoltage = 1,
  kTxLimitPower = 2,
  kTxLimitPowerLoss = 4,
  kTxLimitMargin = 5,
};
constexpr unsigned kTxLimitSlots = 6;

struct TxLimit {
  double min = 0.0;
  double max = 0.0;
};

// The transmitter's requested and measured output and its limits.
struct TXState {
  double requestedCurrent = 0.001;  // A
  double setupValue = 0.0;          // what an automatic set-up sends
  int polarity = 1;                 // 1 positive, -1 negative
  // By limit id; slot 3 stays unused.
  std::array<TxLimit, kTxLimitSlots> limits{{
      {0.0005, 2.5},  // current, A
      {0.0, 600.0},   // voltage, V
      {0.0, 250.0},   // power, W
      {0.0, 0.0},     // no id 3
      {10.0, 25.0},   // power loss in the transmitter, W
      {1.0, 1.12},    // load variation margin, factor
  }};
  double voltage = 0.0;  // measured, V
  double current = 0.0;  // measured, A
};

// One output current range of a transmitter with a 12-bit output converter.
class CurrentRange : public Range {
 public:
  CurrentRange(int rangeId, double maxCurrent, double maxVoltage, double maxPower,
               double fullScale);

  double FullScale() const override { return fullScale; }
  void ResetDefaults() override {}
  wxString ConfigBase() const override { return "/Transmitter"; }

  // The highest current the range can drive into the load; a load of 1 mΩ or less counts as
  // a short and leaves the range's own maximum.
  double MaxCurrentForLoad(double loadOhm) const;

  double maxCurrent;  // A
  double fullScale;   // A
  double maxVoltage;  // V
  double maxPower;    // W
};

struct FixedCurrent {
  double current;  // A
  int rangeId;
};
// In ascending order of current.
using FixedCurrentList = std::vector<FixedCurrent>;

class Transmitter : public OutputChannel {
 public:
  // Channel 0 with a history of 20 values; the phase part registers with manager (may be
  // null) for step-1 calls, under the PO lock.
  Transmitter(const wchar_t* name, PhaseObjectManager* manager);
  ~Transmitter() override;

  // Whether a set-up of the output is due; this model clears the flag as it answers.
  virtual bool SetupPending();
  // Called before each measure's set-up; this model only marks a set-up as due.
  virtual bool CheckCurrentRange(ChannelAssignment* assignment);
  virtual double MaxPower();
  virtual bool QueryA() { return false; }
  virtual bool QueryB() { return false; }
  // Appends the present range of the channel as the analyzer records it.
  virtual void AppendCurrentRange(std::list<PhaseRange>& ranges) const;
  virtual bool PrepareElectrodeTest(ChannelAssignment*) { return true; }
  virtual bool EndElectrodeTest(ChannelAssignment*) { return true; }
  virtual bool ElectrodeTest(ChannelAssignment*, Electrode*, Project*) { return true; }
  virtual void Standby() {}
  virtual void Stop() {}
  virtual void Restart() {}
  virtual bool EmergencyStopReleased() { return true; }
  virtual bool KeepAlive() { return true; }
  virtual wxString InfoText() { return wxString(); }
  virtual wxString SoftwareText() { return wxString(); }
  virtual bool IsReady() { return true; }
  virtual bool UsesReadyLine() { return false; }

  // The min or max of a limit id; other ids are ignored when set and read 0.0.
  void SetLimit(unsigned id, bool isMin, double value);
  double GetLimit(unsigned id, bool isMin) const;
  void SetPolarity(int polarity) { state_.polarity = polarity; }
  // A new request: the measured output is forgotten and the polarity is positive again.
  void SetRequest(double current);
  double GetCurrent() const { return state_.current; }
  int GetSelectedId() const { return selectedId_; }
  const TXState& GetState() const { return state_; }

  // Holds value to the current limits where asked; true (value stored) when it then lies
  // inside them, false (value unchanged) otherwise.
  bool ClampCurrent(double& value, bool toMax, bool toMin) const;
  // The largest fixed current below the request (or equal to it, with exact); throws
  // BadParameter when there is none.
  bool ChooseFixedCurrent(double requested, bool exact);
  // The range that lets the most current flow into the load, with traces; the best current.
  double ChooseCurrentRange(double loadOhm, int& rangeId);
  // As ChooseCurrentRange, within the current limits: the range id (-1: none), and current
  // becomes the best valid current.
  int FitCurrentToRanges(double& current, double loadOhm);

  wxString StateText() const;

  void SetRestartLink(bool restart) { restartLink_ = restart; }
  bool GetRestartLink() const { return restartLink_; }
  bool GetReloadLimits() const { return reloadLimits_; }
  FixedCurrentList& FixedCurrents() { return fixedCurrents_; }

 protected:
  // A current range of the channel's list, or null.
  const CurrentRange* CurrentRangeAt(unsigned index) const;

  TXState state_;
  int selectedId_ = 0;
  bool restartLink_ = false;
  bool setupPending_ = false;
  bool reloadLimits_ = false;
  FixedCurrentList fixedCurrents_;

 private:
  PhaseObjectManager* manager_;
};
