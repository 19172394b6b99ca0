// Measurement channels: range choice, the automatic-ranging state machine on the peaks of
// "Auto range" phases, the value history and the description of a connected channel.
#include "frontend/channel.h"

#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <memory>

#include "frontend/test_range.h"
#include "layout/protocol_items.h"
#include "store/task_fixture.h"

namespace {

// Most to least sensitive, as the converters list them: full scales 1 V, 10 V and 100 V over
// codes -1000 to 1000.
constexpr uint32_t kFine = 0x10;
// Only the order matters to the channel: index 0 is the fine range.
constexpr uint32_t kMiddle = 0x20;
constexpr uint32_t kCoarse = 0x30;

// The factor starts at 0.001 and grows by ten per range, so a code of 1000 is 1 V, 10 V and 100 V
// in turn. A rangeCount of 0 gives a channel with no ranges, and 1 gives only the fine one.
std::unique_ptr<InputChannel> MakeChannel(int rangeCount = 3) {
  auto channel = std::make_unique<InputChannel>(0, L"Rx01", kReceiverHistorySize);
  const uint32_t ids[] = {kFine, kMiddle, kCoarse};
  double factor = 0.001;
  for (int i = 0; i < rangeCount; ++i, factor *= 10) {
    channel->AddRange(std::make_unique<TestRange>(0, ids[i], factor, 1000));
  }
  return channel;
}

// Maps null to 0, so expectations can use 0 for "no range".
uint32_t IdOf(const Range* range) { return range ? range->rangeId : 0; }

// Indexes 0 to 11 name the receivers Rx01 to Rx12, then 12 and 13 name the transmitter channels.
TEST(Channel, ReceiverChannelNames) {
  const struct {
    int index;
    const char* name;
  } names[] = {{0, "Rx01"}, {1, "Rx02"}, {9, "Rx10"}, {11, "Rx12"}, {12, "TxU"}, {13, "TxI"}};
  for (const auto& n : names) EXPECT_EQ(n.name, ChannelName(n.index)) << n.index;
}

// Construction registers the channel under its name and destruction removes it. A new channel has
// no range, a phase id of -1, and min and max trackers at INT_MAX and INT_MIN so that any first
// sample replaces them.
TEST(Channel, IsARegisteredDeviceWithItsName) {
  auto channel = MakeChannel();
  EXPECT_EQ(channel.get(), FindDevice("Rx01"));
  EXPECT_FALSE(channel->IsOutput());
  EXPECT_EQ(Range::kNoRangeId, channel->GetCurrentRangeId());
  EXPECT_EQ(nullptr, channel->GetCurrentRange());
  EXPECT_EQ(-1, channel->GetAgcPhaseId());
  EXPECT_EQ(INT_MAX, channel->GetMinSample());
  EXPECT_EQ(INT_MIN, channel->GetMaxSample());
  channel.reset();
  EXPECT_EQ(nullptr, FindDevice("Rx01"));
}

// FindHoldingRange takes the first range, most sensitive first, whose full scale covers the
// magnitude of the value: 0.5 V fits the 1 V range, and -5 V fits the 10 V range. A value no range
// holds gets the last range; with no ranges the result is null.
TEST(Channel, RangeLookups) {
  auto channel = MakeChannel();
  EXPECT_EQ(3, channel->GetRangeCount());
  EXPECT_EQ(kCoarse, IdOf(channel->GetRange(2)));
  EXPECT_EQ(nullptr, channel->GetRange(3));
  EXPECT_EQ(kMiddle, IdOf(channel->FindRange(kMiddle)));
  EXPECT_EQ(nullptr, channel->FindRange(0x99));
  EXPECT_EQ(kFine, IdOf(channel->FindHoldingRange(0.5)));
  EXPECT_EQ(kMiddle, IdOf(channel->FindHoldingRange(-5.0)));
  EXPECT_EQ(kCoarse, IdOf(channel->FindHoldingRange(1e6)));  // none holds it: the last
  EXPECT_EQ(nullptr, MakeChannel(0)->FindHoldingRange(0.0));
}

// A converter channel answers a default range of its own.
class DefaultRangeChannel : public InputChannel {
 public:
  // Overrides only the default range id, so a kNoRangeId selection resolves to kMiddle.
  DefaultRangeChannel() : InputChannel(1, L"Rx02", kReceiverHistorySize) {}
  uint32_t GetDefaultRangeId() const override { return kMiddle; }
};

// Each case starts from the fine range, applied at phase 7, with the middle range's state preset.
// A known id is chosen and made current at once, and its mode is FIXED if fixed, SETTLED if its
// state is TestedOK or TestedAccept, otherwise SEARCHING. A missing id falls back to the last
// range but leaves the old one current, unless clearIfMissing drops the range while keeping the
// id. In every case the phase id goes back to -1.
TEST(Channel, SelectRange) {
  struct Case {
    const char* legend;
    uint32_t id;
    bool fixed, clearIfMissing;
    int stateOfMiddle;
    uint32_t selected, current;  // 0: none
    uint32_t selectedId;
    int mode;
  };
  const Case cases[] = {
      {"known id: chosen and applied", kMiddle, false, false, NotTested, kMiddle, kMiddle, kMiddle,
       AGC_SEARCHING},
      {"known id, fixed", kMiddle, true, false, NotTested, kMiddle, kMiddle, kMiddle, AGC_FIXED},
      {"known id already tested: settled", kMiddle, false, false, TestedOK, kMiddle, kMiddle,
       kMiddle, AGC_SETTLED},
      {"accepted range: settled", kMiddle, false, false, TestedAccept, kMiddle, kMiddle, kMiddle,
       AGC_SETTLED},
      {"fixed stays fixed when tested", kMiddle, true, false, TestedOK, kMiddle, kMiddle, kMiddle,
       AGC_FIXED},
      {"missing id: the last range chosen, the fine one still in use", 0x99, false, false,
       NotTested, kCoarse, kFine, kCoarse, AGC_SEARCHING},
      {"missing id, cleared", 0x99, false, true, NotTested, 0, 0, 0x99, AGC_SEARCHING},
      {"no id: the default id, missing here", Range::kNoRangeId, false, true, NotTested, 0, 0,
       Range::kNoRangeId, AGC_SEARCHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    auto channel = MakeChannel();
    channel->SelectRange(kFine, false, false);
    ASSERT_EQ(kFine, IdOf(channel->GetCurrentRange()));
    channel->FindRange(kMiddle)->SetAgcState(c.stateOfMiddle);
    // Gives the channel a phase id, so the -1 checked below shows that SelectRange resets it.
    channel->ApplyRange(7);
    channel->SelectRange(c.id, c.fixed, c.clearIfMissing);
    EXPECT_EQ(c.selected, IdOf(channel->GetSelectedRange()));
    EXPECT_EQ(c.current, IdOf(channel->GetCurrentRange()));
    EXPECT_EQ(c.selectedId, channel->GetCurrentRangeId());
    EXPECT_EQ(c.mode, channel->GetAgcMode());
    EXPECT_EQ(-1, channel->GetAgcPhaseId());
  }

  DefaultRangeChannel withDefault;
  for (uint32_t id : {kFine, kMiddle, kCoarse}) {
    withDefault.AddRange(std::make_unique<TestRange>(1, id, 1.0, 1000));
  }
  // Through kNoRangeId with clearIfMissing, the overridden default id picks the middle range.
  withDefault.SelectRange(Range::kNoRangeId, false, true);
  EXPECT_EQ(kMiddle, IdOf(withDefault.GetCurrentRange()));
}

// SetAgcMode leaves FIXED only when forced. Once the mode is no longer fixed, an unforced change
// applies.
TEST(Channel, FixedModeIsLeftOnlyWithForce) {
  auto channel = MakeChannel();
  channel->SelectRange(kMiddle, true, false);
  channel->SetAgcMode(AGC_SEARCHING, false);
  EXPECT_EQ(AGC_FIXED, channel->GetAgcMode());
  channel->SetAgcMode(AGC_SEARCHING, true);
  EXPECT_EQ(AGC_SEARCHING, channel->GetAgcMode());
  channel->SetAgcMode(AGC_SETTLED, false);
  EXPECT_EQ(AGC_SETTLED, channel->GetAgcMode());
}

// One automatic-ranging run as the receiver and the analyzer drive it: AGCInit, then pairs of
// "ADSetup" (apply) and "Auto range" (peak) phases until the channel settles.
TEST(Channel, AutomaticRangingStepsUpAndDownOnPeaks) {
  // Each step runs one action and then checks the selected and current range, the mode, the
  // searching and pending flags, and the state of every range.
  enum Action { kApply, kPeak, kRestart };
  struct Step {
    const char* legend;
    Action action;
    int phaseId;
    int sampleA, sampleB;
    uint32_t selected, current;
    int mode;
    bool searching, pending;
    int fineState, middleState, coarseState;
  };
  // The peak is the sample of larger magnitude times the range factor: 1500 x 0.001 = 1.5 V
  // exceeds the fine 1 V and moves one range up. 4500 x 0.01 = 45 V exceeds 10 V and moves to
  // coarse. 450 x 0.1 = 45 V fits 100 V and settles. A range that overflows is marked TestedAOFR,
  // and the new choice stays pending until the next apply.
  const Step steps[] = {
      {"the fine range applied for the first peak", kApply, 2, 0, 0, kFine, kFine, AGC_SEARCHING,
       true, false, NotTested, NotTested, NotTested},
      {"1.5 V overflows the fine range: one up", kPeak, 3, -50, 1500, kMiddle, kFine, AGC_SEARCHING,
       true, true, TestedAOFR, NotTested, NotTested},
      {"applied", kApply, 4, 0, 0, kMiddle, kMiddle, AGC_SEARCHING, true, false, TestedAOFR,
       NotTested, NotTested},
      {"45 V overflows the middle range: up to the coarse one", kPeak, 5, 4500, 10, kCoarse,
       kMiddle, AGC_SEARCHING, true, true, TestedAOFR, TestedAOFR, NotTested},
      {"applied", kApply, 6, 0, 0, kCoarse, kCoarse, AGC_SEARCHING, true, false, TestedAOFR,
       TestedAOFR, NotTested},
      {"45 V held by the coarse range: settled", kPeak, 7, 450, -20, kCoarse, kCoarse, AGC_SETTLED,
       false, false, TestedAOFR, TestedAOFR, TestedOK},
      {"a restart on the last range changes nothing", kRestart, 8, 0, 0, kCoarse, kCoarse,
       AGC_SETTLED, false, false, TestedAOFR, TestedAOFR, TestedOK},
  };
  auto channel = MakeChannel();
  channel->SetActive(true);
  channel->SelectRange(kFine, false, false);
  // On an active channel AgcInit drops the current range and leaves the selected one pending, so
  // the first apply below makes the fine range current.
  channel->AgcInit(1);
  EXPECT_EQ(nullptr, channel->GetCurrentRange());
  EXPECT_TRUE(channel->HasPendingRange());
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    switch (s.action) {
      case kApply:
        channel->ApplyRange(s.phaseId);
        break;
      case kPeak:
        channel->TrackAgcPeak(s.phaseId, kPhaseKindAutoRange, s.sampleA, s.sampleB);
        break;
      case kRestart:
        channel->AgcRestart(s.phaseId);
        break;
    }
    EXPECT_EQ(s.selected, IdOf(channel->GetSelectedRange()));
    EXPECT_EQ(s.current, IdOf(channel->GetCurrentRange()));
    EXPECT_EQ(s.mode, channel->GetAgcMode());
    EXPECT_EQ(s.searching, channel->IsAgcSearching());
    EXPECT_EQ(s.pending, channel->HasPendingRange());
    EXPECT_EQ(s.fineState, channel->FindRange(kFine)->agcState);
    EXPECT_EQ(s.middleState, channel->FindRange(kMiddle)->agcState);
    EXPECT_EQ(s.coarseState, channel->FindRange(kCoarse)->agcState);
  }

  // The signal drops: a new run from the coarse range steps down to the fine one.
  channel->AgcInit(10);
  channel->ApplyRange(11);
  channel->TrackAgcPeak(12, kPhaseKindAutoRange, 5, -3);  // 0.5 V
  EXPECT_EQ(kFine, IdOf(channel->GetSelectedRange()));
  EXPECT_EQ(AGC_SEARCHING, channel->GetAgcMode());
  channel->ApplyRange(13);
  channel->TrackAgcPeak(14, kPhaseKindAutoRange, 480, 500);
  EXPECT_EQ(kFine, IdOf(channel->GetSelectedRange()));
  EXPECT_EQ(TestedOK, channel->FindRange(kFine)->agcState);
  EXPECT_EQ(AGC_SETTLED, channel->GetAgcMode());
  EXPECT_FALSE(channel->HasPendingRange());

  // Restart from a range that is not the last: searching again from this phase on.
  channel->AgcRestart(15);
  EXPECT_EQ(NotTested, channel->FindRange(kFine)->agcState);
  EXPECT_EQ(AGC_SEARCHING, channel->GetAgcMode());
  EXPECT_EQ(15, channel->GetAgcPhaseId());
  EXPECT_EQ(INT_MAX, channel->GetMinSample());
}

// 2000000 x 0.001 = 2000 V, beyond even the 100 V range, so the last range is taken as
// TestedAccept and the run settles at that phase.
TEST(Channel, PeakOutsideEveryRangeSettlesOnTheLastOnce) {
  auto channel = MakeChannel();
  channel->SetActive(true);
  channel->SelectRange(kFine, false, false);
  channel->AgcInit(1);
  channel->ApplyRange(2);
  channel->TrackAgcPeak(3, kPhaseKindAutoRange, 0, 2000000);  // 2000 V
  EXPECT_EQ(kCoarse, IdOf(channel->GetSelectedRange()));
  EXPECT_EQ(TestedAccept, channel->FindRange(kCoarse)->agcState);
  EXPECT_EQ(AGC_SETTLED, channel->GetAgcMode());
  EXPECT_EQ(3, channel->GetAgcPhaseId());
  EXPECT_EQ(INT_MIN, channel->GetMaxSample());  // trackers reset after a decision

  // Another block of the same phase: the decision stands, the trackers stay untouched.
  channel->TrackAgcPeak(3, kPhaseKindAutoRange, 0, 10);
  EXPECT_EQ(kCoarse, IdOf(channel->GetSelectedRange()));
  EXPECT_EQ(INT_MIN, channel->GetMaxSample());
}

// Factor 1.0 and a window of INT_MIN to -1 make the mark show only the sign of the chosen peak.
// INT_MIN beats INT_MAX on magnitude, and -INT_MAX ties INT_MAX, so the minimum is taken.
TEST(Channel, PeakIsTheSampleOfLargerMagnitude) {
  // A single range whose window holds only negative codes: a negative peak is marked
  // TestedOK, a positive one is not.
  struct Case {
    const char* legend;
    int sampleA, sampleB;
    bool negativePeak;
  };
  const Case cases[] = {
      {"-9000 against 8000", -9000, 8000, true},
      {"8000 against -7000", -7000, 8000, false},
      {"equal magnitudes take the minimum", 8000, -8000, true},
      {"the most negative sample against the largest", INT_MIN, INT_MAX, true},
      {"the largest sample against -INT_MAX: equal, the minimum", -INT_MAX, INT_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    InputChannel channel(0, L"Rx01", kReceiverHistorySize);
    auto range = std::make_unique<TestRange>(0, kFine, 1.0, 0);
    range->lowMargin = INT_MIN;
    range->highMargin = -1;
    channel.AddRange(std::move(range));
    channel.SetActive(true);
    channel.SelectRange(kFine, true, false);  // fixed: the mark is all that changes
    channel.TrackAgcPeak(1, kPhaseKindAutoRange, c.sampleA, c.sampleB);
    EXPECT_EQ(c.negativePeak ? TestedOK : NotTested, channel.GetRange(0)->agcState);
    // Fixed: no new choice, and the trackers keep their samples.
    EXPECT_EQ(AGC_FIXED, channel.GetAgcMode());
    // With a fixed range the trackers are not reset, so the minimum of the two samples stays.
    EXPECT_EQ(std::min(c.sampleA, c.sampleB), channel.GetMinSample());
  }
}

// With a single range, AgcInit settles at once with it marked TestedAccept, and no peak can change
// that. With no ranges, AgcInit still settles and a peak is dropped before it reaches the
// trackers.
TEST(Channel, SingleRangeIsAcceptedWhateverThePeak) {
  auto channel = MakeChannel(1);
  channel->SetActive(true);
  channel->SelectRange(kFine, false, false);
  channel->AgcInit(1);
  EXPECT_EQ(AGC_SETTLED, channel->GetAgcMode());
  EXPECT_EQ(TestedAccept, channel->GetRange(0)->agcState);
  EXPECT_FALSE(channel->IsAgcSearching());
  channel->ApplyRange(2);
  channel->TrackAgcPeak(3, kPhaseKindAutoRange, -5000000, 5000000);
  EXPECT_EQ(kFine, IdOf(channel->GetSelectedRange()));
  EXPECT_EQ(TestedAccept, channel->GetRange(0)->agcState);
  EXPECT_EQ(AGC_SETTLED, channel->GetAgcMode());

  auto none = MakeChannel(0);
  none->SetActive(true);
  none->AgcInit(1);
  EXPECT_EQ(AGC_SETTLED, none->GetAgcMode());
  none->TrackAgcPeak(2, kPhaseKindAutoRange, 1, 2);  // no current range: ignored
  EXPECT_EQ(INT_MAX, none->GetMinSample());
}

TEST(Channel, AutomaticRangingIgnoresWhatIsNotItsOwn) {
  auto channel = MakeChannel();
  channel->SelectRange(kFine, false, false);
  // Inactive: AgcInit, AgcRestart and peaks change nothing; no pending range.
  channel->AgcInit(1);
  EXPECT_EQ(kFine, IdOf(channel->GetCurrentRange()));
  channel->TrackAgcPeak(2, kPhaseKindAutoRange, 0, 5000);
  EXPECT_EQ(kFine, IdOf(channel->GetSelectedRange()));
  EXPECT_FALSE(channel->HasPendingRange());
  EXPECT_FALSE(channel->IsAgcSearching());

  channel->SetActive(true);
  // Not an "Auto range" phase.
  channel->TrackAgcPeak(2, kPhaseKindIP, 0, 5000);
  // A phase of another kind leaves the trackers untouched.
  EXPECT_EQ(INT_MIN, channel->GetMaxSample());
  // A fixed range is kept through AgcInit and AgcRestart.
  channel->SelectRange(kMiddle, true, false);
  channel->AgcInit(3);
  EXPECT_EQ(AGC_FIXED, channel->GetAgcMode());
  channel->ApplyRange(4);
  channel->AgcRestart(5);
  // AgcRestart on a fixed range does not take the new phase id: the id stays at the 4 set by
  // ApplyRange.
  EXPECT_EQ(4, channel->GetAgcPhaseId());
  // 5000 x 0.01 = 50 V is beyond the middle range's 10 V, yet a fixed range stays and the coarse
  // one is never tried.
  channel->TrackAgcPeak(6, kPhaseKindAutoRange, 0, 5000);  // 50 V: outside, but fixed
  EXPECT_EQ(kMiddle, IdOf(channel->GetSelectedRange()));
  EXPECT_EQ(NotTested, channel->FindRange(kCoarse)->agcState);
}

// An active channel with no range reports a pending range and prints this line.
TEST(Channel, PendingRangeWithoutAnyRangePrints) {
  auto channel = MakeChannel(0);
  channel->SetActive(true);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(channel->HasPendingRange());
  EXPECT_EQ("NULL m_pRange\n", testing::internal::GetCapturedStdout());
}

// With room for three values, five additions keep only the last three. GetValues returns them
// newest first.
TEST(Channel, HistoryKeepsTheNewestValues) {
  InputChannel channel(0, L"Rx01", 3);
  for (int i = 1; i <= 5; ++i) {
    ChannelValue value;
    value.index = i;
    channel.AddValue(value);
  }
  // Starts with seven elements to show that GetValues replaces the list instead of appending to
  // it.
  std::list<ChannelValue> values(7);
  channel.GetValues(values);
  std::vector<int> indexes;
  for (const auto& v : values) indexes.push_back(v.index);
  EXPECT_EQ((std::vector<int>{5, 4, 3}), indexes);
  channel.ClearValues();
  channel.GetValues(values);
  EXPECT_TRUE(values.empty());
}

TEST(Channel, RangeInfoAndDataPoint) {
  auto channel = MakeChannel();
  channel->SelectRange(kMiddle, false, false);
  ChannelValue value;
  value.dataType = 6;
  value.value = 1.5;
  // Returns false here but still fills in the channel index and the selected range id, and leaves
  // the data type and value as they were.
  EXPECT_FALSE(channel->GetRangeInfo(1, 0, &value));
  EXPECT_EQ(0, value.channel);
  EXPECT_EQ(static_cast<int>(kMiddle), value.range);
  EXPECT_EQ(6, value.dataType);
  EXPECT_EQ(1.5, value.value);

  EXPECT_EQ(-1, channel->GetDataPointId());
  ElectrodePair pair;
  // The channel keeps the pair's address, so the datapoint set on the pair below is seen without
  // another SetElectrodes call.
  channel->SetElectrodes({0, &pair, false, 0});
  EXPECT_EQ(-1, channel->GetDataPointId());
  DatapointItem item;
  item.datapointId = 42;
  pair.datapoint = &item;
  EXPECT_EQ(42, channel->GetDataPointId());
}

// A non-negative ref prints as "(#n)", -4 as "(*)", -3 as "+", and -1 and -2 print nothing.
TEST(Channel, PrintChannelRef) {
  const struct {
    int ref;
    const char* text;
  } refs[] = {{3, "(#3)"}, {0, "(#0)"}, {-4, "(*)"}, {-3, "+"}, {-1, ""}, {-2, ""}};
  for (const auto& r : refs) {
    testing::internal::CaptureStdout();
    PrintChannelRef(&r.ref);
    EXPECT_EQ(r.text, testing::internal::GetCapturedStdout()) << r.ref;
  }
}

// The description names the connected electrodes by their positions in the loaded task.
class ChannelDescription : public TaskTest {
 protected:
  void TearDown() override {
    // Clears the source so no later test calls Loaded while loaded points at a task that no longer
    // exists.
    SetChannelTaskSource(nullptr);
    TaskTest::TearDown();
  }
  // Static because Loaded is handed over as a plain function with no arguments, and it can reach
  // the task only through this pointer.
  static Task* loaded;
  static Task* Loaded() { return loaded; }
};
Task* ChannelDescription::loaded = nullptr;

TEST_F(ChannelDescription, NamesTheConnectedElectrodes) {
  InstrumentLocker lock(__FILE__, __LINE__);
  const int taskId = CreateLineTask();
  ASSERT_GT(taskId, 0);
  Task task(project_.get(), taskId);
  const int station = project_->AddStation(taskId, 1, GridPoint(10, 0, 0));
  task.SetCurrentStation(station);
  task.GetSpread()->SetStation(task.GetStation());
  // Points at a task on this test's stack, and is cleared again before the task goes out of scope.
  loaded = &task;

  auto channel = MakeChannel();
  // Without electrodes, only the name is given.
  EXPECT_EQ("Rx01", channel->Describe());
  ElectrodePair pair({3, ROLE_M}, {40, ROLE_N});  // electrode 40 is not in the spread
  channel->SetElectrodes({0, &pair, false, 0});
  EXPECT_EQ("Rx01: ", channel->Describe()) << "without a task source";
  SetChannelTaskSource(Loaded);
  // Electrode 3 gives "12;0;0;" and electrode 40, being outside the spread, gives nothing. With
  // the flag set below, the two parts appear in swapped order.
  EXPECT_EQ("Rx01:12;0;0; ", channel->Describe());
  channel->SetElectrodes({0, &pair, true, 0});
  EXPECT_EQ("Rx01: 12;0;0;", channel->Describe());
  loaded = nullptr;
}

}  // namespace
