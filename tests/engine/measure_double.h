// A recording stand-in for one measure: the phase kinds it saw, the groups it had, the marks
// it was given, scripted ranging answers and failures thrown where the external units are
// checked, one per attempt; around a run and an electrode test, the calls it had and the
// electrodes it tested.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sequencer.h"
#include "frontend/phase.h"
#include "frontend/phase_kinds.h"
#include "layout/acquisition_settings.h"
#include "layout/electrode.h"

namespace measure_double {

struct Record {
  PhaseObjectManager manager;
  std::vector<int> kinds;
  std::vector<int> ids;
  int polaritySwitches = 0;
  // Groups left to measure, whether the measure has a Tx pair, the marks given.
  int groups = 1;
  bool hasTx = true;
  bool onChannels = true;  // the switching put the group's pairs on channels
  std::vector<int> marks;
  int setups = 1;  // TXSetup phases wanted per attempt
  int setupsLeft = 0;
  std::deque<bool> autoRanging;  // answers of IsAutoRanging, false when empty
  std::deque<bool> rangeChange;  // answers of RangeChangePending, false when empty
  // Called in the stage 0 of every phase.
  std::function<void(int kind)> onPhase;
  // One entry per attempt, run (and so thrown) where the external units are checked; an
  // empty entry or none: the attempt goes on.
  std::deque<std::function<void()>> failures;
  // Called where the sequencer reads the transmitter's diagnostics for a question.
  std::function<void()> onDiagnostics;
  // A run: measures the protocol still selects, whether the multimeter and the external
  // units answer, and the calls around the run in order.
  int measures = 0;
  bool multimeter = false;
  ExternalUnits units = ExternalUnits::kReady;
  std::vector<std::string> calls;
  // The electrode test: the ids of the electrodes tested, in order, and what testing one
  // does (without it the electrode reads "OK").
  std::vector<int> tested;
  std::function<void(Electrode&)> onTest;
};

class RecordingMember : public Phase {
 public:
  explicit RecordingMember(Record& record) : record_(record) {}
  void OnPhase(ChannelAssignment*, int kind, int step) override {
    if (step != 0) return;
    record_.kinds.push_back(kind);
    record_.ids.push_back(GetParam());
    if (kind == kPhaseKindPolaritySwitch) ++record_.polaritySwitches;
    if (kind == kPhaseKindInit) record_.setupsLeft = record_.setups;
    if (record_.onPhase) record_.onPhase(kind);
  }

 private:
  Record& record_;
};

class RecordingHardware : public SequencerHardware {
 public:
  explicit RecordingHardware(Record& record) : record_(record) {}
  PhaseObjectManager* Manager() override { return &record_.manager; }
  void KeepAlive() override {}
  // The polarity of the stacking loop: toggled by every polarity switch.
  int TxPolarity() override { return record_.polaritySwitches % 2; }
  void AddPhaseRanges(PhaseRequest&) override {}
  void RequestTransmitterReset() override {}
  wxString TxDiagnostics() override {
    if (record_.onDiagnostics) record_.onDiagnostics();
    return wxString();
  }
  void RestartRead() override {}
  void CheckExternalReady() override {
    if (record_.failures.empty()) return;
    std::function<void()> fail = std::move(record_.failures.front());
    record_.failures.pop_front();
    if (fail) fail();
  }
  bool ConnectMultimeter() override {
    if (record_.multimeter) record_.calls.push_back("40");
    return record_.multimeter;
  }
  void DisconnectMultimeter() override { record_.calls.push_back("41"); }
  ExternalUnits PrepareExternalUnits() override {
    record_.calls.push_back("prepare");
    return record_.units;
  }
  void ReleaseExternalUnits() override { record_.calls.push_back("release"); }
  bool SelectNextMeasure(ChannelAssignment&) override {
    if (record_.measures == 0) return false;
    --record_.measures;
    record_.groups = 1;
    return true;
  }
  void ElectrodeTestBegin(ChannelAssignment&) override { record_.calls.push_back("test begin"); }
  void TestElectrodeContact(ChannelAssignment&, Electrode& electrode) override {
    record_.tested.push_back(electrode.GetId());
    if (record_.onTest) {
      record_.onTest(electrode);
    } else {
      electrode.SetTestStatus(TEST_OK);
    }
  }
  void ElectrodeTestEnd(ChannelAssignment&) override { record_.calls.push_back("test end"); }
  bool IsAutoRanging() override { return Pop(record_.autoRanging); }
  bool RangeChangePending() override { return Pop(record_.rangeChange); }
  bool TxNeedsSetup() override {
    if (record_.setupsLeft == 0) return false;
    --record_.setupsLeft;
    return true;
  }
  bool HasMeasurableRx(ChannelAssignment&) override { return record_.groups-- > 0; }
  bool MeasureHasTxPair(ChannelAssignment&) override { return record_.hasTx; }
  bool GroupOnChannels(ChannelAssignment&) override { return record_.onChannels; }
  int AddMeasure(ChannelAssignment&) override { return 1; }
  int MarkMeasured(ChannelAssignment&, int status) override {
    record_.marks.push_back(status);
    return 1;
  }

 private:
  static bool Pop(std::deque<bool>& answers) {
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  Record& record_;
};

inline std::string Trace(const std::vector<int>& kinds) {
  std::string out;
  for (int kind : kinds) {
    if (!out.empty()) out += ", ";
    out += PhaseKindName(kind).utf8_string();
  }
  return out;
}

}  // namespace measure_double
