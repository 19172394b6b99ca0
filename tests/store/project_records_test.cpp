// Test label: threads
// Tasks, the active task, sessions, stations and measures of a project on a real file.
#include <gtest/gtest.h>

#include "core/instrument_identity.h"
#include "core/status_value.h"
#include "core/zul_thread.h"
#include "store/gps_info.h"
#include "store/task_fixture.h"
#include "support/queue_only_thread.h"

namespace {

class ProjectRecordsTest : public TaskTest {
 protected:
  // The published GPS data is shared by the whole process, so it is cleared after each test.
  // Otherwise a later test would read this test's coordinates.
  void TearDown() override {
    StopGps();
    TaskTest::TearDown();
  }
  // A task with the given name, as a template's copy would be made.
  int CreateNamed(const char* name, bool active = false) {
    // The id -1 marks a Task object without a row. CreateTask inserts it and returns the new id,
    // numbering the name on the way.
    Task task(project_.get(), -1);
    task.Name = name;
    return project_->CreateTask(task, active);
  }
};

// The tasks announced as changed, in order.
std::vector<int> TaskChanges(QueueOnlyThread& listener) {
  // Take empties the listener's queue, so each call sees only the messages posted since the
  // previous one. Messages of other types are dropped here.
  std::vector<int> ids;
  for (const QueueOnlyThread::Queued& message : listener.Take()) {
    if (message.type == MSG_TASK_CHANGED) ids.push_back(message.arg);
  }
  return ids;
}

TEST_F(ProjectRecordsTest, NewTasksGetNumberedNamesAndAreAnnounced) {
  // The listener is created before the first task, so every announcement below can reach its
  // queue.
  auto listener = std::make_unique<QueueOnlyThread>();

  // A base name is numbered per use, starting at 1; an empty name becomes "Task n".
  const int w1 = CreateNamed("Wenner");
  const int w2 = CreateNamed("Wenner");
  const int t1 = CreateNamed("");
  const int t2 = CreateNamed("");
  const struct {
    const char* legend;
    int id;
    const char* name;
  } cases[] = {{"first Wenner", w1, "Wenner_1"},
               {"second Wenner", w2, "Wenner_2"},
               {"first unnamed", t1, "Task 1"},
               {"second unnamed", t2, "Task 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Text("SELECT Name FROM Tasks WHERE ID=" + std::to_string(c.id)), c.name);
  }
  // Each creation is announced once, in creation order.
  EXPECT_EQ(TaskChanges(*listener), (std::vector<int>{w1, w2, t1, t2}));
  EXPECT_EQ(project_->CountTasks(), 4);
}

TEST_F(ProjectRecordsTest, ActiveTaskIsCachedUntilActivationOrDeletion) {
  const int a = CreateNamed("A", true);
  const int b = CreateNamed("B");
  EXPECT_EQ(project_->GetActiveTaskId(), a);
  // Even the first use of a name gets a number, so "A" is stored as "A_1".
  EXPECT_EQ(project_->GetActiveTaskName(), "A_1");

  // Unknown id: nothing changes.
  EXPECT_FALSE(project_->SetActiveTask(b + 100));
  // The failed activation leaves the old task's flag in the file untouched.
  EXPECT_EQ(Scalar("SELECT Active FROM Tasks WHERE ID=" + std::to_string(a)), 1);
  EXPECT_EQ(project_->GetActiveTaskId(), a);

  EXPECT_TRUE(project_->SetActiveTask(b));
  // Activating b clears the flag on a, so exactly one row stays active.
  EXPECT_EQ(Scalar("SELECT SUM(Active) FROM Tasks"), 1);
  EXPECT_EQ(project_->GetActiveTaskId(), b);

  // Two active rows in a file: the newest wins once the cache is empty.
  project_->GetDatabase().ExecuteUpdate("UPDATE Tasks SET Active=1");
  SetActiveTaskIdCache(-1);
  EXPECT_EQ(project_->GetActiveTaskId(), b);

  // Deleting the active task does not leave its id in the cache.
  Task active(project_.get(), b);
  // Here a is still flagged from the UPDATE. Once b is deleted and the cache reset, the lookup
  // falls back to a.
  EXPECT_TRUE(project_->DeleteTask(active));
  EXPECT_EQ(GetActiveTaskIdCache(), -1);
  EXPECT_EQ(project_->GetActiveTaskId(), a);
  // The row is already gone, so the second delete reports failure.
  EXPECT_FALSE(project_->DeleteTask(active));
}

TEST_F(ProjectRecordsTest, SessionTextsAreStoredAsGivenAndCachedPerTask) {
  // The serial-number file holds quotes, a semicolon and SQL text. The transmitter texts hold
  // quotes, an apostrophe, slashes and a parenthesis. Every text must come back exactly as given.
  SetConfigText("/Instrument/SerialNumberFileName", (dir_ / "serial").string());
  dir_.WriteFile("serial", "SN \"7\"; DROP TABLE Tasks; --\n");
  InstrumentPeers peers;
  peers.transmitterTexts = [](wxString* product, wxString* software) {
    *product = "TX\"1\"/r'2/s\"3";
    *software = "v\"9\")";
  };
  SetInstrumentPeers(peers);

  const int taskA = CreateNamed("A");
  const int taskB = CreateNamed("B");
  EXPECT_EQ(project_->GetLastSessionId(taskA), -1);
  // Starting a session fills the instrument and transmitter texts from the peers and files set up
  // above.
  const int sessionA = project_->StartSession(taskA);
  ASSERT_GT(sessionA, 0);
  const std::string row = " FROM Sessions WHERE ID=" + std::to_string(sessionA);
  EXPECT_EQ(Text("SELECT TransmitterSerial" + row), "TX\"1\"/r'2/s\"3");
  EXPECT_EQ(Text("SELECT TransmitterSoftware" + row), "v\"9\")");
  EXPECT_EQ(Text("SELECT InstrumentSoftware" + row), GetVersionText(0));
  // The serial number is cached for the process: compare with what it answers.
  EXPECT_EQ(Text("SELECT InstrumentSerial" + row), GetSerialNumber());
  // The Tasks table still holds both rows after those texts were stored.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Tasks"), 2);

  // Another task's last session is its own.
  EXPECT_EQ(project_->GetLastSessionId(taskB), -1);
  const int sessionB = project_->StartSession(taskB);
  // Each task's last session is looked up by its own id, so starting a session for B leaves A's
  // answer unchanged.
  EXPECT_EQ(project_->GetLastSessionId(taskA), sessionA);
  EXPECT_EQ(project_->GetLastSessionId(taskB), sessionB);
  // A fresh project object looks the sessions up.
  Project reopened;
  ASSERT_TRUE(reopened.OpenDirectory(project_->GetDirectory()));
  // The reopened project finds the same session in the file, not in a cache of the first object.
  EXPECT_EQ(reopened.GetLastSessionId(taskA), sessionA);
}

TEST_F(ProjectRecordsTest, MeasureRecordsFixSuppliesSessionStationAndPosition) {
  const int taskId = CreateNamed("A", true);
  const int sessionId = project_->StartSession(taskId);
  const int stationId = project_->AddStation(taskId, 0, GridPoint(3, 0, 0));
  ASSERT_GT(stationId, 0);

  // One default StatusValue defines both entries before they are set.
  StatusValue supply;
  GetStatusValues()->Define(STATUS_INTERNAL_BATTERY, supply);
  GetStatusValues()->Set(STATUS_INTERNAL_BATTERY, 12.25);
  GetStatusValues()->Define(STATUS_LIGHT, supply);
  GetStatusValues()->Set(STATUS_LIGHT, 300.9);
  NmeaInfo fix = EmptyNmeaInfo();
  fix.fix = kNmeaFix2D;
  fix.lat = 4730.0;
  // 1015 in degrees-and-minutes form is 10 degrees 15 minutes, and 4730 is 47.5 degrees, as
  // checked below.
  fix.lon = 1015.0;
  PublishGpsInfo(fix);

  Task task(project_.get(), taskId);
  // The current position is set once before both measures. The first measure stores it, and the
  // second reuses that row.
  task.GetPositions()->SetCurrent(WorldPoint(0, 0, 2));
  const int first = project_->AddMeasure(stationId, task);
  const int second = project_->AddMeasure(stationId, task);
  ASSERT_GT(second, first);
  EXPECT_EQ(project_->GetLastMeasureId(), second);
  EXPECT_EQ(project_->GetSessionOfMeasure(second), sessionId);

  const std::string row = " FROM Measures WHERE ID=" + std::to_string(first);
  // The latitude is read as a double because 47.5 has a fraction.
  EXPECT_DOUBLE_EQ(project_->GetDatabase()
                       .ExecuteQuery(wxString::FromUTF8("SELECT PosLatitude" + row))
                       .GetDouble(0),
                   47.5);
  EXPECT_EQ(Scalar("SELECT PosQuality" + row), kNmeaFix2D);
  // The battery voltage reads back as the text "12.25". The light value 300.9 reads back as 300,
  // not 301.
  EXPECT_EQ(Text("SELECT IntPowerVolt" + row), "12.25");
  EXPECT_EQ(Scalar("SELECT Light" + row), 300);
  EXPECT_EQ(Scalar("SELECT StationID" + row), stationId);
  // Both measures share the one stored position.
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT PositionID) FROM Measures"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Positions"), 1);
  // The sink is told about each of the two measures.
  EXPECT_EQ(sink_.measures.size(), 2u);

  // Without a GPS source the fix is empty: no position, fix kind 1.
  StopGps();
  const int third = project_->AddMeasure(stationId, task);
  // The third measure still gets a row, with the bad-fix kind as its quality.
  EXPECT_EQ(Scalar("SELECT PosQuality FROM Measures WHERE ID=" + std::to_string(third)),
            kNmeaFixBad);
}

TEST_F(ProjectRecordsTest, MeasureJoinsAnOpenTransaction) {
  const int taskId = CreateNamed("A", true);
  Task task(project_.get(), taskId);
  Database& db = project_->GetDatabase();
  // The caller opens a transaction, so AddMeasure must work inside it and leave the commit to the
  // caller. The rollback then removes the measure.
  db.Begin();
  const int joined = project_->AddMeasure(1, task);
  ASSERT_GT(joined, 0);
  EXPECT_FALSE(db.GetAutoCommit());  // still the caller's transaction
  db.Rollback();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Measures"), 0);

  // Without an open transaction, AddMeasure commits on its own, and autocommit is on again
  // afterwards.
  const int own = project_->AddMeasure(1, task);
  EXPECT_TRUE(db.GetAutoCommit());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Measures WHERE ID=" + std::to_string(own)), 1);
}

}  // namespace
