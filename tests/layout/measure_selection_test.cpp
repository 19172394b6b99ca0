// Data points of a protocol's measures and the selection of the next measure, on a task
// double with a line of electrodes.
#include <gtest/gtest.h>

#include "core/locks.h"
#include "layout/channel_assignment.h"
#include "layout/fake_protocol_task.h"
#include "layout/xmlprotocol.h"

namespace {

class MeasureSelectionTest : public testing::Test {
 protected:
  MeasureSelectionTest() : protocol_(wxFileName("p.xml")), task_(8, &protocol_) {}

  // Three measures: Tx 1-2 with Rx 3-4; Tx 1-2 with Rx 4-5; Tx 5-6 with Rx 7-8.
  void AddThreeMeasures() {
    auto& m = protocol_.Measures();
    m.push_back(Measure({Pair(1, 2, true), Pair(3, 4, false, 0)}));
    m.push_back(Measure({Pair(1, 2, true), Pair(4, 5, false, 0)}));
    m.push_back(Measure({Pair(5, 6, true), Pair(7, 8, false, 0)}));
  }

  ProtocolMeasure* MeasureAt(size_t i) { return protocol_.Measures()[i].get(); }

  // The selection runs under the Instrument lock, as in the measuring thread.
  InstrumentLocker lock_{"measure_selection_test", __LINE__};
  XMLProtocol protocol_;
  FakeProtocolTask task_;
  ChannelAssignment ca_;
  wxString failure_;
};

TEST_F(MeasureSelectionTest, NewProtocolHasNothingToMeasure) {
  EXPECT_EQ(protocol_.GetTotal(), 0);
  EXPECT_EQ(protocol_.GetRemaining(), 0);
  EXPECT_EQ(protocol_.NextMeasure(&ca_), 0);
}

TEST_F(MeasureSelectionTest, MeasuredMeasureIsPassedOverAndTheEndClearsTheAssignment) {
  AddThreeMeasures();
  task_.storedMeasured = {2};  // the second measure's only data point
  AcqSettings settings;
  settings.SampleRateHz = 3750;
  protocol_.SetAcqSettings(settings);
  protocol_.UpdateForTask(&task_);
  EXPECT_EQ(protocol_.GetTotal(), 2);

  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  EXPECT_EQ(ca_.GetMeasure(), MeasureAt(0));
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  EXPECT_EQ(ca_.GetMeasure(), MeasureAt(2));
  ca_.SetMode(2);
  EXPECT_EQ(protocol_.NextMeasure(&ca_), 0);
  EXPECT_EQ(ca_.GetMeasure(), nullptr);
  EXPECT_FALSE(ca_.IsValid());
  EXPECT_EQ(ca_.GetMode(), 0);
  EXPECT_DOUBLE_EQ(ca_.GetAcqSettings().SampleRateHz, 3750);
  // Measures handed out but not measured do not come again in the same run.
  EXPECT_EQ(protocol_.NextMeasure(&ca_), 0);
  EXPECT_EQ(protocol_.GetRemaining(), 2);
}

TEST_F(MeasureSelectionTest, RestartBeginsAgainAndZeroesTheCounters) {
  AddThreeMeasures();
  protocol_.UpdateForTask(&task_);
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  // The first measure gets measured through the assignment's channel.
  ca_.Channels()[0].pair = &MeasureAt(0)->pairs[1];
  EXPECT_EQ(ca_.MarkMeasured(1, failure_), 1);
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  EXPECT_EQ(ca_.GetMeasure(), MeasureAt(1));

  protocol_.RequestRestart();
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  EXPECT_EQ(ca_.GetMeasure(), MeasureAt(1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ca_.GetCounter(i), 0);
  EXPECT_EQ(protocol_.GetTotal(), 2);

  // A rewind with item reset counts everything as pending again.
  protocol_.Rewind(&task_, true);
  EXPECT_EQ(protocol_.GetTotal(), 3);
}

TEST_F(MeasureSelectionTest, DataTypeFilterSelectsByMode) {
  AddThreeMeasures();
  MeasureAt(1)->pairs[1].Mode = 1003;
  protocol_.SetDataTypeFilter({1003});
  protocol_.UpdateForTask(&task_);
  EXPECT_EQ(protocol_.GetTotal(), 1);
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  EXPECT_EQ(ca_.GetMeasure(), MeasureAt(1));
  EXPECT_EQ(protocol_.NextMeasure(&ca_), 0);

  protocol_.SetDataTypeFilter({});
  EXPECT_EQ(protocol_.Recount(&task_), 3);
}

TEST_F(MeasureSelectionTest, CountersFollowPendingUsesOfSharedElectrodes) {
  AddThreeMeasures();
  protocol_.UpdateForTask(&task_);
  // Electrodes 1 and 2 drive two measures; 4 is M of one pair and N of another.
  EXPECT_EQ(task_.At(1).ab, 2);
  EXPECT_EQ(task_.At(2).ab, 2);
  EXPECT_EQ(task_.At(4).mn, 2);
  EXPECT_EQ(task_.At(5).ab, 1);
  EXPECT_EQ(task_.At(5).mn, 1);

  // Handing out measure 0 and then moving on releases its Tx pair; marking its data point
  // releases its Rx pair.
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  ca_.Channels()[3].pair = &MeasureAt(0)->pairs[1];
  ca_.MarkMeasured(1, failure_);
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  EXPECT_EQ(task_.At(1).ab, 1);
  EXPECT_EQ(task_.At(3).mn, 0);
  EXPECT_EQ(task_.At(4).mn, 1);

  // An excluded Tx electrode: its measure reserves nothing and is never handed out.
  task_.At(6).usable = false;
  EXPECT_EQ(protocol_.Recount(&task_), 1);
  EXPECT_EQ(task_.At(5).ab, 0);
  EXPECT_EQ(task_.At(7).mn, 0);
  EXPECT_FALSE(MeasureAt(2)->HasPendingRx(&task_));
  EXPECT_EQ(MeasureAt(2)->CountRxPairs(&task_, false), 1);
  EXPECT_EQ(MeasureAt(2)->CountRxPairs(&task_, true), 0);
}

TEST_F(MeasureSelectionTest, EqualDataPointsShareOneItemInInsertionOrder) {
  auto& m = protocol_.Measures();
  m.push_back(Measure({Pair(1, 2, true), Pair(3, 4, false, 0), Pair(4, 5, false, 1)}));
  m.push_back(Measure({Pair(1, 2, true), Pair(3, 4, false, 0)}));  // same as the first Rx
  m.push_back(Measure({Pair(1, 2, true), Pair(3, 4, false, 2)}));  // another channel
  ElectrodePair ranged = Pair(3, 4, false, 0);
  ranged.rangeFlag = true;
  ranged.rangeId = 16;
  m.push_back(Measure({Pair(1, 2, true), ranged}));
  protocol_.UpdateForTask(&task_);

  const auto& items = protocol_.Items().Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]->links.size(), 2u);
  EXPECT_EQ(items[0]->pairs.size(), 2u);
  EXPECT_EQ(MeasureAt(1)->pairs[1].datapoint, items[0].get());
  EXPECT_EQ(protocol_.Items().Find("1;0;0;2;0;0;3;0;0;4;0;0;0@16"), items[3].get());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->datapointId, int(i) + 1);
}

TEST_F(MeasureSelectionTest, ReloadDropsItemsOfTheOldMeasures) {
  AddThreeMeasures();
  protocol_.UpdateForTask(&task_);
  ASSERT_EQ(protocol_.Items().size(), 3u);
  testing::internal::CaptureStdout();
  protocol_.Load();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(protocol_.Items().size(), 0u);
  EXPECT_EQ(protocol_.GetRemaining(), 0);
  EXPECT_EQ(protocol_.NextMeasure(&ca_), 0);  // no restart pending: nothing left
}

TEST_F(MeasureSelectionTest, ItemsGiveModeFocusAndPositions) {
  ElectrodePair rx = Pair(3, 4, false, 0);
  ElectrodePair rx2 = Pair(5, 6, false, 0);
  rx2.Mode = 1001;
  rx2.ModeValue = 2.5;
  DatapointItem item;
  item.pairs = {Pair(1, 2, true), rx, rx2};
  EXPECT_EQ(item.GetMode(), 1001);
  EXPECT_DOUBLE_EQ(item.GetModeValue(), 2.5);
  item.pairs[2].Mode = 0;
  EXPECT_DOUBLE_EQ(item.GetModeValue(), 2.5);  // the last Rx pair's value

  GridPoint a, b, m, n;
  item.GetElectrodePositions(&task_, a, b, m, n);
  EXPECT_DOUBLE_EQ(a.x, 1);
  EXPECT_DOUBLE_EQ(b.x, 2);
  EXPECT_DOUBLE_EQ(m.x, 3);
  EXPECT_DOUBLE_EQ(n.x, 4);

  WorldPoint focus;
  focus.x = 2.5;
  ElectrodePair linked = rx;
  item.links.push_back(&linked);
  item.SetFocusPoint(&task_, focus);
  EXPECT_DOUBLE_EQ(item.GetFocusPoint(&task_).x, 2.5);
  EXPECT_DOUBLE_EQ(linked.focusPoint.x, 2.5);
}

TEST_F(MeasureSelectionTest, ReadProtocolSharesADataPointBetweenMeasures) {
  XMLProtocol read(wxFileName(wxString(QV_TEST_DATA_DIR) + "/layout/protocols/shared.xml"));
  FakeProtocolTask task(5, &read);
  read.Load();
  read.UpdateForTask(&task);
  ASSERT_EQ(read.Items().size(), 2u);
  EXPECT_EQ(read.GetTotal(), 2);
  EXPECT_EQ(read.Items().Items()[0]->links.size(), 2u);

  // Measuring the first measure also measures the shared data point of the second, which
  // then still has its other data point to give.
  ASSERT_EQ(read.NextMeasure(&ca_), 1);
  ca_.Channels()[0].pair = &read.Measures()[0]->pairs[1];
  EXPECT_EQ(ca_.MarkMeasured(1, failure_), 1);
  ASSERT_EQ(read.NextMeasure(&ca_), 1);
  EXPECT_EQ(ca_.GetMeasure(), read.Measures()[1].get());
  EXPECT_EQ(read.GetRemaining(), 1);
  EXPECT_EQ(ca_.GetMeasure()->CountRxPairs(&task, true), 1);
  EXPECT_EQ(task.At(3).mn, 0);
  EXPECT_EQ(task.At(4).mn, 1);
}

}  // namespace

namespace {

std::vector<std::pair<char, int>> progressCalls;
int RecordTotal(int total) {
  progressCalls.push_back({'T', total});
  return 1;
}
int RecordRemaining(int remaining) {
  progressCalls.push_back({'R', remaining});
  return 1;
}

// The progress counters hear the run's size at a rewind and the count left at every
// selection, so the operator sees "n of total" as the run goes on.
TEST_F(MeasureSelectionTest, RewindTellsTheTotalAndEverySelectionTheRemainingCount) {
  progressCalls.clear();
  ProtocolProgressSink sink;
  sink.setTotal = RecordTotal;
  sink.reportRemaining = RecordRemaining;
  SetProtocolProgressSink(sink);
  AddThreeMeasures();
  protocol_.UpdateForTask(&task_);
  protocol_.RequestRestart();
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  ca_.Channels()[0].pair = &MeasureAt(0)->pairs[1];
  EXPECT_EQ(ca_.MarkMeasured(1, failure_), 1);
  ASSERT_EQ(protocol_.NextMeasure(&ca_), 1);
  SetProtocolProgressSink(ProtocolProgressSink());
  ASSERT_GE(progressCalls.size(), 3u);
  const std::vector<std::pair<char, int>> lastThree(progressCalls.end() - 3, progressCalls.end());
  EXPECT_EQ(lastThree, (std::vector<std::pair<char, int>>{{'T', 3}, {'R', 3}, {'R', 2}}));
}

}  // namespace
