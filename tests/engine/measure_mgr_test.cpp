// Test label: threads
// The measurement manager on a real project: requests without a task or protocol end
// silently, a request with nothing left only logs, a newer request replaces the kept one and
// a restart reruns it, stopping drops what is queued; each request's answer says what became
// of it; the phase and progress reports reach the GUI at most one phase report at a time; the
// idle poll reports the transmitter's stop state first always, then only on change.
#include "engine/measure_mgr.h"

#include <gtest/gtest.h>
#include <wx/event.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/locks.h"
#include "core/message.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_request.h"
#include "engine/readiness.h"
#include "engine/sequencer.h"
#include "engine/ui_recorder.h"
#include "store/log.h"
#include "store/task.h"
#include "store/task_fixture.h"

namespace {

using std::chrono::milliseconds;
using namespace ui_recorder;

// The manager with the measuring run replaced by a record of its calls.
class RecordingMgr : public MeasureMgr {
 public:
  RecordingMgr(MeasureMgrHardware hardware, std::atomic<int>* runs, std::atomic<int>* lastCount)
      : MeasureMgr(std::move(hardware), MeasureMgrTiming{20}), runs_(runs), lastCount_(lastCount) {}

 protected:
  bool Measure(XMLProtocol*, int datapoints) override {
    *lastCount_ = datapoints;
    ++*runs_;
    return true;
  }

 private:
  std::atomic<int>* runs_;
  std::atomic<int>* lastCount_;
};

class MeasureMgrTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    CreateInstrument();
    SetLogProject(std::make_unique<Project>(*project_));
    StartUIMessageServer(&handler_, 50);
    serverTid_ = WaitThreadId(GetUIMessageServerTaskId);
    listener_ = std::make_unique<Listener>();
  }
  void TearDown() override {
    StopMeasureMgr();
    StopUIMessageServer();
    JoinStoppedThreads();
    SetApp(nullptr);
    listener_.reset();
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      DestroyInstrument();
    }
    TaskTest::TearDown();
  }

  void StartManager(bool receiverReady = true) {
    MeasureMgrHardware hardware;
    hardware.create = [] {};
    receiverReady_ = receiverReady;
    hardware.receiverReady = [this] { return receiverReady_.load(); };
    hardware.stopState = [this] {
      ++polls_;
      return stopState_.load();
    };
    StartMeasureMgr(81, [&] { return manager_ = new RecordingMgr(hardware, &runs_, &lastCount_); });
    ASSERT_TRUE(WaitMeasureMgrReady(10000));
    managerTid_ = WaitThreadId(GetMeasureMgrTaskId);
  }
  // Returns once the manager has taken a request off its queue (it then waits for the
  // Instrument lock the test holds).
  void WaitUntilTaken() {
    for (int i = 0; i < kAttempts && !manager_->IsMeasuring(); ++i)
      std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(manager_->IsMeasuring());
  }
  // Returns once the manager has polled twice more: whatever was queued before is handled.
  void Settle() {
    const int from = polls_;
    for (int i = 0; i < kAttempts && polls_ < from + 2; ++i)
      std::this_thread::sleep_for(milliseconds(1));
    ASSERT_GE(polls_, from + 2);
  }
  void LoadTask(const std::string& protocol) {
    const int taskId = CreateLineTask("line_spread.xml", protocol);
    ASSERT_GT(taskId, 0);
    Project* project = project_.release();
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(project);
    GetInstrument()->LoadTask(new Task(project, taskId));
  }
  std::shared_ptr<MeasureRequest> Request(int taskId) {
    auto request = std::make_shared<MeasureRequest>();
    request->Set(taskId, 0);
    return request;
  }
  // The event-log texts from the first row.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> rows;
    for (int id = 1;; ++id) {
      LogRecord record = ReadLogRecord(id);
      if (record.ID == -1) return rows;
      rows.push_back(record.What.utf8_string());
    }
  }
  static int Count(const std::vector<int>& types, int type) {
    int n = 0;
    for (int t : types) n += t == type;
    return n;
  }

  RecordingHandler handler_;
  std::unique_ptr<Listener> listener_;
  int serverTid_ = 0;
  int managerTid_ = 0;
  std::atomic<int> polls_{0};
  std::atomic<int> stopState_{0};
  std::atomic<bool> receiverReady_{true};
  std::atomic<int> runs_{0};
  std::atomic<int> lastCount_{-1};
  MeasureMgr* manager_ = nullptr;
};

MeasureAnswer::Outcome OutcomeOf(const std::shared_ptr<const MeasureAnswer>& answer,
                                 std::string* reason = nullptr) {
  wxString text;
  const MeasureAnswer::Outcome outcome = answer->Get(&text);
  if (reason != nullptr) *reason = text.utf8_string();
  return outcome;
}

TEST_F(MeasureMgrTest, ReadyIsBroadcastAndTheFirstPollAlwaysReports) {
  StartManager();
  EXPECT_TRUE(handler_.WaitFor(zulEVT_MEASUREMGR_READY, 1));
  EXPECT_TRUE(handler_.WaitFor(zulEVT_TX_STOP_STATE, 1));
  EXPECT_EQ(0, handler_.Of(zulEVT_TX_STOP_STATE)[0].number) << "state 0 is reported too";
  Settle();
  handler_.Deliver();
  EXPECT_EQ(1u, handler_.Of(zulEVT_TX_STOP_STATE).size()) << "no change, no report";
  stopState_ = 1;
  EXPECT_TRUE(handler_.WaitFor(zulEVT_TX_STOP_STATE, 2));
  EXPECT_EQ(1, handler_.Of(zulEVT_TX_STOP_STATE)[1].number);
  EXPECT_EQ(1, Count(listener_->Types(), MSG_MEASUREMGR_READY));
}

// A state that cannot be known (the transmitter restarting) is not reported, not even as the
// first report: that one comes with the first known state.
TEST_F(MeasureMgrTest, AnUnknownStopStateIsNotReported) {
  stopState_ = -1;
  StartManager();
  Settle();
  handler_.Deliver();
  EXPECT_TRUE(handler_.Of(zulEVT_TX_STOP_STATE).empty());
  stopState_ = 1;
  EXPECT_TRUE(handler_.WaitFor(zulEVT_TX_STOP_STATE, 1));
  EXPECT_EQ(1, handler_.Of(zulEVT_TX_STOP_STATE)[0].number);
}

TEST_F(MeasureMgrTest, WithoutTaskARequestIsSilent) {
  StartManager();
  PostMeasureRequest(Request(1));
  Settle();
  EXPECT_TRUE(LogTexts().empty());
  EXPECT_EQ(0, runs_);
}

// A run that could measure nothing is not started (no message 18 that nothing would ever end,
// no data point failing after another): the event log says why.
TEST_F(MeasureMgrTest, ARunThatCouldMeasureNothingIsNotStartedAndTheLogSaysWhy) {
  struct Case {
    const char* legend;
    const char* protocol;  // empty: a task whose protocol file is missing
    bool receiverReady;
    const char* logged;
  };
  const Case cases[] = {
      {"no data point left", "", true, "No datapoints to measure"},
      {"receiver not ready", "line_protocol.xml", false,
       "Receiver not ready: no A/D channel is working"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    StartManager(c.receiverReady);
    LoadTask(c.protocol);
    const std::shared_ptr<const MeasureAnswer> answer = PostMeasureRequest(Request(1));
    Settle();
    std::string reason;
    EXPECT_EQ(MeasureAnswer::Outcome::kRefused, OutcomeOf(answer, &reason));
    EXPECT_EQ(c.logged, reason);
    EXPECT_EQ(0, runs_);
    EXPECT_FALSE(IsMeasuring());
    EXPECT_EQ(std::vector<std::string>{c.logged}, LogTexts());
    const std::vector<int> types = listener_->Types();
    EXPECT_EQ(0, Count(types, MSG_MEASURING_STARTED));
    EXPECT_EQ(0, Count(types, MSG_MEASURING_STOPPED));
    TearDown();
    SetUp();
  }
}

TEST_F(MeasureMgrTest, ANewRequestReplacesTheKeptOneAndARestartRunsItAgain) {
  StartManager();
  PostMeasureRestart();
  Settle();
  EXPECT_EQ(0, runs_) << "a restart before any request does nothing";
  LoadTask("line_protocol.xml");
  std::shared_ptr<MeasureRequest> first = Request(1);
  std::shared_ptr<MeasureRequest> second = Request(2);
  std::weak_ptr<MeasureRequest> firstKept = first, secondKept = second;
  const std::shared_ptr<const MeasureAnswer> answer = PostMeasureRequest(std::move(first));
  PostMeasureRequest(std::move(second));
  Settle();
  EXPECT_EQ(MeasureAnswer::Outcome::kStarted, OutcomeOf(answer));
  EXPECT_TRUE(firstKept.expired()) << "the second request freed the first";
  EXPECT_FALSE(secondKept.expired());
  PostMeasureRestart();
  Settle();
  EXPECT_EQ(3, runs_.load());
  EXPECT_EQ(3, lastCount_.load());
  EXPECT_EQ(3, Count(listener_->Types(), MSG_MEASURING_STOPPED));
  // The stand-in run measures nothing, so every run ends with its data points left.
  const std::vector<std::string> texts = LogTexts();
  EXPECT_EQ(3, std::count(texts.begin(), texts.end(),
                          std::string("Measuring Started. (3 data points requested.)")));
  EXPECT_EQ(3, std::count(texts.begin(), texts.end(),
                          std::string("Measuring Stopped (3 data points remaining).")));
}

TEST_F(MeasureMgrTest, StopMeasuringDropsWhatIsQueuedAndClearsTheRunningFlag) {
  StartManager();
  LoadTask("line_protocol.xml");
  // The manager is held inside the instrument lock while the requests queue.
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    PostMeasureRequest(Request(1));
    WaitUntilTaken();
    std::shared_ptr<MeasureRequest> second = Request(2);
    std::weak_ptr<MeasureRequest> secondQueued = second;
    const std::shared_ptr<const MeasureAnswer> answer = PostMeasureRequest(std::move(second));
    ASSERT_NE(nullptr, GetSequencer());
    StopMeasuring();
    EXPECT_TRUE(secondQueued.expired()) << "the queued request was dropped at once";
    EXPECT_EQ(MeasureAnswer::Outcome::kDropped, OutcomeOf(answer));
    EXPECT_FALSE(GetSequencer()->IsRunning());
  }
  Settle();
  EXPECT_EQ(1, runs_.load()) << "only the request taken before the stop ran";
}

// While a hold lives nothing runs, whoever asked: a request queued before the hold and one
// posted during it, and a restart, are logged with the reason of the hold made last and
// dropped, without a run's start or end; once the holds end a request runs again.
TEST_F(MeasureMgrTest, WhileARunIsHeldOffNoRequestOrRestartRuns) {
  StartManager();
  LoadTask("line_protocol.xml");
  auto powerOff = std::make_unique<MeasureStartHold>(kPowerOffPendingText);
  EXPECT_STREQ(kPowerOffPendingText, MeasureStartHoldReason());
  std::shared_ptr<const MeasureAnswer> queuedAnswer;
  {
    // The manager waits at the Instrument lock while the first request queues.
    InstrumentLocker lock(__FILE__, __LINE__);
    powerOff.reset();
    EXPECT_EQ(nullptr, MeasureStartHoldReason());
    PostMeasureRequest(Request(1));
    WaitUntilTaken();
    std::shared_ptr<MeasureRequest> queued = Request(1);
    std::weak_ptr<MeasureRequest> queuedKept = queued;
    queuedAnswer = PostMeasureRequest(std::move(queued));
    powerOff = std::make_unique<MeasureStartHold>(kPowerOffPendingText);
    EXPECT_FALSE(queuedKept.expired()) << "still queued";
  }
  Settle();
  EXPECT_EQ(1, runs_.load()) << "only the request taken before the hold ran";
  std::string reason;
  EXPECT_EQ(MeasureAnswer::Outcome::kRefused, OutcomeOf(queuedAnswer, &reason));
  EXPECT_EQ(kPowerOffPendingText, reason) << "a request is answered with the hold's reason";
  {
    MeasureStartHold change(kInstrumentChangingText);
    const std::shared_ptr<const MeasureAnswer> answer = PostMeasureRequest(Request(1));
    PostMeasureRestart();
    Settle();
    EXPECT_EQ(MeasureAnswer::Outcome::kRefused, OutcomeOf(answer, &reason));
    EXPECT_EQ(kInstrumentChangingText, reason) << "the reason of the hold made last";
  }
  EXPECT_EQ(1, runs_.load());
  EXPECT_FALSE(IsMeasuring());
  const std::vector<std::string> texts = LogTexts();
  EXPECT_EQ(1, std::count(texts.begin(), texts.end(), std::string(kPowerOffPendingText)));
  EXPECT_EQ(2, std::count(texts.begin(), texts.end(), std::string(kInstrumentChangingText)));
  EXPECT_EQ(1, Count(listener_->Types(), MSG_MEASURING_STOPPED));

  powerOff.reset();
  PostMeasureRequest(Request(1));
  Settle();
  EXPECT_EQ(2, runs_.load());
}

// A run asked for that does not start was shown as asked for (the stop row, "Preparing to
// measure...", the pause dialog's start): whether the manager has nothing to run, refuses it by a
// hold, or a stop drops it from the queue, the GUI is told that nothing measures, and nobody
// else: no run started, so no run's end is broadcast.
TEST_F(MeasureMgrTest, ARunAskedForThatDoesNotStartEndsWhatTheGuiShowsOfIt) {
  {
    SCOPED_TRACE("no task: nothing to run");
    StartManager();
    PostMeasureRequest(Request(1));
    ASSERT_TRUE(handler_.WaitFor(zulEVT_MEASURING, 1));
    EXPECT_EQ(0, handler_.Of(zulEVT_MEASURING)[0].number);
    StopMeasureMgr();
    JoinStoppedThreads();
  }
  {
    SCOPED_TRACE("refused by a hold");
    LoadTask("line_protocol.xml");
    StartManager();
    MeasureStartHold hold(kPowerOffPendingText);
    PostMeasureRequest(Request(1));
    PostMeasureRestart();
    ASSERT_TRUE(handler_.WaitFor(zulEVT_MEASURING, 3));
    EXPECT_EQ(0, handler_.Of(zulEVT_MEASURING)[2].number);
    StopMeasureMgr();
    JoinStoppedThreads();
  }
  {
    SCOPED_TRACE("dropped from the queue by a stop");
    // A manager that takes nothing off its queue until the test lets it.
    std::atomic<bool> open{false};
    MeasureMgrHardware hardware;
    hardware.create = [&open] {
      while (!open) std::this_thread::sleep_for(milliseconds(1));
    };
    hardware.stopState = [] { return 0; };
    StartMeasureMgr(81, [&] { return manager_ = new RecordingMgr(hardware, &runs_, &lastCount_); });
    const std::shared_ptr<const MeasureAnswer> answer = PostMeasureRequest(Request(1));
    StopMeasuring();
    EXPECT_EQ(MeasureAnswer::Outcome::kDropped, OutcomeOf(answer));
    EXPECT_FALSE(IsMeasuring());
    ASSERT_TRUE(handler_.WaitFor(zulEVT_MEASURING, 4));
    EXPECT_EQ(0, handler_.Of(zulEVT_MEASURING)[3].number);
    open = true;
    ASSERT_TRUE(WaitMeasureMgrReady(10000));
  }
  EXPECT_EQ(0, runs_.load());
  const std::vector<int> types = listener_->Types();
  EXPECT_EQ(0, Count(types, MSG_MEASURING_STARTED));
  EXPECT_EQ(0, Count(types, MSG_MEASURING_STOPPED));
}

// Every start is decided where it is posted: refused while a run is asked for or going, or
// while a hold is on, and then it writes nothing. The run's session is written by the manager as
// it runs the request: a request refused when the manager takes it writes none either, and a
// run writes exactly one, with its settings.
TEST_F(MeasureMgrTest, AStartIsDecidedWherePostedAndOnlyARunWritesItsSession) {
  StartManager();
  LoadTask("line_protocol.xml");
  const auto post = [] {
    InstrumentLocker lock(__FILE__, __LINE__);
    return PostMeasureStartLocked(MeasureRequestSource::kConsole);
  };
  const auto sessions = [] {
    InstrumentLocker lock(__FILE__, __LINE__);
    return GetInstrument()->GetProject()->GetDatabase().ExecuteScalar(
        "SELECT COUNT(*) FROM Sessions;");
  };
  {
    MeasureStartHold hold(kInstrumentChangingText);
    const MeasureStart start = post();
    EXPECT_EQ(MeasureStart::Outcome::kHeld, start.outcome);
    EXPECT_STREQ(kInstrumentChangingText, start.heldReason);
  }
  std::shared_ptr<const MeasureAnswer> first;
  std::shared_ptr<const MeasureAnswer> second;
  std::optional<MeasureStartHold> hold;
  {
    // The manager takes the first start and waits at the lock; a second start meanwhile is
    // refused where it is posted; one posted behind the manager's back is refused by the hold
    // made after it, as the manager takes it.
    InstrumentLocker lock(__FILE__, __LINE__);
    const MeasureStart start = PostMeasureStartLocked(MeasureRequestSource::kConsole);
    ASSERT_EQ(MeasureStart::Outcome::kPosted, start.outcome);
    first = start.answer;
    WaitUntilTaken();
    EXPECT_EQ(MeasureStart::Outcome::kMeasuring,
              PostMeasureStartLocked(MeasureRequestSource::kConsole).outcome);
    second = PostMeasureRequest(BuildMeasureRequestLocked(MeasureRequestSource::kConsole));
    hold.emplace(kPowerOffPendingText);
  }
  Settle();
  hold.reset();
  EXPECT_EQ(MeasureAnswer::Outcome::kStarted, OutcomeOf(first));
  EXPECT_EQ(MeasureAnswer::Outcome::kRefused, OutcomeOf(second));
  EXPECT_EQ(1, runs_.load());
  EXPECT_EQ(1, sessions()) << "the run's only";
  InstrumentLocker lock(__FILE__, __LINE__);
  Database& db = GetInstrument()->GetProject()->GetDatabase();
  EXPECT_LT(0, db.ExecuteScalar("SELECT COUNT(*) FROM AcqSettings WHERE key2 = "
                                "(SELECT MAX(ID) FROM Sessions);"));
}

// A restart continues the kept request's run under that run's session. A request that never
// ran (refused as the manager took it) has none: the restart that runs it starts its own, with
// its settings, and its measures do not go under the session of an earlier run.
TEST_F(MeasureMgrTest, ARestartContinuesItsRunsSessionOrStartsOneForARequestThatNeverRan) {
  StartManager();
  LoadTask("line_protocol.xml");
  const auto count = [](const char* sql) {
    InstrumentLocker lock(__FILE__, __LINE__);
    return GetInstrument()->GetProject()->GetDatabase().ExecuteScalar(sql);
  };
  const auto sessions = [&] { return count("SELECT COUNT(*) FROM Sessions;"); };
  PostMeasureRequest(Request(1));
  Settle();
  PostMeasureRestart();
  Settle();
  EXPECT_EQ(2, runs_.load());
  EXPECT_EQ(1, sessions()) << "the restart continued its run's session";

  receiverReady_ = false;
  const std::shared_ptr<const MeasureAnswer> refused = PostMeasureRequest(Request(1));
  Settle();
  EXPECT_EQ(MeasureAnswer::Outcome::kRefused, OutcomeOf(refused));
  EXPECT_EQ(1, sessions());
  receiverReady_ = true;
  PostMeasureRestart();
  Settle();
  EXPECT_EQ(3, runs_.load());
  EXPECT_EQ(2, sessions()) << "the refused request's first run has a session of its own";
  EXPECT_LT(0, count("SELECT COUNT(*) FROM AcqSettings WHERE key2 = (SELECT MAX(ID) FROM "
                     "Sessions);"));
  PostMeasureRestart();
  Settle();
  EXPECT_EQ(4, runs_.load());
  EXPECT_EQ(2, sessions());
}

TEST_F(MeasureMgrTest, OnePhaseReportIsOutstandingAtATime) {
  // The report state is the process's: an earlier test may have left a report unread.
  GetCurrentPhase();
  EXPECT_TRUE(ReportPhase(5));
  EXPECT_FALSE(ReportPhase(7));
  EXPECT_FALSE(ReportPhase(8));
  ASSERT_TRUE(handler_.WaitFor(zulEVT_PHASE_CHANGED, 1));
  std::this_thread::sleep_for(milliseconds(50));
  handler_.Deliver();
  ASSERT_EQ(1u, handler_.Of(zulEVT_PHASE_CHANGED).size());
  EXPECT_EQ(5, handler_.Of(zulEVT_PHASE_CHANGED)[0].number);
  EXPECT_EQ(8, GetCurrentPhase());
  EXPECT_TRUE(ReportPhase(11));
  ASSERT_TRUE(handler_.WaitFor(zulEVT_PHASE_CHANGED, 2));
  EXPECT_EQ(11, handler_.Of(zulEVT_PHASE_CHANGED)[1].number);
  GetCurrentPhase();

  SetDatapointTotal(40);
  ReportProgress(12);
  ReportProgressDelta(0);
  ReportProgressDelta(2);
  ASSERT_TRUE(handler_.WaitFor(zulEVT_PROGRESS, 3));
  const std::vector<Seen> progress = handler_.Of(zulEVT_PROGRESS);
  EXPECT_EQ(12, progress[0].number);
  EXPECT_EQ(12, progress[1].number) << "a delta of 0 still reports";
  EXPECT_EQ(10, progress[2].number);
  for (const Seen& s : progress) EXPECT_EQ(40.0, s.value);
}

}  // namespace
