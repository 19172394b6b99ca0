// The multimeter thread against the simulated SCPI meter on 127.0.0.1: the set-up dialogue,
// voltage and current readings, the function sent only when it changes, and meters that
// refuse, close, never finish or answer nonsense. Messages are posted as the sequencer and
// the receiver board post them.
// Test label: threads
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "sim/sim_scpi_meter.h"
#include "store/log.h"
#include "store/project.h"
#include "store/result.h"
#include "support/temp_dir.h"
#include "txswitch/fluke.h"

namespace {

// Generous waits for a loaded machine; a working thread needs a small part of them.
constexpr int kPatienceMs = 30000;

// The condition is polled every 5 ms and checked once more after the deadline, so a condition that
// becomes true during the last sleep still passes.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kPatienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class FlukeTest : public testing::Test {
 protected:
  // The meter is started before the config is written, because the config needs the meter's port.
  void SetUp() override {
    OpenConfig(wxString((dir_ / "quorvane.conf").string()));
    std::string why;
    ASSERT_TRUE(meter_.Start(&why)) << why;
    SetConfig(true, "127.0.0.1", meter_.Port());
    // The receiver runs on the multimeter thread. It copies each reading into readings_ under
    // mutex_, deletes the message it was given and wakes NextReading.
    SetFlukeResultReceiver([this](Message* message) {
      std::lock_guard<std::mutex> hold(mutex_);
      auto* result = static_cast<FlukeMeasurementMessage*>(message);
      EXPECT_EQ(MSG_FLUKE_RESULT, result->type);
      EXPECT_EQ(0, result->arg);
      readings_.push_back(*result->GetReading());
      delete message;
      arrived_.notify_all();
    });
  }

  // The thread is stopped and joined before the receiver is cleared and the config is closed, so
  // no result or config read reaches a fixture that is being torn down.
  void TearDown() override {
    StopFluke();
    JoinStoppedThreads();
    SetFlukeResultReceiver(nullptr);
    CloseConfig();
  }

  // The config is written under ConfigMutex, the same lock the fixture takes when it reads the
  // config for the project directory.
  void SetConfig(bool enabled, const char* host, long port) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/Fluke/isEnabled", enabled);
    config->Write("/Fluke/Hostname", wxString(host));
    config->Write("/Fluke/Port", port);
  }

  // A short retry pause and a 1 s reply timeout keep the fault cases quick. Waiting for a nonzero
  // task id makes sure the thread is running before anything is posted.
  void Start() {
    FlukeOptions options;
    options.retryPauseMs = 50;
    options.replyTimeoutMs = 1000;
    ASSERT_TRUE(StartFluke(50, options));
    ASSERT_TRUE(WaitFor([] { return GetFlukeThreadTaskId() != 0; }));
  }

  void Post(int type, int arg = 0) { PostToFluke(new Message(type, arg)); }

  // Connects and waits until the set-up dialogue has ended.
  void Connect() {
    // The set-up dialogue is the 8 lines from :SYST:REM to TRIG:COUN 1. They are counted from the
    // current total, so a second Connect waits for its own dialogue.
    const size_t before = meter_.ReceivedLines().size();
    Post(MSG_FLUKE_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return meter_.ReceivedLines().size() >= before + 8; }));
  }

  // On timeout the test records a failure and returns a default reading, so the rest of the test
  // still runs.
  FlukeReading NextReading() {
    std::unique_lock<std::mutex> hold(mutex_);
    const bool came = arrived_.wait_for(hold, std::chrono::milliseconds(kPatienceMs),
                                        [this] { return !readings_.empty(); });
    EXPECT_TRUE(came) << "no reading";
    if (!came) return FlukeReading{};
    FlukeReading reading = readings_.front();
    readings_.pop_front();
    return reading;
  }

  size_t ReadingCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return readings_.size();
  }

  TempDir dir_;
  SimScpiMeter meter_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<FlukeReading> readings_;
};

TEST_F(FlukeTest, VoltageReadingsAfterTheSetUpDialogue) {
  // Each fetch gives 0.001 and 0.003, so each reading should have mean 0.002 and count 2.
  meter_.FetchValues("+1.00000000E-03,+3.00000000E-03");
  Start();
  EXPECT_TRUE(IsFlukeEnabled());
  Connect();
  Post(MSG_FLUKE_VOLTAGE);
  Post(MSG_FLUKE_MEASURE, 7);
  Post(MSG_FLUKE_MEASURE, 8);
  for (int id : {7, 8}) {
    SCOPED_TRACE(id);
    const FlukeReading reading = NextReading();
    EXPECT_DOUBLE_EQ(0.002, reading.mean);
    EXPECT_EQ(2, reading.count);
    EXPECT_EQ(1, reading.kind);
    EXPECT_TRUE(reading.ok);
    EXPECT_EQ(id, reading.measureId);
    EXPECT_EQ("SIMMETER,BENCH-DMM,0001,1.0", reading.identification);
  }
  Post(MSG_FLUKE_DISCONNECT);
  // The disconnect has finished once :SYST:LOC is the last line received.
  ASSERT_TRUE(WaitFor([&] { return meter_.ReceivedLines().back() == ":SYST:LOC"; }));
  // :CONF:VOLT:DC appears once, while each measure repeats SAMP:COUN, INIT, *OPC? and :FETCH?.
  const std::vector<std::string> expected = {
      ":SYST:REM",   "*CLS",         "*IDN?",
      ":SYST:VERS?", "ZERO:AUTO ON", "TRIG:SOUR IMM",
      "TRIG:DEL 0",  "TRIG:COUN 1",  ":CONF:VOLT:DC DEF, DEF",
      "SAMP:COUN 2", "INIT",         "*OPC?",
      ":FETCH?",     "SAMP:COUN 2",  "INIT",
      "*OPC?",       ":FETCH?",      ":SYST:LOC"};
  EXPECT_EQ(expected, meter_.ReceivedLines());
  EXPECT_TRUE(meter_.Errors().empty());
  EXPECT_EQ("VOLT:DC", meter_.Function());
}

TEST_F(FlukeTest, ReadingsAreStoredAsExternalDataOfTheMeasure) {
  {
    wxMutexLocker lock(ConfigMutex);
    // The project directory must be in the config before CreateProject.
    wxConfigBase::Get()->Write("/Projects/DirectoryPath", wxString((dir_ / "projects").string()));
  }
  wxLogNull quiet;  // no progress lines from the project creation
  std::unique_ptr<Project> project = CreateProject("Bench", "test");
  ASSERT_TRUE(project);
  meter_.FetchValues("0.001,0.003");
  Start();
  Connect();
  Post(MSG_FLUKE_VOLTAGE);
  Post(MSG_FLUKE_MEASURE, 11);
  const FlukeReading reading = NextReading();

  // The stored row takes MeasureID from the results (5) and PhaseID from the message's measure id
  // (11). DataValue is the mean and N is the count.
  constexpr int kMeasureId = 5;
  MeasureResults results(kMeasureId);
  auto pending = std::make_shared<PendingExternalValue>();
  pending->Reading = std::make_shared<ExternalReading>(ExternalReadingOf(reading));
  pending->MeasureID = kMeasureId;
  results.Pending.push_back(pending);
  StoreResults(results, *project, 1, nullptr, false);
  wxSQLite3ResultSet rows = project->GetDatabase().ExecuteQuery(
      "SELECT InstrID, MeasureID, PhaseID, DatatypeID, DataValue, Status, N FROM ExternalData");
  ASSERT_TRUE(rows.NextRow());
  EXPECT_EQ("SIMMETER,BENCH-DMM,0001,1.0", rows.GetAsString(0));
  EXPECT_EQ(kMeasureId, rows.GetInt(1));
  EXPECT_EQ(11, rows.GetInt(2));
  EXPECT_EQ(1, rows.GetInt(3));
  EXPECT_DOUBLE_EQ(0.002, rows.GetDouble(4));
  EXPECT_EQ(0, rows.GetInt(5));
  EXPECT_EQ(2, rows.GetInt(6));
  EXPECT_FALSE(rows.NextRow());
  // The project is released before ClearProjects.
  project.reset();
  ClearProjects();
}

TEST_F(FlukeTest, CurrentFunctionIsSentOnlyWhenItChanges) {
  Start();
  Connect();
  // No function message has been posted, yet the reading has kind 6, the kind of the current
  // readings below.
  Post(MSG_FLUKE_MEASURE, 3);  // before any function: a current
  EXPECT_EQ(6, NextReading().kind);
  // Posting CURRENT_LOW twice still sends the range and configure lines once, which the counts at
  // the end of this test check.
  Post(MSG_FLUKE_CURRENT_LOW);
  Post(MSG_FLUKE_CURRENT_LOW);
  Post(MSG_FLUKE_MEASURE, 4);
  const FlukeReading low = NextReading();
  EXPECT_EQ(6, low.kind);
  EXPECT_NEAR(0.05, low.mean, 1e-5);  // the simulated source
  EXPECT_EQ(2, low.count);
  EXPECT_EQ("0.1", meter_.Range());
  Post(MSG_FLUKE_CURRENT_HIGH);
  Post(MSG_FLUKE_MEASURE, 5);
  EXPECT_TRUE(NextReading().ok);
  EXPECT_EQ("10", meter_.Range());
  EXPECT_EQ("CURR:DC", meter_.Function());
  const std::vector<std::string> lines = meter_.ReceivedLines();
  // Each count of 1 shows that the repeated or unchanged function sent no further lines.
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "CURR:DC:RANG 0.1"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), ":CONF:CURR:DC 0.1, MIN"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "CURR:DC:RANG 10"));
}

TEST_F(FlukeTest, MeterFaultsGiveHonestReadings) {
  struct Case {
    const char* legend;
    std::function<void(SimScpiMeter&)> fault;
    double mean;
    int count;
    bool ok;
  };
  // With "abc,0.004" the junk piece adds 0 but counts, so the mean is 0.004 / 2 = 0.002.
  const Case cases[] = {
      {"one value where two were asked", [](SimScpiMeter& m) { m.FetchValues("0.005"); }, 0.005, 1,
       true},
      {"a piece that is no number adds 0 and counts",
       [](SimScpiMeter& m) { m.FetchValues("abc,0.004"); }, 0.002, 2, true},
      {"no reply to *OPC?", [](SimScpiMeter& m) { m.NeverAnswer("*OPC?"); }, 0.0, 0, false},
      {"*OPC? never answers 1", [](SimScpiMeter& m) { m.OpcNeverOne(); }, 0.0, 0, false},
      {"a reply later than the client's wait still counts",
       [](SimScpiMeter& m) {
         m.FetchValues("0.001,0.003");
         m.SlowReply(300);
       },
       0.002, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case gets its own meter and a fresh thread, so one fault cannot carry into the next
    // case.
    SimScpiMeter meter;
    std::string why;
    ASSERT_TRUE(meter.Start(&why)) << why;
    SetConfig(true, "127.0.0.1", meter.Port());
    c.fault(meter);
    Start();
    // Connect() is not used here, because a faulty meter may never finish the dialogue it waits
    // for. The posts queue in order.
    Post(MSG_FLUKE_CONNECT);
    Post(MSG_FLUKE_VOLTAGE);
    Post(MSG_FLUKE_MEASURE, 1);
    const FlukeReading reading = NextReading();
    EXPECT_DOUBLE_EQ(c.mean, reading.mean);
    EXPECT_EQ(c.count, reading.count);
    EXPECT_EQ(c.ok, reading.ok);
    // The thread is stopped and joined at the end of each case, so the next Start begins a new
    // thread.
    StopFluke();
    JoinStoppedThreads();
  }
}

TEST_F(FlukeTest, ClosedConnectionIsClosedAndLaterRequestsPostNothing) {
  Start();
  Connect();
  Post(MSG_FLUKE_VOLTAGE);
  meter_.CloseDuringReply();
  Post(MSG_FLUKE_MEASURE, 1);
  const FlukeReading failed = NextReading();
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(0, failed.count);
  // The socket is closed: the next request finds no connection and posts nothing, while a
  // new connect works again.
  Post(MSG_FLUKE_MEASURE, 2);
  Connect();
  Post(MSG_FLUKE_VOLTAGE);
  Post(MSG_FLUKE_MEASURE, 3);
  const FlukeReading next = NextReading();
  EXPECT_EQ(3, next.measureId);
  EXPECT_TRUE(next.ok);
  EXPECT_EQ(0u, ReadingCount());
  // Two connections: the first one and the reconnect.
  EXPECT_EQ(2, meter_.ConnectionCount());
}

// Descriptors this process has open, the meter's side included.
size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(FlukeTest, ASecondConnectClosesTheFirstSocket) {
  Start();
  Connect();
  // This baseline includes the first socket. After the second connect, the count must fall back to
  // it.
  const size_t once = OpenDescriptors();
  Connect();
  EXPECT_EQ(2, meter_.ConnectionCount());
  // The first connection was closed, not left behind beside the new one.
  EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() <= once; }))
      << OpenDescriptors() << " descriptors open, " << once << " after the first connect";
  Post(MSG_FLUKE_VOLTAGE);
  Post(MSG_FLUKE_MEASURE, 1);
  EXPECT_TRUE(NextReading().ok);
}

TEST_F(FlukeTest, ResetConnectionClosesTheSocket) {
  Start();
  Connect();
  meter_.ResetConnection();
  Post(MSG_FLUKE_VOLTAGE);
  Post(MSG_FLUKE_MEASURE, 1);
  Post(MSG_FLUKE_MEASURE, 2);
  // A reading may come for the first request (its query fails); after that nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // At most one reading may come, and if it does it must be a failed one.
  EXPECT_LE(ReadingCount(), 1u);
  if (ReadingCount() == 1) {
    EXPECT_FALSE(NextReading().ok);
  }
}

TEST_F(FlukeTest, UnreachableMeterAndPromptOnlyIdentification) {
  meter_.RefuseConnections();
  Start();
  Post(MSG_FLUKE_CONNECT);
  Post(MSG_FLUKE_VOLTAGE);
  Post(MSG_FLUKE_MEASURE, 1);
  // Ignored while not connected: nothing comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The meter refuses the connection, so the thread stays unconnected and posts nothing, yet it
  // remains enabled.
  EXPECT_EQ(0u, ReadingCount());
  EXPECT_EQ(0, meter_.ConnectionCount());
  EXPECT_TRUE(IsFlukeEnabled());

  SimScpiMeter prompting;
  std::string why;
  ASSERT_TRUE(prompting.Start(&why)) << why;
  // This meter answers *IDN? with only a prompt, and the reading then names the meter "unknown".
  prompting.IdnPromptOnly();
  SetConfig(true, "127.0.0.1", prompting.Port());
  Post(MSG_FLUKE_CONNECT);
  Post(MSG_FLUKE_MEASURE, 9);
  EXPECT_EQ("unknown", NextReading().identification);

  SetConfig(true, "127.0.0.1", 0);  // port 0: no attempt at all
  Post(MSG_FLUKE_CONNECT);
  Post(MSG_FLUKE_MEASURE, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0u, ReadingCount());
  // The port-0 connect reached no meter, so the prompting meter still counts just its one
  // connection.
  EXPECT_EQ(1, prompting.ConnectionCount());
}

TEST_F(FlukeTest, DisabledThreadIgnoresEverything) {
  // The thread is disabled by the key, so it neither connects nor posts any reading.
  SetConfig(false, "127.0.0.1", meter_.Port());
  Start();
  EXPECT_FALSE(IsFlukeEnabled());
  Post(MSG_FLUKE_CONNECT);
  Post(MSG_FLUKE_MEASURE, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0, meter_.ConnectionCount());
  EXPECT_EQ(0u, ReadingCount());
}

TEST_F(FlukeTest, MarkerFileEnablesWhateverTheKeySays) {
  SetConfig(false, "127.0.0.1", meter_.Port());
  // HOME is pointed at the temp dir so the documents dir, and the marker file in it, are created
  // inside that dir. HOME is reset after Start.
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  setenv("HOME", dir_.path().c_str(), 1);
  const std::filesystem::path documents(wxStandardPaths::Get().GetDocumentsDir().ToStdString());
  std::filesystem::create_directories(documents);
  // Only the file's existence matters, not its contents.
  std::ofstream(documents / "fluke_active") << "ignored";
  Start();
  EXPECT_TRUE(IsFlukeEnabled());
  if (oldHome != nullptr) setenv("HOME", savedHome.c_str(), 1);
  std::filesystem::remove(documents / "fluke_active");
}

}  // namespace
