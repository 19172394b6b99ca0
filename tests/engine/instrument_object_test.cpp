// Test label: threads
// The instrument object: readiness codes in their order, task loading with and without
// stations, on the GUI thread and on a worker, and the start of a measurement request.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/locks.h"
#include "core/system.h"
#include "engine/instrument.h"
#include "engine/measure_request.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "layout/channel_assignment.h"
#include "layout/electrode.h"
#include "platform/linux/linux_device_provider.h"
#include "sim/sim_device_provider.h"
#include "store/task_fixture.h"
#include "support/boards_held_elsewhere.h"
#include "txswitch/tx_protocol.h"

namespace {

// Returns a non-null pointer with an empty owner, aimed at a static byte, so releasing it frees
// nothing. Here it is only set on and cleared from the phase objects.
template <typename T>
std::shared_ptr<T> Present() {
  static char token;
  return std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T*>(&token));
}

// These globals are read by the peers and progress-opener lambdas, and SetUp resets them for each
// test.
bool measuring = false;
int dialogsOpened = 0;

// The progress does nothing; the opener lambda at 668 does the counting.
class CountedProgress : public LoadProgress {
 public:
  void Pulse(const wxString&) override {}
  void Update(int, const wxString&) override {}
};

class InstrumentTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    measuring = false;
    dialogsOpened = 0;
    InstrumentPeers peers;
    // Setting measuring to true makes CheckReady answer kMeasuring before any other check.
    peers.isMeasuring = [] { return measuring; };
    SetInstrumentPeers(peers);
    SetProgressOpener([](const wxString&, const wxString&, int) -> std::unique_ptr<LoadProgress> {
      ++dialogsOpened;
      return std::make_unique<CountedProgress>();
    });

    SimOptions options;
    options.storageRoot = dir_ / "hda1";
    auto sim = std::make_unique<SimDeviceProvider>(options);
    // The pointer is taken before ownership moves into the provider. It stays usable until
    // TearDown installs the Linux provider.
    storage_ = &sim->DataStorage();
    InstallDeviceProvider(std::move(sim));

    CreatePhaseObjects();
    GetPhaseObjects()->SetSwitch(Present<S2Switch>());
    GetPhaseObjects()->SetReceiver(Present<S2Receiver>());
    // The lambda is the transmitter's reading. Returning false makes CheckReady answer
    // kEmergencyStopEngaged; see 753.
    GetPhaseObjects()->SetTransmitter(Present<S2Transmitter>(), [] { return true; });
    CreateInstrument();
  }
  void TearDown() override {
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      DestroyInstrument();
    }
    DestroyPhaseObjects();
    InstallDeviceProvider(MakeLinuxDeviceProvider());
    SetProgressOpener(nullptr);
    TaskTest::TearDown();
  }

  // Hands the project to the instrument, which loads its active task.
  void OpenProject() {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(project_.release());
  }
  Project& Opened() { return *GetInstrument()->GetProject(); }
  int CheckReady(int needDatapoints, int kind) {
    InstrumentLocker lock(__FILE__, __LINE__);
    return GetInstrument()->CheckReady(needDatapoints, kind);
  }

  SimStorage* storage_ = nullptr;
};

// Obstacles are cleared one at a time in CheckReady's order: measuring, switch, project, task,
// task kind, data points, disk space, emergency stop. Each code appears only while every earlier
// obstacle is gone.
TEST_F(InstrumentTest, CheckReadyAnswersTheFirstObstacle) {
  measuring = true;
  EXPECT_EQ(CheckReady(1, 0), kMeasuring);
  measuring = false;

  GetPhaseObjects()->SetSwitch(nullptr);
  EXPECT_EQ(CheckReady(1, 0), kNoSwitch);
  GetPhaseObjects()->SetSwitch(Present<S2Switch>());

  EXPECT_EQ(CheckReady(1, 0), kNoProject);
  const int taskId = CreateLineTask();
  ASSERT_GT(taskId, 0);
  // All tasks are made inactive and the cache is cleared, so opening the project loads no task and
  // CheckReady answers kNoTask.
  project_->GetDatabase().ExecuteUpdate("UPDATE Tasks SET Active=0");
  SetActiveTaskIdCache(-1);
  Project* project = project_.get();
  OpenProject();
  EXPECT_EQ(CheckReady(1, 0), kNoTask);

  // Loading the active task makes its first station.
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->LoadTask(new Task(project, taskId));
  }
  // A cap of exactly the minimum counts as enough, and one byte less gives kDiskSpaceLow at 749.
  storage_->SetFreeSpaceCap(kMinimumFreeBytesToMeasure);
  const struct {
    const char* legend;
    int needDatapoints, kind, code;
  } cases[] = {
      {"a borehole page on a line task", 0, kTaskKindBorehole, kWrongTaskKind},
      {"the same task for the measuring page", 0, 0, kReady},
      {"the kind it is", 0, kTaskKindNormal, kReady},
      {"data points asked for, none in the protocol", 1, 0, kNoDatapointsLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(CheckReady(c.needDatapoints, c.kind), c.code);
  }

  storage_->SetFreeSpaceCap(kMinimumFreeBytesToMeasure - 1);
  EXPECT_EQ(CheckReady(0, 0), kDiskSpaceLow);

  // Self potential alone does not ask the transmitter's emergency stop.
  GetPhaseObjects()->SetTransmitter(Present<S2Transmitter>(), [] { return false; });
  EXPECT_EQ(CheckReady(0, 0), kEmergencyStopEngaged);
}

// The pages ask on the GUI thread: while another thread holds the boards the check answers
// the hardware's last reading at once instead of waiting for them.
TEST_F(InstrumentTest, CheckReadyDoesNotWaitForTheBoards) {
  // The first reading, false, becomes the last reading that the held-boards check answers with.
  GetPhaseObjects()->SetTransmitter(Present<S2Transmitter>(), [] { return false; });
  ASSERT_EQ(CheckReady(0, 0), kEmergencyStopEngaged);
  GetPhaseObjects()->SetTransmitter(Present<S2Transmitter>(), [] { return true; });
  {
    // Far longer than any wait a page may make: a check that waits fails rather than hangs.
    BoardsHeldElsewhere held(std::chrono::seconds(30));
    EXPECT_EQ(CheckReady(0, 0), kEmergencyStopEngaged) << "the last reading";
    EXPECT_FALSE(held.Released()) << "the check waited for the boards";
  }
  // Once the boards are free the check runs again. With no project opened it stops at kNoProject.
  EXPECT_EQ(CheckReady(0, 0), kNoProject) << "read anew once the boards are free";
}

TEST_F(InstrumentTest, LoadingATaskWithoutStationMakesOne) {
  // The line protocol has three data points, so loading makes a station and three DP_ABMN rows.
  const int taskId = CreateLineTask("line_spread.xml", "line_protocol.xml");
  Project* project = project_.get();
  OpenProject();
  Task* task = GetInstrument()->GetTask();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->ID, taskId);
  EXPECT_EQ(Opened().GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Stations"), 1);
  EXPECT_GT(task->CurrentStationID, 0);
  EXPECT_EQ(sink_.loads, 1);
  EXPECT_EQ(dialogsOpened, 2);  // loading and synchronising, on the main thread
  // The protocol's data points were created for the new station and wait to be measured.
  EXPECT_EQ(Opened().GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM DP_ABMN"), 3);
  EXPECT_EQ(task->GetDatapointsLeft(), 3);
  EXPECT_EQ(CheckReady(1, 0), kReady);

  // Loading again finds the station and makes no other.
  const int station = task->CurrentStationID;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->LoadTask(new Task(project, taskId));
  }
  EXPECT_EQ(GetInstrument()->GetTask()->CurrentStationID, station);
  EXPECT_EQ(Opened().GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Stations"), 1);
}

TEST_F(InstrumentTest, ElectrodeTestStoresTheTasksPositionWithItsResult) {
  CreateLineTask("line_spread.xml", "line_protocol.xml");
  OpenProject();
  // Short reset, set-up and link pauses keep the electrode test quick against the simulated
  // controller.
  SimTxController& controller = static_cast<SimDeviceProvider&>(GetDeviceProvider()).TxController();
  controller.SetResetTime(std::chrono::milliseconds(40));
  controller.SetSetupTime(std::chrono::milliseconds(20));
  TxLinkTiming timing;
  timing.resetPause = std::chrono::milliseconds(60);
  timing.restartPause = std::chrono::milliseconds(5);
  {
    // The transmitter lives in this block, so it is destroyed before the controller's violations
    // are checked. The instrument lock is taken before the PO lock.
    S2Transmitter transmitter(kTransmitterDevicePath, nullptr, timing);
    ChannelAssignment assignment;
    Electrode electrode;
    InstrumentLocker instrumentLock(__FILE__, __LINE__);
    POLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(transmitter.PrepareElectrodeTest(&assignment));
    EXPECT_TRUE(transmitter.ElectrodeTest(&assignment, &electrode, &Opened()));
    EXPECT_EQ(TEST_OK, electrode.GetTestStatus());  // the controller's fixed 1000 Ω
    EXPECT_EQ(1000.0, electrode.GetResistance());
    // The stored position is the newest row in Positions.
    EXPECT_GT(electrode.GetTestPositionId(), 0);
    EXPECT_EQ(electrode.GetTestPositionId(),
              Opened().GetDatabase().ExecuteScalar("SELECT MAX(Id) FROM Positions"));
  }
  EXPECT_TRUE(controller.Violations().empty());
  TxClearProtocol();
}

TEST_F(InstrumentTest, UserSelectTaskStartsAtTheFirstChoice) {
  CreateLineTask("line_spread.xml", "line_user_select.xml");
  OpenProject();
  Task* task = GetInstrument()->GetTask();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->GetKind(), kTaskKindUserSelect);
  // Electrode 3 stands where the first choice put it, and its data point was stored there.
  EXPECT_EQ(Opened().GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM DP_ABMN WHERE MPosX=10"), 1);
  EXPECT_EQ(CheckReady(0, kTaskKindBorehole), kWrongTaskKind);
  EXPECT_EQ(CheckReady(0, kTaskKindUserSelect), kReady);
}

TEST_F(InstrumentTest, RollAlongTaskWaitsForTheOperatorsStation) {
  CreateLineTask("line_spread_rollalong.xml");
  OpenProject();
  Task* task = GetInstrument()->GetTask();
  ASSERT_NE(task, nullptr);
  // A roll-along task loads with no station: id -1, no Stations row, and CheckReady answers
  // kNoStation.
  EXPECT_EQ(task->CurrentStationID, -1);
  EXPECT_EQ(Opened().GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Stations"), 0);
  EXPECT_EQ(dialogsOpened, 1);  // no synchronisation without a station
  EXPECT_EQ(CheckReady(0, 0), kNoStation);
}

TEST_F(InstrumentTest, LoadingOnAWorkerThreadShowsNoDialog) {
  const int taskId = CreateLineTask();
  Project* project = project_.get();
  OpenProject();
  dialogsOpened = 0;
  // Loading on a worker thread opens no dialog but still makes the station. sink_ counts two
  // loads: the project's and the worker's.
  std::thread worker([&] {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->LoadTask(new Task(project, taskId));
  });
  worker.join();
  EXPECT_EQ(dialogsOpened, 0);
  EXPECT_GT(GetInstrument()->GetTask()->CurrentStationID, 0);
  EXPECT_EQ(sink_.loads, 2);
}

TEST_F(InstrumentTest, SettingsWithoutTaskGoOnlyToTheDefaults) {
  // The project has a task but none is loaded (see 884). Settings saved for -1 go to the system
  // defaults only, and saving for 7 writes nothing to the project.
  project_->CreateTask("Free", false, WorldPoint(1, 1, 1), 11);
  OpenProject();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->GetAcqSettings()->SampleRateHz = 500;
    GetInstrument()->SaveAcqSettings(-1);
    GetInstrument()->SaveAcqSettings(7);  // a session's settings need a task
  }
  SystemDatabase system;
  EXPECT_EQ(system.ExecuteScalar("SELECT COUNT(*) FROM AcqSettings WHERE key1=-1 AND key2=-1 AND "
                                 "Setting='SampleRateHz' AND CAST(Value AS REAL)=500"),
            1);
  Database& db = Opened().GetDatabase();
  const bool projectHasSettings =
      db.TableExists("AcqSettings") && db.ExecuteScalar("SELECT COUNT(*) FROM AcqSettings") > 0;
  EXPECT_FALSE(projectHasSettings);
}

TEST_F(InstrumentTest, MeasureRequestWithoutTaskHasNoStation) {
  project_->CreateTask("Free", false, WorldPoint(1, 1, 1), 11);
  OpenProject();
  ASSERT_EQ(GetInstrument()->GetTask(), nullptr);
  std::unique_ptr<MeasureRequest> request;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    // The request is built under the instrument lock. Without a task its station is -1.
    request = BuildMeasureRequestLocked(MeasureRequestSource::kConsole);
  }
  ASSERT_TRUE(request);
  EXPECT_EQ(request->GetStationId(), -1);
  // The measurement manager starts the run's session when it runs the request: building it
  // writes nothing.
  Database& db = Opened().GetDatabase();
  EXPECT_EQ(0, db.ExecuteScalar("SELECT COUNT(*) FROM Sessions"));
}

}  // namespace
