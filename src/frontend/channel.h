// A measuring or output path of the instrument: a named device with a phase part, the ranges
// it owns, the range in use and the one chosen for the next set-up, the electrode pair it is
// connected to for the measure being made, and the channel side of automatic ranging, which
// steps through the ranges until one holds the peak of the "Auto range" phase. Channels have
// no lock of their own: their owner's callers hold the PO lock.
#pragma once

#include <wx/string.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <list>

#include "core/device.h"
#include "frontend/phase.h"
#include "frontend/range.h"

class ElectrodePair;
class Task;

// The electrode pair connected to a channel for the current measure.
struct ChannelElectrodes {
  int channelIndex = -1;
  ElectrodePair* pair = nullptr;  // not owned: the protocol owns its pairs
  bool reversed = false;
  uint8_t spare = 0;
};

// One result of the analyzer for a channel.
struct ChannelValue {
  int channel = 0;
  int index = 0;
  int dataType = 0;
  double value = 0.0;
  double secondValue = 0.0;
  double code = 0.0;  // the converter code behind the value
  int range = 0;
  int status = 0;
};

// Automatic-ranging modes of a channel.
enum AgcMode : int {
  AGC_SEARCHING = 0,
  AGC_SETTLED = 1,
  AGC_FIXED = 2,  // the measure's set-up chose the range; the automatic ranging keeps it
};

// The receiver's channels: 12 measuring channels, then the transmitter's voltage and
// current monitors.
constexpr int kReceiverMeasuringChannels = 12;
constexpr int kTxVoltageMonitorChannel = 12;
constexpr int kTxCurrentMonitorChannel = 13;
constexpr int kReceiverChannelCount = 14;
// Bound of the receiver channels' value history.
constexpr int kReceiverHistorySize = 20;

// "Rx01" to "Rx12" for 0 to 11, "TxU" for 12, "TxI" for 13.
wxString ChannelName(int index);

// The task whose electrodes channel descriptions name: the instrument's loaded task. The
// owner of the instrument installs it at start-up; unset, descriptions name no electrodes.
using ChannelTaskSource = Task* (*)();
void SetChannelTaskSource(ChannelTaskSource source);
ChannelTaskSource GetChannelTaskSource();

struct CalibrationReport;

class Channel : public Device, public Phase {
 public:
  Channel(int number, const wchar_t* name, int historySize);
  ~Channel() override;

  virtual bool IsOutput() const { return false; }
  virtual Range* GetCurrentRange() const { return currentRange_; }
  // The id chosen when a set-up asks for no particular range; none here.
  virtual uint32_t GetDefaultRangeId() const { return Range::kNoRangeId; }
  // Fills the channel and range fields of an analyzer result; the data type and index are
  // not looked at. False: the channel adds no value of its own.
  virtual bool GetRangeInfo(int dataType, int index, ChannelValue* value) const;
  // The name alone, or "%-4s:%s %s" with the connected electrodes' positions. With a pair
  // the caller holds the Instrument lock.
  virtual wxString Describe() const;
  // Chooses the range with the id (the default range for kNoRangeId) and applies it at
  // once; a missing id clears both ranges (clearIfMissing) or chooses the last range
  // without applying it. fixed keeps the automatic ranging from changing the choice.
  virtual void SelectRange(uint32_t id, bool fixed, bool clearIfMissing);
  // The selected range becomes the current one; the decision holds from phaseId on.
  virtual bool ApplyRange(int phaseId);

  // The list takes ownership.
  void AddRange(std::unique_ptr<Range> range);
  int GetRangeCount() const { return static_cast<int>(ranges_.size()); }
  // Null when index is not below the count.
  Range* GetRange(unsigned index) const;
  // The first range with the id, else null.
  Range* FindRange(uint32_t id) const;
  uint32_t GetCurrentRangeId() const { return selectedRangeId_; }
  Range* GetSelectedRange() const { return selectedRange_; }
  // The first range that holds the value, else the last range; null without ranges.
  Range* FindHoldingRange(double value) const;

  void SetElectrodes(const ChannelElectrodes& connection) { connection_ = connection; }
  const ChannelElectrodes& GetElectrodes() const { return connection_; }
  // The connected pair's data-point id; -1 without a pair or a data point.
  int GetDataPointId() const;

  int GetNumber() const { return number_; }
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  int GetAgcMode() const { return agcMode_; }
  // A fixed mode is left only with force.
  void SetAgcMode(int mode, bool force);
  int GetAgcPhaseId() const { return agcPhaseId_; }
  int GetMinSample() const { return minSample_; }
  int GetMaxSample() const { return maxSample_; }

  // Start of automatic ranging for an active channel: every range untested and the current
  // range cleared, so that the selected range is applied at the next set-up.
  void AgcInit(int phaseId);
  // Searches again from the current range, unless it is fixed or already the last range.
  void AgcRestart(int phaseId);
  // Takes the smallest and largest sample of an "Auto range" phase and chooses the most
  // sensitive range that holds the peak; the choice is applied at the next set-up.
  void TrackAgcPeak(int phaseId, int kind, int sampleA, int sampleB);
  // Active, searching, and more than one range to choose from.
  bool IsAgcSearching() const;
  // Active with a selected range that is not yet in use.
  bool HasPendingRange() const;

  // Calibrates every range in list order from the report's task.
  void CalibrateRanges(CalibrationReport* report);

  // Newest first; the oldest is dropped beyond the history size.
  void AddValue(const ChannelValue& value);
  void GetValues(std::list<ChannelValue>& values) const;
  void ClearValues() { history_.clear(); }

 private:
  // Makes the range (or null) the selected one and settles the mode from its AGC state.
  void ChooseRange(Range* range, bool fixed);
  void ResetPeaks() {
    minSample_ = INT_MAX;
    maxSample_ = INT_MIN;
  }

  int number_;  // counted from 0
  RangeList ranges_;
  Range* currentRange_ = nullptr;
  Range* selectedRange_ = nullptr;
  ChannelElectrodes connection_;
  int minSample_ = INT_MAX;
  int maxSample_ = INT_MIN;
  int agcMode_ = AGC_SEARCHING;
  uint32_t selectedRangeId_ = Range::kNoRangeId;
  int agcPhaseId_ = -1;
  bool active_ = false;
  std::deque<ChannelValue> history_;
  int historySize_;
};

// A receiver A/D channel; the converter driver derives from it.
class InputChannel : public Channel {
 public:
  using Channel::Channel;
};

// Prints a channel reference of the protocol dump on standard output: "(*)", "+", "(#n)",
// or nothing for other negative values.
void PrintChannelRef(const int* ref);
