// A task for protocol tests: a line of electrodes 1..n at grid x = index, a station at the
// origin, counters per electrode, data-point rows numbered in item order and a record of the
// marks the task was asked to store.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "layout/protocol.h"

class FakeProtocolTask : public ProtocolTask {
 public:
  struct FakeElectrode {
    int index = 0;
    bool usable = true;
    int ab = 0;
    int mn = 0;
  };

  FakeProtocolTask(int electrodes, Protocol* protocol) : protocol_(protocol) {
    for (int i = 0; i <= electrodes; ++i) electrodes_.push_back(FakeElectrode{i});
  }

  FakeElectrode& At(int index) { return electrodes_[index]; }

  Electrode* FindSpreadItem(const SpreadElectrodeRef& ref) override {
    if (ref.index <= 0 || ref.index >= static_cast<int>(electrodes_.size())) return nullptr;
    return reinterpret_cast<Electrode*>(&electrodes_[ref.index]);
  }
  bool CanBeUsedAs(Electrode* electrode, int) override { return Of(electrode).usable; }
  void AddUsage(Electrode* electrode, bool ab, int delta) override {
    (ab ? Of(electrode).ab : Of(electrode).mn) += delta;
  }
  void ClearUsage() override {
    for (FakeElectrode& e : electrodes_) e.ab = e.mn = 0;
  }
  wxString FormatItemPosition(const SpreadElectrodeRef& ref) override {
    if (!FindSpreadItem(ref)) return "(NOT IN SPREAD)";
    return wxString::Format("%d;0;0;", ref.index);
  }
  bool GetStationPosition(GridPoint* position) override {
    *position = GridPoint();
    return true;
  }
  GridPoint GetElectrodeGridPosition(Electrode* electrode) override {
    GridPoint p;
    p.x = Of(electrode).index;
    return p;
  }
  Protocol* GetProtocol() override { return protocol_; }
  // Rows get ids 1, 2, ... in item order; rows listed in storedMeasured come back measured.
  void CreateDatapoints(Protocol* protocol) override;
  bool MarkDatapointsMeasured(const std::vector<DatapointItem*>& items, int status, int measureId,
                              wxString&) override {
    markCalls.push_back({items, status, measureId});
    for (DatapointItem* item : items) item->MarkStatus(this, status);
    return true;
  }
  int GetArrayCode() override { return 11; }
  void DumpSpread() override {}

  struct MarkCall {
    std::vector<DatapointItem*> items;
    int status;
    int measureId;
  };
  std::vector<MarkCall> markCalls;
  std::set<int> storedMeasured;

 private:
  static FakeElectrode& Of(Electrode* e) { return *reinterpret_cast<FakeElectrode*>(e); }

  std::vector<FakeElectrode> electrodes_;
  Protocol* protocol_;
};

#include "layout/xmlprotocol.h"

inline void FakeProtocolTask::CreateDatapoints(Protocol* protocol) {
  auto* xml = dynamic_cast<XMLProtocol*>(protocol);
  if (!xml) return;
  int id = 0;
  for (const auto& item : xml->Items().Items()) {
    item->datapointId = ++id;
    item->SetStatus(storedMeasured.count(id) ? 1 : 0);
  }
}

// A pair of the given roles, optionally on a receiver channel.
inline ElectrodePair Pair(int first, int second, bool tx, int channel = kChannelNotGiven) {
  ElectrodePair pair({first, tx ? ROLE_A : ROLE_M}, {second, tx ? ROLE_B : ROLE_N});
  pair.channel = channel;
  return pair;
}

inline std::unique_ptr<ProtocolMeasure> Measure(std::vector<ElectrodePair> pairs) {
  auto measure = std::make_unique<ProtocolMeasure>();
  measure->pairs = std::move(pairs);
  return measure;
}
