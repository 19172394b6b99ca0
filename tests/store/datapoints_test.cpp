// Data-point rows of a task built from the line spread and protocol of tests/data/store:
// synchronising, stations, remote electrodes and measured marks.
#include <gtest/gtest.h>

#include <algorithm>

#include "store/task_fixture.h"

namespace {

// Keeps every Pulse message so a test can search for the synchronisation text; progress values are
// ignored.
class RecordingProgress : public LoadProgress {
 public:
  void Pulse(const wxString& message) override { pulses.push_back(message); }
  void Update(int, const wxString&) override {}
  std::vector<wxString> pulses;
};

// Each test starts with a line task built from the fixture spread and protocol and one station at
// the grid origin; lock_ is held for the fixture's whole lifetime.
class DatapointTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    taskId_ = CreateLineTask("line_spread.xml", "line_protocol.xml");
    ASSERT_GT(taskId_, 0);
    station_ = project_->AddStation(taskId_, 0, GridPoint(0, 0, 0));
  }

  // A task on the current station with the protocol read: Tx 1-6 with Rx 2-3 and 3-4;
  // Tx 1-7 (7 is the remote electrode) with Rx 2-3.
  std::unique_ptr<Task> LoadTask() {
    // The spread is read before SetStation so that there is a spread to place at the task's
    // station; the stray-electrode test repeats these same steps by hand.
    auto task = std::make_unique<Task>(project_.get(), taskId_);
    task->GetSpread();
    task->SetCurrentStation(-1);
    task->GetSpread()->SetStation(task->GetStation());
    return task;
  }

  // Creates rows for items that have none and reuses rows that already exist.
  void Synchronize(Task& task) { task.GetProtocol()->UpdateForTask(&task); }

  // Raw pointers into the protocol's own items, valid only while the task and its protocol live.
  std::vector<DatapointItem*> Items(Task& task) {
    std::vector<DatapointItem*> items;
    for (const auto& item : task.GetProtocol()->Items().Items()) items.push_back(item.get());
    return items;
  }
  std::vector<int> Ids(Task& task) {
    std::vector<int> ids;
    for (DatapointItem* item : Items(task)) ids.push_back(item->datapointId);
    return ids;
  }
  // Counts rows across every task in the project.
  int Rows() { return Scalar("SELECT COUNT(*) FROM DP_ABMN"); }

  int taskId_ = -1;
  int station_ = -1;
  InstrumentLocker lock_{__FILE__, __LINE__};
};

// Of the three items, two name electrodes 99 and 42 and one is valid, so one row is created and
// two reports go to stderr.
TEST_F(DatapointTest, ItemsWithElectrodesOutsideTheSpreadGetNoRow) {
  // Electrodes 99 and 42 are not in the spread: those items are reported and not created.
  const int taskId = CreateLineTask("line_spread.xml", "line_protocol_stray.xml");
  ASSERT_GT(taskId, 0);
  project_->AddStation(taskId, 0, GridPoint(0, 0, 0));
  Task task(project_.get(), taskId);
  task.GetSpread();
  task.SetCurrentStation(-1);
  task.GetSpread()->SetStation(task.GetStation());
  XMLProtocol* protocol = task.GetProtocol();
  ASSERT_NE(protocol, nullptr);
  protocol->ResolveItems(&task);
  ASSERT_EQ(protocol->Items().size(), 3u);
  const int before = Rows();
  testing::internal::CaptureStderr();
  EXPECT_EQ(task.CreateDatapoints(protocol), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t reported = 0;
  // The search resumes one character past each hit, so every occurrence of the message is counted
  // once.
  for (size_t at = err.find("**Electrodes not in spread: "); at != std::string::npos;
       at = err.find("**Electrodes not in spread: ", at + 1)) {
    ++reported;
  }
  EXPECT_EQ(reported, 2u) << err;
  EXPECT_EQ(Rows(), before + 1);
  // No row with all four X positions at 0 shows that the stray electrodes were not written with
  // default positions.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DP_ABMN WHERE APosX=0 AND BPosX=0 AND MPosX=0 "
                   "AND NPosX=0 AND TaskID=" + std::to_string(taskId)),
            0);
  int created = 0;
  for (const auto& item : protocol->Items().Items()) created += item->datapointId > 0 ? 1 : 0;
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(task.DatapointsStored());
}

TEST_F(DatapointTest, SecondSynchronisationInsertsNothingAndKeepsIds) {
  auto task = LoadTask();
  RecordingProgress progress;
  SetCurrentProgress(&progress);
  Synchronize(*task);
  const std::vector<int> first = Ids(*task);
  // Three items: Tx 1-6 with two receiver pairs, and Tx 1-7 with one.
  ASSERT_EQ(first.size(), 3u);
  for (int id : first) EXPECT_GT(id, 0);
  EXPECT_EQ(Rows(), 3);
  // All three are still to measure, since nothing has been marked yet.
  EXPECT_EQ(task->GetDatapointsLeft(), 3);

  // Cleared so that only the second synchronisation's messages are searched.
  progress.pulses.clear();
  Synchronize(*task);
  SetCurrentProgress(nullptr);
  EXPECT_EQ(Ids(*task), first);
  EXPECT_EQ(Rows(), 3);
  EXPECT_NE(std::find(progress.pulses.begin(), progress.pulses.end(),
                      "Syncronize with current task (new 0)"),
            progress.pulses.end());
  // The scratch table is gone again.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_temp_master WHERE name='TDP_ABMN'"), 0);
}

TEST_F(DatapointTest, RemoteElectrodeIsStoredAsRAndStaysRemoteInMemory) {
  auto task = LoadTask();
  Synchronize(*task);
  // The third item is Tx 1-7, whose B is the remote electrode 7.
  const DatapointItem* remoteB = Items(*task)[2];
  const std::string row = " FROM DP_ABMN WHERE ID=" + std::to_string(remoteB->datapointId);
  // The remote position is stored as the text R in BPosX, while BPosY keeps real type and the
  // other electrodes keep grid positions.
  EXPECT_EQ(Text("SELECT BPosX" + row), "R");
  EXPECT_EQ(Text("SELECT typeof(BPosY)" + row), "real");
  EXPECT_EQ(Text("SELECT APosX" + row), "0.0");
  EXPECT_EQ(Text("SELECT NPosX" + row), "2.0");

  auto fed = std::find_if(sink_.datapoints.begin(), sink_.datapoints.end(),
                          [&](const auto& d) { return d.id == remoteB->datapointId; });
  ASSERT_NE(fed, sink_.datapoints.end());
  EXPECT_TRUE(fed->b.remote);
  EXPECT_DOUBLE_EQ(fed->n.x, 4.0);  // grid 2 × spacing 2
  EXPECT_GT(sink_.dataChanged, 0);
}

TEST_F(DatapointTest, NewStationGivesNewRowsAndKeepsTheOldOnes) {
  auto task = LoadTask();
  Synchronize(*task);
  const std::vector<int> first = Ids(*task);

  // Station 1 sits at grid x 4, so the first item's A lands at 4.0.
  const int next = project_->AddStation(taskId_, 1, GridPoint(4, 0, 0));
  task->SetCurrentStation(next);
  Synchronize(*task);
  EXPECT_EQ(Rows(), 6);
  // New rows get ids above every id from station 0, and the first station's three rows stay,
  // giving six.
  for (int id : Ids(*task)) EXPECT_GT(id, first.back());
  EXPECT_EQ(Text("SELECT APosX FROM DP_ABMN WHERE ID=" + std::to_string(Ids(*task)[0])), "4.0");
}

TEST_F(DatapointTest, MarksAreStoredOncePerMeasureAndComeBackOnReload) {
  auto task = LoadTask();
  Synchronize(*task);
  std::vector<DatapointItem*> items = Items(*task);
  const int measured = items[0]->datapointId;
  const int other = items[1]->datapointId;
  const int skipped = items[2]->datapointId;

  // The same data point twice in one measure: linked once, the other mark stays.
  wxString failure;
  // items[0] appears twice in one measure but is linked to measure 5 once, so there are two links
  // and two Ready rows.
  EXPECT_TRUE(task->MarkDatapointsMeasured({items[0], items[0], items[1]}, 1, 5, failure));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DP_MEASURE WHERE MeasureID=5"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DP_ABMN WHERE Ready=1"), 2);

  // Handled without a measurement (bit 1): Ready is set, no link.
  EXPECT_TRUE(task->MarkDatapointsMeasured({items[2]}, 3, 6, failure));
  // Status 3 has the not-measured bit set, so Ready becomes 3 and no link to measure 6 is written.
  EXPECT_EQ(Scalar("SELECT Ready FROM DP_ABMN WHERE ID=" + std::to_string(skipped)), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DP_MEASURE WHERE MeasureID=6"), 0);
  EXPECT_EQ(sink_.readyCalls.back(), std::make_pair(skipped, 3));

  auto reloaded = LoadTask();
  Synchronize(*reloaded);
  const std::vector<DatapointItem*> again = Items(*reloaded);
  EXPECT_EQ(again[0]->datapointId, measured);
  // After a reload, items keep their ids and stored statuses, and all three count as handled, so
  // none are left.
  EXPECT_EQ(again[0]->status, 1);
  EXPECT_EQ(again[1]->datapointId, other);
  EXPECT_EQ(again[2]->status, 3);
  EXPECT_EQ(reloaded->GetDatapointsLeft(), 0);
}

TEST_F(DatapointTest, MarksTheResultsAlreadyStoredAreNotWrittenAgain) {
  auto task = LoadTask();
  Synchronize(*task);
  std::vector<DatapointItem*> items = Items(*task);
  const int first = items[0]->datapointId;
  // The transaction of measure 5's values marked the first point.
  WriteDatapointMarks(*project_, {first}, 1, 5);
  // total_changes() counts the rows changed on this connection, so an unchanged value means
  // nothing was written.
  const auto changes = [this] { return Scalar("SELECT total_changes()"); };

  wxString failure;
  int before = changes();
  EXPECT_TRUE(task->MarkDatapointsMeasured({items[0]}, 1, 5, failure));
  EXPECT_EQ(changes(), before);
  // The database already holds this mark, so no row is written, yet the item's status and the
  // ready call to the sink still follow.
  EXPECT_EQ(items[0]->status, 1);  // the marks in memory follow all the same
  EXPECT_EQ(sink_.readyCalls.back(), std::make_pair(first, 1));

  // Any mark the database does not hold yet is written.
  struct Case {
    const char* legend;
    size_t item;
    int status;
    int measureId;
  };
  // Each case has a different point, measure or status than the stored mark, so each must write.
  const Case cases[] = {{"another point of the measure", 1, 1, 5},
                        {"the point measured again by another measure", 0, 1, 6},
                        {"the point accepted without a measurement", 0, 3, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string id = std::to_string(items[c.item]->datapointId);
    before = changes();
    EXPECT_TRUE(task->MarkDatapointsMeasured({items[c.item]}, c.status, c.measureId, failure));
    EXPECT_GT(changes(), before);
    EXPECT_EQ(Scalar("SELECT Ready FROM DP_ABMN WHERE ID=" + id), c.status);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DP_MEASURE WHERE DPID=" + id +
                     " AND MeasureID=" + std::to_string(c.measureId)),
              (c.status & kStatusNotMeasured) != 0 ? 0 : 1);
  }
}

TEST_F(DatapointTest, EmptyProtocolGivesNoRows) {
  Task task(project_.get(), taskId_);
  task.GetSpread();
  // Neither the protocol as read here, with no station set or items resolved, nor a null protocol
  // yields a row.
  EXPECT_EQ(task.CreateDatapoints(task.GetProtocol()), 0);
  EXPECT_EQ(task.CreateDatapoints(static_cast<XMLProtocol*>(nullptr)), 0);
  EXPECT_EQ(Rows(), 0);
}

}  // namespace
