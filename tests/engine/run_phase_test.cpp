// Test label: threads
// One phase at a time on the measuring thread: each switch waits for the deadline of the
// phase before it (long waits keep the transmitter alive), ACQDELAY counts from the polarity
// switch, the stack kind marks only the first phase of a series, ADSetup records the ranges
// and "Auto range" waits for the analyzer to finish its own phase. The hardware is a
// recording stand-in; times are checked with generous margins.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/sequencer.h"
#include "frontend/phase.h"
#include "frontend/phase_kinds.h"
#include "layout/acquisition_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How late a switch may come after its deadline on a loaded test machine.
constexpr milliseconds kLateMargin{150};

struct Step {
  int kind, step, param;
  Clock::time_point at;
};

// A phase member that records every stage it sees and can act in one.
class RecordingMember : public Phase {
 public:
  void PhaseEnd(ChannelAssignment*, int kind, int step, int param) override {
    if (beforeSwitch) beforeSwitch(kind);
    steps.push_back({kind, step, param, Clock::now()});
  }
  void OnPhase(ChannelAssignment*, int kind, int step) override {
    steps.push_back({kind, step, GetParam(), Clock::now()});
    if (onStage) onStage(kind, step, GetParam());
  }
  // The switch times (step 1) of the phases, in order.
  std::vector<Clock::time_point> Switches() const {
    std::vector<Clock::time_point> out;
    for (const Step& s : steps)
      if (s.step == 1) out.push_back(s.at);
    return out;
  }
  std::vector<Step> steps;
  std::function<void(int kind, int step, int param)> onStage;
  // Runs in the switch stage before the switch is recorded: a switch that reaches the
  // hardware late.
  std::function<void(int kind)> beforeSwitch;
};

struct Record {
  PhaseObjectManager manager;
  RecordingMember member;
  std::vector<Clock::time_point> keepAlives;
  std::vector<Clock::time_point> readRestarts;
  int polarity = 1;
};

class RecordingHardware : public SequencerHardware {
 public:
  explicit RecordingHardware(Record& record) : record_(record) {}
  PhaseObjectManager* Manager() override { return &record_.manager; }
  void KeepAlive() override { record_.keepAlives.push_back(Clock::now()); }
  int TxPolarity() override { return record_.polarity; }
  void AddPhaseRanges(PhaseRequest& request) override {
    request.ranges.push_back({Adc1256Range(2, Range::kNoRangeId, ScaleOffset(1e-6, 0)), 7});
  }
  void RequestTransmitterReset() override {}
  void RestartRead() override { record_.readRestarts.push_back(Clock::now()); }

 private:
  Record& record_;
};

class RunPhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_.manager.Add(&record_.member, true);
    sequencer_ = std::make_unique<Sequencer>(std::make_unique<RecordingHardware>(record_));
    settings_.BaseFreqHz = 50;
    settings_.Acq_TimeSec = 0.5;  // SP, RES
    settings_.SNR_TimeSec = 0.3;  // CheckSNR
    settings_.Acq_DelaySec = 0.3;
    sequencer_->SetAcqSettings(settings_);
    sequencer_->ResetMeasure();
  }

  static double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  }

  // The switch comes no earlier than expected and not much later.
  static void ExpectSwitchAfter(Clock::time_point from, Clock::time_point at, milliseconds wait) {
    EXPECT_GE(Ms(at - from), static_cast<double>(wait.count()));
    EXPECT_LT(Ms(at - from), static_cast<double>((wait + kLateMargin).count()));
  }

  Record record_;
  AcqSettings settings_;
  std::unique_ptr<Sequencer> sequencer_;
};

// The first phase's switch reaches the hardware 100 ms late: its wait counts from there, so
// the phase still lasts its whole wait.
TEST_F(RunPhaseTest, APhaseLastsItsWholeWaitWhenItsSwitchComesLate) {
  record_.member.beforeSwitch = [](int kind) {
    if (kind == kPhaseKindSP) std::this_thread::sleep_for(milliseconds(100));
  };
  sequencer_->RunPhase(kPhaseKindSP, false, false);  // 500 ms
  sequencer_->RunPhase(kPhaseKindDone, false, false);
  const std::vector<Clock::time_point> switches = record_.member.Switches();
  ASSERT_EQ(2u, switches.size());
  ExpectSwitchAfter(switches[0], switches[1], milliseconds(500));
}

TEST_F(RunPhaseTest, EachSwitchWaitsForTheDeadlineOfThePhaseBefore) {
  // Stage 0 of the second phase takes a while: the switch still comes 500 ms after the first.
  record_.member.onStage = [](int kind, int step, int) {
    if (kind == kPhaseKindCheckSNR && step == 0) std::this_thread::sleep_for(milliseconds(200));
  };
  sequencer_->RunPhase(kPhaseKindSP, false, false);
  EXPECT_TRUE(sequencer_->IsDeadlinePending());
  sequencer_->RunPhase(kPhaseKindCheckSNR, false, false);
  sequencer_->RunPhase(kPhaseKindInit, false, false);  // duration 0
  EXPECT_FALSE(sequencer_->IsDeadlinePending());
  sequencer_->RunPhase(kPhaseKindDone, false, false);

  const std::vector<Clock::time_point> switches = record_.member.Switches();
  ASSERT_EQ(4u, switches.size());
  {
    SCOPED_TRACE("0.5 s");
    ExpectSwitchAfter(switches[0], switches[1], milliseconds(500));
  }
  {
    SCOPED_TRACE("0.3 s");
    ExpectSwitchAfter(switches[1], switches[2], milliseconds(300));
  }
  {
    SCOPED_TRACE("duration 0: at once");
    ExpectSwitchAfter(switches[2], switches[3], milliseconds(0));
  }
  EXPECT_TRUE(record_.keepAlives.empty()) << "short waits need no keep-alive";
  // Every stage in order, with the phase id as the parameter.
  ASSERT_EQ(16u, record_.member.steps.size());
  for (size_t i = 0; i < record_.member.steps.size(); ++i) {
    EXPECT_EQ(static_cast<int>(i % 4), record_.member.steps[i].step);
    EXPECT_EQ(static_cast<int>(i / 4) + 1, record_.member.steps[i].param);
  }
  // The sequencer's own switch times: the measure start and one per phase.
  EXPECT_EQ(5u, sequencer_->GetSwitchTimes().size());
}

TEST_F(RunPhaseTest, AcqDelayIsCountedFromThePolaritySwitch) {
  record_.member.onStage = [](int kind, int step, int) {
    if (kind == kPhaseKindAcqDelay && step == 0) std::this_thread::sleep_for(milliseconds(250));
  };
  sequencer_->RunPhase(kPhaseKindPolaritySwitch, true, false);
  sequencer_->RunPhase(kPhaseKindAcqDelay, false, false);
  sequencer_->RunPhase(kPhaseKindDone, false, false);
  const std::vector<Clock::time_point> switches = record_.member.Switches();
  ASSERT_EQ(3u, switches.size());
  ExpectSwitchAfter(switches[0], switches[2], milliseconds(300));
  PhaseRequest first;
  ASSERT_TRUE(sequencer_->CopyPhaseRequest(1, first));
  EXPECT_EQ(1, first.polarity);
}

// The keep-alives keep their own time, whatever the slices in which the wait looks at the stop:
// here slices of 300 ms, which do not divide the 2 s of a keep-alive.
TEST_F(RunPhaseTest, ALongWaitKeepsTheTransmitterAliveEveryTwoSeconds) {
  SequencerTiming timing;
  timing.stopCheckSlice = milliseconds(300);
  sequencer_ = std::make_unique<Sequencer>(std::make_unique<RecordingHardware>(record_), timing);
  settings_.Acq_TimeSec = 7.5;
  sequencer_->SetAcqSettings(settings_);
  sequencer_->ResetMeasure();
  sequencer_->RunPhase(kPhaseKindSP, false, false);
  const Clock::time_point loopStart = Clock::now();
  sequencer_->RunPhase(kPhaseKindDone, false, false);
  ASSERT_EQ(3u, record_.keepAlives.size());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(2000.0 * i, Ms(record_.keepAlives[i] - loopStart), 150.0);
  }
  const std::vector<Clock::time_point> switches = record_.member.Switches();
  ASSERT_EQ(2u, switches.size());
  ExpectSwitchAfter(switches[0], switches[1], milliseconds(7500));
}

TEST_F(RunPhaseTest, RequestsCarryTheStackKindOnceAndAdSetupItsRanges) {
  sequencer_->ResetStack(kStackKindRes);
  sequencer_->NextStack();
  sequencer_->RunPhase(kPhaseKindAdSetup, false, false);
  sequencer_->RunPhase(kPhaseKindRES, false, true);
  sequencer_->RunPhase(kPhaseKindInit, false, false);
  struct Expected {
    int kind, stackKind;
    bool evaluate;
    size_t ranges;
  };
  const Expected expected[] = {
      {kPhaseKindAdSetup, 7, false, 1}, {kPhaseKindRES, 0, true, 0}, {kPhaseKindInit, 0, false, 0}};
  for (int id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    PhaseRequest request;
    ASSERT_TRUE(sequencer_->CopyPhaseRequest(id, request));
    EXPECT_EQ(expected[id - 1].kind, request.kind);
    EXPECT_EQ(expected[id - 1].stackKind, request.stackKind);
    EXPECT_EQ(expected[id - 1].evaluate, request.evaluate);
    EXPECT_EQ(1, request.stackNumber);
    EXPECT_EQ(expected[id - 1].ranges, request.ranges.size());
  }
  PhaseRequest res;
  ASSERT_TRUE(sequencer_->CopyPhaseRequest(2, res));
  EXPECT_DOUBLE_EQ(0.5, res.durationSec);
  EXPECT_GT(res.samples, 0);
}

TEST(PhaseWaitRecord, KeepsTheMarkIdAndTheFullPhaseId) {
  PhaseWait wait;
  wait.RaiseWaitMs(0.2);
  wait.RaiseWaitMs(0.1);
  EXPECT_DOUBLE_EQ(200.0, wait.waitMs);
  wait.RequestAnalyzerWait(300);
  EXPECT_EQ(44, wait.markId);
  EXPECT_EQ(300, wait.phaseId);
  EXPECT_TRUE(wait.pending);
  wait.Reset();
  EXPECT_EQ(-1, wait.markId);
  EXPECT_FALSE(wait.pending);
  EXPECT_EQ(0.0, wait.waitMs);
}

// "Auto range": the receiver asks for the analyzer wait in stage 0; the phase is waited out,
// the read restarted, and the phase returns only once the analyzer reported its own phase
// done, also when that phase's mark id repeats an earlier phase's.
TEST_F(RunPhaseTest, AutoRangeRestartsTheReadAndWaitsForItsOwnPhase) {
  settings_.AGC_TimeSec = 0.1;
  sequencer_->SetAcqSettings(settings_);
  record_.member.onStage = [](int kind, int step, int param) {
    if (kind == kPhaseKindAutoRange && step == 0) GetPhaseWait().RequestAnalyzerWait(param);
  };
  struct Case {
    const char* legend;
    int earlierPhases;
  };
  for (const Case& c : {Case{"first phase", 0}, Case{"phase 300", 299}}) {
    SCOPED_TRACE(c.legend);
    sequencer_->ResetMeasure();
    record_.readRestarts.clear();
    for (int i = 0; i < c.earlierPhases; ++i) sequencer_->QueuePhase(PhaseRequest(kPhaseKindSP));
    const int id = c.earlierPhases + 1;
    // The analyzer has finished every earlier phase, phase 44 included.
    if (c.earlierPhases) sequencer_->SetAnalyzerState(c.earlierPhases, 3, 0);
    const Clock::time_point start = Clock::now();
    std::thread analyzer([&] {
      std::this_thread::sleep_for(milliseconds(400));
      sequencer_->SetAnalyzerState(id, 3, 0);
    });
    sequencer_->RunPhase(kPhaseKindAutoRange, false, false);
    const Clock::time_point end = Clock::now();
    analyzer.join();
    EXPECT_GE(Ms(end - start), 400.0) << "returned before the analyzer finished the phase";
    ASSERT_EQ(1u, record_.readRestarts.size());
    EXPECT_GE(Ms(record_.readRestarts[0] - record_.member.Switches().back()), 100.0);
    EXPECT_FALSE(sequencer_->IsDeadlinePending());
    EXPECT_EQ(3, record_.member.steps.back().step) << "stage 3 after the wait";
  }
}

}  // namespace
