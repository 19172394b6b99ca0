// The records a protocol holds in memory: measures read from the file, their electrode pairs,
// and the data points the pairs produce for the current task. Equal data points of different
// measures share one item; the items keep the electrodes' usage counters in step.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "layout/geometry.h"
#include "layout/switch_address.h"

class Electrode;
class ProtocolTask;
class DatapointItem;
struct GridPoint;
struct WorldPoint;

// Electrode roles in references, pairs, the spread's lookups and the switch.
enum ElectrodeRole : int { ROLE_G = 0, ROLE_A = 1, ROLE_B = 2, ROLE_M = 3, ROLE_N = 4 };

// Channel values of a pair besides a channel index (0 = first receiver channel).
constexpr int kChannelNotGiven = -2;
constexpr int kChannelRemaining = -3;
constexpr int kChannelAll = -4;

// An electrode of the task's spread by index and role; resolved only against the spread.
struct SpreadElectrodeRef {
  int index = -1;
  int role = ROLE_G;
};

// A receiver set-up that a measure asks for instead of the defaults.
struct ExtraSetup {
  std::vector<ExternalUnitConfig> switchEntries;
  double expectedValue = 0.0;
  int connectionFlags = 0;  // bit 0 "4.096", bit 1 "1.25", bit 3 "ref"
  int rangeId12 = -1;       // voltage monitor channel
  bool rangeFlag12 = false;
  int rangeId13 = -1;  // current monitor channel
  bool rangeFlag13 = false;
  std::vector<wxString> externTexts;
};

class ElectrodePair {
 public:
  ElectrodePair() = default;
  ElectrodePair(SpreadElectrodeRef first, SpreadElectrodeRef second)
      : first(first), second(second) {}

  bool IsTx() const;
  bool IsRx() const;

  // The spread electrode of the first (or second) reference; null when it does not resolve.
  Electrode* GetElectrode(ProtocolTask* task, bool firstRef) const;
  // Both electrodes exist and may serve in their roles.
  bool Resolves(ProtocolTask* task) const;
  // Adds delta to the AB (Tx pair) or MN (Rx pair) counter of each resolving electrode.
  void AddUsage(ProtocolTask* task, int delta) const;
  // This pair's part of a data-point key.
  wxString Describe(ProtocolTask* task) const;
  // An Rx pair that resolves and whose data point (if any) is pending and of a wanted type.
  bool IsMeasurable(ProtocolTask* task) const;
  void Dump(ProtocolTask* task) const;

  SpreadElectrodeRef first;
  SpreadElectrodeRef second;
  int channel = kChannelNotGiven;
  // Focus point in metres of the data point this pair produces.
  GeoPoint focusPoint;
  wxString text;
  int rangeId = -1;
  bool rangeFlag = false;
  int Mode = 0;
  double ModeValue = 0.0;
  int Prio = 0;
  DatapointItem* datapoint = nullptr;  // not owned: the protocol's key map owns items
};

class ProtocolMeasure {
 public:
  ExtraSetup* GetExtraSetup() const { return extraSetup.get(); }
  void SetExtraSetup(std::unique_ptr<ExtraSetup> setup) { extraSetup = std::move(setup); }

  bool HasTxPair() const;
  int ReleaseTx(ProtocolTask* task);
  // Reserves the counters of its pending data points; the number of Rx pairs reserved.
  int Reserve(ProtocolTask* task);
  // Every Tx pair resolves and some Rx pair is measurable and not yet measured.
  bool HasPendingRx(ProtocolTask* task) const;
  bool CheckAndCountRx(ProtocolTask* task) const { return HasPendingRx(task); }
  int CountRxPairs(ProtocolTask* task, bool pendingOnly) const;
  // Data code (Mode) and value of the first Rx pair that has one.
  int FindRxData() const;
  double GetRxValue() const;
  void Dump(ProtocolTask* task) const;

  std::vector<ElectrodePair> pairs;
  std::unique_ptr<ExtraSetup> extraSetup;
};

// Data-point items of a protocol by key, in insertion order, so that the task's data-point
// rows are always created in the same order.
class DatapointKeyMap {
 public:
  DatapointItem* Find(const std::string& key) const;
  DatapointItem* Insert(const std::string& key, std::unique_ptr<DatapointItem> item);
  void Clear();
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // Items in insertion order.
  const std::vector<std::unique_ptr<DatapointItem>>& Items() const { return items_; }

 private:
  std::vector<std::unique_ptr<DatapointItem>> items_;
  std::unordered_map<std::string, DatapointItem*> index_;
};

class DatapointItem {
 public:
  int GetMode() const;
  double GetModeValue() const;
  bool AcceptsDataType(ProtocolTask* task) const;
  bool IsPending(ProtocolTask* task) const;
  void SetStatus(int value) { status = value; }
  void ResetStatus(ProtocolTask*) { status = 0; }
  // Stores the status and releases the counters of every linked pair.
  void MarkStatus(ProtocolTask* task, int value);
  WorldPoint GetFocusPoint(ProtocolTask* task) const;
  void SetFocusPoint(ProtocolTask* task, const WorldPoint& point);
  // Grid positions of A, B, M, N for the task's current station; unresolved ones untouched.
  void GetElectrodePositions(ProtocolTask* task, GridPoint& a, GridPoint& b, GridPoint& m,
                             GridPoint& n) const;
  // The key text: every pair's Describe, concatenated.
  std::string Key(ProtocolTask* task) const;
  // True when both references of every pair name an electrode of the task's spread; an item
  // without it has no positions and is never measured.
  bool ElectrodesInSpread(ProtocolTask* task) const;
  void Dump(ProtocolTask* task) const;

  std::vector<ElectrodePair> pairs;
  int status = 0;
  int datapointId = 0;
  double geometricFactor = 1.0;
  std::vector<ElectrodePair*> links;
};

// Called by the protocol for each measure in list order once the old items are gone.
void BuildDatapoints(ProtocolMeasure& measure, DatapointKeyMap& map, ProtocolTask* task);

// Text of a channel value in dumps: "(*)" all, "+" remaining, "(#n)" a channel.
wxString ChannelText(int channel);
