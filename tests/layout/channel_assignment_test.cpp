// Channel assignment: its fresh state, channel queries and marking data points measured.
#include "layout/channel_assignment.h"

#include <gtest/gtest.h>

#include "core/locks.h"
#include "layout/fake_protocol_task.h"
#include "layout/xmlprotocol.h"

namespace {

// A fresh assignment has 14 channel slots, each with channel -1, no pair, flag 0 and done 0, and
// every query falls back to -1, 0 or false.
TEST(ChannelAssignmentTest, FreshAssignmentHasFourteenFreeChannels) {
  ChannelAssignment ca;
  ASSERT_EQ(ca.Channels().size(), 14u);
  for (const ChannelConnection& c : ca.Channels()) {
    EXPECT_EQ(c.channel, -1);
    EXPECT_EQ(c.pair, nullptr);
    EXPECT_EQ(c.flag, 0);
    EXPECT_EQ(c.done, 0);
  }
  EXPECT_EQ(ca.GetMeasureId(), -1);
  EXPECT_EQ(ca.GetDatapointId(-1), -1);
  EXPECT_EQ(ca.GetChannelRangeId(0), -1);
  EXPECT_DOUBLE_EQ(ca.GetGeometricFactor(0), 0.0);
  EXPECT_EQ(ca.GetArrayCode(), 0);
  EXPECT_FALSE(ca.HasMeasurableRx());
  EXPECT_FALSE(ca.MeasureHasTxPair());
  ExtraSetup setup;
  // rangeId12 is preset to 5 so the check shows GetRxSetup overwrites it with -1 rather than
  // leaving it alone.
  setup.rangeId12 = 5;
  ca.GetRxSetup(&setup);
  EXPECT_EQ(setup.rangeId12, -1);
  EXPECT_EQ(setup.rangeId13, -1);
}

// In mode 2 with repeat 1, HasMeasurableRx is true on the first call and false on the second, so
// each call uses up a repeat. Mode 4 with repeat 3 is false from the start.
TEST(ChannelAssignmentTest, RepeatModesCountDown) {
  ChannelAssignment ca;
  ca.SetMode(2);
  ca.SetRepeat(1);
  EXPECT_TRUE(ca.HasMeasurableRx());
  EXPECT_FALSE(ca.HasMeasurableRx());
  ca.SetMode(4);
  ca.SetRepeat(3);
  EXPECT_FALSE(ca.HasMeasurableRx());
}

TEST(ChannelAssignmentTest, OutOfRangeChannelsGiveDefaults) {
  ChannelAssignment ca;
  // 14 is one past the last slot and -2 and 100 are far outside. SetChannelDone echoes its
  // argument, the getters give defaults, and no slot's done flag changes.
  for (int n : {14, -2, 100}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ca.SetChannelDone(n), n);
    EXPECT_EQ(ca.GetChannelFlag(n), 0);
    EXPECT_EQ(ca.GetDatapointId(n), -1);
    EXPECT_EQ(ca.GetChannelCode(n), 0);
  }
  for (const ChannelConnection& c : ca.Channels()) EXPECT_EQ(c.done, 0);
}

class MarkMeasuredTest : public testing::Test {
 protected:
  // The protocol holds one measure with pairs 1-2, 3-4 and sensor 5-6 (mode 1003, value 0.25,
  // range 7). UpdateForTask runs while an InstrumentLocker is held, then NextMeasure loads that
  // measure into ca_.
  MarkMeasuredTest() : protocol_(wxFileName("p.xml")), task_(6, &protocol_) {
    ElectrodePair sensor = Pair(5, 6, false, 1);
    sensor.Mode = 1003;
    sensor.ModeValue = 0.25;
    sensor.rangeId = 7;
    protocol_.Measures().push_back(Measure({Pair(1, 2, true), Pair(3, 4, false, 0), sensor}));
    InstrumentLocker lock("ca_test", __LINE__);
    protocol_.UpdateForTask(&task_);
    protocol_.NextMeasure(&ca_);
  }

  // Channels store pointers to these pairs, so the first measure's pairs must stay in place for
  // the rest of each test.
  ElectrodePair& PairAt(int i) { return protocol_.Measures()[0]->pairs[i]; }

  XMLProtocol protocol_;
  FakeProtocolTask task_;
  ChannelAssignment ca_;
  wxString failure_;
};

// Both channels point at the same pair, yet MarkMeasured returns 1 and makes one mark call with
// one item, status 1 and measure id 42.
TEST_F(MarkMeasuredTest, TwoChannelsOnOneDataPointMarkItOnce) {
  ca_.SetMeasureId(42);
  ca_.Channels()[2].pair = &PairAt(1);
  ca_.Channels()[5].pair = &PairAt(1);
  EXPECT_EQ(ca_.MarkMeasured(1, failure_), 1);
  ASSERT_EQ(task_.markCalls.size(), 1u);
  EXPECT_EQ(task_.markCalls[0].items.size(), 1u);
  EXPECT_EQ(task_.markCalls[0].status, 1);
  EXPECT_EQ(task_.markCalls[0].measureId, 42);
  EXPECT_EQ(PairAt(1).datapoint->status, 1);
}

// No channel has been given a pair here, so MarkMeasured reports 0 and the task receives no mark
// call.
TEST_F(MarkMeasuredTest, NoPairsMeansNoDatabaseCall) {
  EXPECT_EQ(ca_.MarkMeasured(1, failure_), 0);
  EXPECT_TRUE(task_.markCalls.empty());
}

TEST_F(MarkMeasuredTest, ChannelQueriesReadTheDataPoints) {
  EXPECT_TRUE(ca_.HasMeasurableRx());
  EXPECT_TRUE(ca_.MeasureHasTxPair());
  EXPECT_EQ(ca_.GetArrayCode(), 11);
  ca_.Channels()[4].pair = &PairAt(2);
  ca_.Channels()[6].pair = &PairAt(1);
  PairAt(1).datapoint->geometricFactor = 18.85;
  EXPECT_EQ(ca_.GetDatapointId(-1), PairAt(2).datapoint->datapointId);
  EXPECT_EQ(ca_.GetChannelCode(4), 1003);
  EXPECT_DOUBLE_EQ(ca_.GetGeometricFactor(4), 0.25);  // a sensor: its value
  EXPECT_DOUBLE_EQ(ca_.GetGeometricFactor(6), 18.85);
  EXPECT_EQ(ca_.GetChannelRangeId(4), 7);
  // Channels 4 and 6 point at two distinct pairs, so the count is 2.
  EXPECT_EQ(ca_.MarkMeasured(1, failure_), 2);
  EXPECT_FALSE(ca_.HasMeasurableRx());  // nothing left to measure in the measure
}

}  // namespace
