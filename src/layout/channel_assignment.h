// The set-up of the measure being measured: which protocol measure, the acquisition settings
// that apply, the default receiver set-up and, for each of the 14 receiver channels, the
// receiver pair it measures. The sequencer owns one; it takes no lock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/acquisition_settings.h"
#include "layout/protocol_items.h"

class ProtocolTask;

// A receiver channel's connection: its number (-1 free), the receiver pair measured on it,
// the switch set-up's flag and whether the channel has reached the error limit.
struct ChannelConnection {
  int channel = -1;
  ElectrodePair* pair = nullptr;
  uint8_t flag = 0;
  uint8_t done = 0;
};

class ChannelAssignment {
 public:
  // Receiver channels and monitors.
  static constexpr int kChannelCount = 14;

  ChannelAssignment();
  virtual ~ChannelAssignment();
  ChannelAssignment(const ChannelAssignment&) = delete;
  ChannelAssignment& operator=(const ChannelAssignment&) = delete;

  // Forgets the measure and its per-measure state; the channel entries stay.
  void Clear();
  void SetAcqSettings(const AcqSettings& settings) { settings_ = settings; }
  const AcqSettings& GetAcqSettings() const { return settings_; }
  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }
  void SetMeasure(ProtocolMeasure* measure);
  ProtocolMeasure* GetMeasure() const { return measure_; }
  bool IsValid() const { return valid_ != 0; }
  void SetRepeat(int count) { repeat_ = count; }
  // The task whose data points the measure belongs to; set by the protocol with the measure.
  void SetTask(ProtocolTask* task) { task_ = task; }
  ProtocolTask* GetTask() const { return task_; }
  void SetMeasureId(int id) { measureId_ = id; }
  int GetMeasureId() const { return measureId_; }
  // The protocol's switching counters, zeroed when it starts again from its first measure.
  void ResetCounters();
  int GetCounter(int i) const { return i >= 0 && i < kCounterCount ? counts_[i] : 0; }

  // Mode 0: the measure still has a measurable, unmeasured Rx pair. Modes 1 to 3: counts the
  // repetitions down.
  bool HasMeasurableRx();
  bool MeasureHasTxPair() const;
  // The receiver set-up: the measure's own extra set-up when it has one, else the defaults.
  void GetRxSetup(ExtraSetup* setup) const;
  // Marks each distinct data point of the channels' pairs once; the number marked, or -1 with
  // the reason in failure when the marks could not be stored (nothing is marked then).
  int MarkMeasured(int status, wxString& failure);

  // Channel queries; n = -1 is the first entry with a pair. Out of range: the defaults.
  uint8_t GetChannelFlag(int n) const;
  int SetChannelDone(int n);
  int GetDatapointId(int n) const;
  int GetChannelCode(int n) const;
  double GetGeometricFactor(int n) const;
  int GetChannelRangeId(int n) const;
  int GetArrayCode() const;

  std::vector<ChannelConnection>& Channels() { return channels_; }
  // The relay addresses the switch applies for this set-up, in order.
  std::vector<ExternalUnitConfig>& RelayList() { return relayList_; }

 private:
  static constexpr int kCounterCount = 5;
  const ChannelConnection* Entry(int n) const;
  const DatapointItem* DatapointOn(int n) const;

  int measureId_ = -1;
  int work_[5] = {0, 0, 0, 0, 0};
  ProtocolMeasure* measure_ = nullptr;
  int repeat_ = 0;
  int mode_ = 0;
  ExtraSetup rxSetup_;
  uint8_t valid_ = 0;
  int counts_[kCounterCount] = {0, 0, 0, 0, 0};
  AcqSettings settings_;
  std::vector<ChannelConnection> channels_;
  std::vector<ExternalUnitConfig> relayList_;
  ProtocolTask* task_ = nullptr;
};
