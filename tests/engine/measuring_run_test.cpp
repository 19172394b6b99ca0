// Test label: threads
// A measuring run on a real project and task (the line spread and protocol), with the
// sequencer driving a recording stand-in: the electrode contact test with its progress and
// result messages, stops and errors between electrodes, and the whole run of a request on the
// measurement manager's thread: the electrode-test verdict, excluded electrodes and removed
// data points, errors logged with the transmitter put into standby, and the log lines around.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_double.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/ui_recorder.h"
#include "layout/acquisition_settings.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "store/log.h"
#include "store/task.h"
#include "store/task_fixture.h"
#include "support/instant_phases.h"

namespace {

using namespace measure_double;
using namespace ui_recorder;
using std::chrono::milliseconds;

// The line protocol: three data points; measures "1 6" (two Rx pairs) and "1 7" (one). The
// electrodes 1, 2, 3, 4, 6 and 7 are in use; 5 is not.
constexpr int kDatapoints = 3;

class MeasuringRunTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    CreateInstrument();
    SetLogProject(std::make_unique<Project>(*project_));
    SetExceptionLogHook(&LogEvent);
    StartUIMessageServer(&handler_, 50);
    serverTid_ = WaitThreadId(GetUIMessageServerTaskId);
    listener_ = std::make_unique<Listener>();
    NewRecord();
    const int taskId = CreateLineTask("line_spread.xml", "line_protocol.xml");
    ASSERT_GT(taskId, 0);
    taskId_ = taskId;
    Project* project = project_.release();
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(project);
    GetInstrument()->LoadTask(new Task(project, taskId));
    Task* task = GetInstrument()->GetTask();
    ASSERT_NE(nullptr, task->GetProtocol());
    // The electrodes learn which measures use them.
    EXPECT_EQ(kDatapoints, task->GetProtocol()->Recount(task));
  }
  void TearDown() override {
    StopManager();
    StopUIMessageServer();
    JoinStoppedThreads();
    SetExceptionLogHook(nullptr);
    SetApp(nullptr);
    listener_.reset();
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      DestroyInstrument();
    }
    TaskTest::TearDown();
  }
  // Runs fn on the spread's electrode of that id under the Instrument lock.
  void WithElectrode(int id, const std::function<void(Electrode&)>& fn) {
    InstrumentLocker lock(__FILE__, __LINE__);
    Electrode* electrode = GetInstrument()->GetSpread()->GetElectrode(id);
    ASSERT_NE(nullptr, electrode);
    fn(*electrode);
  }
  // Phase times of zero, so that a measure on the stand-in runs at once.
  static AcqSettings Settings(int electrodeTest, int mode) {
    AcqSettings settings;
    MakePhasesInstant(settings);
    settings.ElectrodeTest = electrodeTest;
    settings.MeasureMode = mode;
    return settings;
  }

  // ---- The manager with the real run on the stand-in ----
  void StartManager(int electrodeTest, int mode) {
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      *GetInstrument()->GetAcqSettings() = Settings(electrodeTest, mode);
      GetInstrument()->SaveAcqSettings(-1);
    }
    MeasureMgrHardware hardware;
    hardware.create = [] {};
    hardware.stopState = [] { return 0; };
    hardware.standby = [this] { ++standbys_; };
    hardware.sequencer = [this] { return std::make_unique<RecordingHardware>(*record_); };
    StartMeasureMgr(81, [hardware] { return new MeasureMgr(hardware, MeasureMgrTiming{20}); });
    ASSERT_TRUE(WaitMeasureMgrReady(10000));
    managerTid_ = WaitThreadId(GetMeasureMgrTaskId);
  }
  // Posts a request and collects the broadcasts until measuring stopped; then waits for the
  // run's standby, which a failed electrode test leaves to its way out.
  std::vector<int> RunRequest() {
    auto request = std::make_shared<MeasureRequest>();
    request->Set(taskId_, 0);
    PostMeasureRequest(request);
    std::vector<int> types;
    for (int i = 0; i < kAttempts * 4; ++i) {
      for (int type : listener_->Types()) types.push_back(type);
      if (std::find(types.begin(), types.end(), MSG_MEASURING_STOPPED) != types.end()) break;
      std::this_thread::sleep_for(milliseconds(1));
    }
    for (int i = 0; i < kAttempts && (standbys_ == 0 || IsMeasuring()); ++i)
      std::this_thread::sleep_for(milliseconds(1));
    types.erase(std::remove_if(
                    types.begin(), types.end(),
                    [](int t) { return t != MSG_MEASURING_STARTED && t != MSG_MEASURING_STOPPED; }),
                types.end());
    return types;
  }
  // The event-log texts written since the last NewRecord.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> rows;
    for (int id = logFrom_ + 1;; ++id) {
      LogRecord record = ReadLogRecord(id);
      if (record.ID == -1) return rows;
      rows.push_back(record.What.utf8_string());
    }
  }
  // A fresh stand-in for the next run, and the event log read from here on.
  void NewRecord() {
    logFrom_ += static_cast<int>(LogTexts().size());
    member_.reset();
    record_ = std::make_unique<Record>();
    member_ = std::make_unique<RecordingMember>(*record_);
    record_->manager.Add(member_.get(), true);
    standbys_ = 0;
  }
  // Stops the manager of the case before, if any.
  void StopManager() {
    if (managerTid_ == 0) return;
    StopMeasureMgr();
    JoinStoppedThreads();
    managerTid_ = 0;
  }
  // How often the event log holds the text.
  long Logged(const std::string& text) {
    const std::vector<std::string> texts = LogTexts();
    return std::count(texts.begin(), texts.end(), text);
  }
  // Which ran: the electrode test prepares the external units once, the sequencer's run once.
  int Prepared() const {
    return static_cast<int>(std::count(record_->calls.begin(), record_->calls.end(), "prepare"));
  }

  RecordingHandler handler_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<Record> record_;
  std::unique_ptr<RecordingMember> member_;
  int logFrom_ = 0;
  int serverTid_ = 0;
  int managerTid_ = 0;
  int taskId_ = -1;
  std::atomic<int> standbys_{0};
};

// ---- The electrode test on its own ----

class ElectrodeTestTest : public MeasuringRunTest {
 protected:
  void SetUp() override {
    MeasuringRunTest::SetUp();
    sequencer_ = std::make_unique<Sequencer>(std::make_unique<RecordingHardware>(*record_));
    sequencer_->SetAcqSettings(Settings(1, 2));
  }
  void TearDown() override {
    sequencer_.reset();
    MeasuringRunTest::TearDown();
  }
  // Three electrodes take part: 4 and 6 are already "OK", 7 is excluded as bad.
  void LeaveThree() {
    WithElectrode(4, [](Electrode& e) { e.SetTestStatus(TEST_OK); });
    WithElectrode(6, [](Electrode& e) { e.SetTestStatus(TEST_OK); });
    WithElectrode(7, [](Electrode& e) { e.SetUserSetting(USER_EXCLUDE_BAD); });
  }
  // The progress (21) and result (24) messages as "P<n>/<total>" and "C<position>", in order.
  std::vector<std::string> Messages(size_t count) {
    for (int i = 0; i < kAttempts; ++i) {
      handler_.Deliver();
      if (handler_.Of(zulEVT_ELECTRODE_TEST_PROGRESS).size() +
              handler_.Of(zulEVT_ELECTRODES_CHANGED).size() >=
          count)
        break;
      std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(milliseconds(50));
    handler_.Deliver();
    std::vector<std::string> out;
    for (const Seen& s : handler_.seen) {
      if (s.type == zulEVT_ELECTRODE_TEST_PROGRESS)
        out.push_back("P" + std::to_string(s.number) + "/" + std::to_string(s.value));
      if (s.type == zulEVT_ELECTRODES_CHANGED) out.push_back("C" + std::to_string(s.number));
    }
    return out;
  }
  int StoredResults() {
    InstrumentLocker lock(__FILE__, __LINE__);
    return GetInstrument()->GetProject()->GetDatabase().ExecuteScalar(
        "SELECT COUNT(*) FROM ElectrodeTestData;");
  }

  std::unique_ptr<Sequencer> sequencer_;
};

TEST_F(ElectrodeTestTest, TestsEachTakingPartInTurnAndTellsTheGui) {
  LeaveThree();
  EXPECT_EQ(1, sequencer_->ElectrodeTest());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), record_->tested) << "5 unused, 7 excluded as bad";
  const std::string total = "/" + std::to_string(3.0);
  // Electrode n sits at index n of the electrode table: position n + 1, never the refill's 0.
  EXPECT_EQ((std::vector<std::string>{"P1" + total, "C2", "P2" + total, "C3", "P3" + total, "C4"}),
            Messages(6));
  EXPECT_EQ((std::vector<std::string>{"prepare", "test begin", "test end", "release"}),
            record_->calls);
  EXPECT_EQ(3, StoredResults());
}

TEST_F(ElectrodeTestTest, WithEveryElectrodeOkNothingIsTestedButTheEndStepsRun) {
  for (int id : {1, 2, 3, 4, 6, 7})
    WithElectrode(id, [](Electrode& e) { e.SetTestStatus(TEST_OK); });
  sequencer_->ElectrodeTest();
  EXPECT_TRUE(record_->tested.empty());
  EXPECT_TRUE(Messages(0).empty());
  EXPECT_EQ((std::vector<std::string>{"prepare", "test begin", "test end", "release"}),
            record_->calls);
}

TEST_F(ElectrodeTestTest, AStopEndsTheTestAfterTheElectrodeInTest) {
  LeaveThree();
  record_->onTest = [this](Electrode& e) {
    e.SetTestStatus(TEST_OK);
    if (e.GetId() == 2) sequencer_->SetRunning(false);
  };
  sequencer_->ElectrodeTest();
  EXPECT_EQ((std::vector<int>{1, 2}), record_->tested);
  EXPECT_EQ(4u, Messages(4).size()) << "the second is stored and shown";
  EXPECT_EQ((std::vector<std::string>{"prepare", "test begin", "test end", "release"}),
            record_->calls);
}

TEST_F(ElectrodeTestTest, AnErrorReleasesTheUnitsAndSkipsTheEndSteps) {
  LeaveThree();
  record_->onTest = [](Electrode& e) {
    if (e.GetId() == 2) throw SwitchError(8, 2, "External units not ready", 2, 0, 1);
    e.SetTestStatus(TEST_OK);
  };
  EXPECT_THROW(sequencer_->ElectrodeTest(), SwitchError);
  EXPECT_EQ((std::vector<int>{1, 2}), record_->tested);
  EXPECT_EQ((std::vector<std::string>{"prepare", "test begin", "release"}), record_->calls);
  // Neither lock is left held: the instrument can be locked again from here.
  InstrumentLocker lock(__FILE__, __LINE__);
}

// ---- A whole request on the manager's thread ----

TEST_F(MeasuringRunTest, TheElectrodeTestDecidesWhetherTheRunStarts) {
  struct Case {
    const char* name;
    int mode;
    std::function<void(Electrode&)> onTest;
    const char* verdict;  // the electrode-test line, or null when none is logged
    bool measured;        // the sequencer's run started
    const char* end;      // the manager's closing line, or null when none
  };
  const auto okExcept6Bad = [](Electrode& e) {
    e.SetTestStatus(e.GetId() == 6 ? TEST_BAD : TEST_OK);
  };
  const Case cases[] = {
      {"SP only: no test", 3, nullptr, nullptr, true,
       "Measuring Stopped (3 data points remaining)."},
      {"all OK", 2, nullptr, "Electrode test OK (OK:6 Bad:0 Fail:0)", true,
       "Measuring Stopped (3 data points remaining)."},
      {"one bad", 2, okExcept6Bad, "Electrode test FAIL (OK:5 Bad:1 Fail:0)", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopManager();
    NewRecord();
    for (int id : {1, 2, 3, 4, 6, 7}) WithElectrode(id, [](Electrode& e) { e.SetTestStatus(0); });
    record_->onTest = c.onTest;
    StartManager(1, c.mode);
    EXPECT_EQ((std::vector<int>{MSG_MEASURING_STARTED, MSG_MEASURING_STOPPED}), RunRequest());
    EXPECT_EQ(1, standbys_.load());
    EXPECT_EQ(1, Logged("Measuring Started. (3 data points requested.)"));
    const std::vector<std::string> texts = LogTexts();
    const bool anyVerdict = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
      return t.rfind("Electrode test", 0) == 0;
    });
    if (c.verdict) {
      EXPECT_EQ(1, Logged(c.verdict));
    } else {
      EXPECT_FALSE(anyVerdict);
    }
    EXPECT_EQ(c.verdict ? 1 : 0,
              std::count(record_->calls.begin(), record_->calls.end(), std::string("test begin")));
    EXPECT_EQ((c.verdict ? 1 : 0) + (c.measured ? 1 : 0), Prepared());
    if (c.end) {
      EXPECT_EQ(1, Logged(c.end));
    } else {
      EXPECT_EQ(0, Logged("Measuring Stopped (3 data points remaining)."));
      EXPECT_EQ(0, Logged("Measuring done"));
    }
  }
}

TEST_F(MeasuringRunTest, ExcludedElectrodesAreCountedAndTheirDatapointsRemoved) {
  // While the test runs the operator excludes electrode 7: the measure "1 7" drops out.
  record_->onTest = [](Electrode& e) {
    e.SetTestStatus(TEST_OK);
    if (e.GetId() == 7) e.SetUserSetting(USER_EXCLUDE);
  };
  StartManager(1, 2);
  RunRequest();
  EXPECT_EQ(1, Logged("1 electrodes excluded"));
  EXPECT_EQ(1, Logged("Removed 1 datapoints (2 datapoints requested)"));
  EXPECT_EQ(2, Prepared()) << "the rest is measured";
  EXPECT_EQ(1, Logged("Measuring Stopped (2 data points remaining)."));
}

TEST_F(MeasuringRunTest, WithNoDatapointLeftTheSequencerDoesNotRunAndTheRunIsDone) {
  // Electrode 1 carries the current of both measures.
  record_->onTest = [](Electrode& e) {
    e.SetTestStatus(TEST_OK);
    if (e.GetId() == 1) e.SetUserSetting(USER_EXCLUDE);
  };
  StartManager(1, 2);
  EXPECT_EQ((std::vector<int>{MSG_MEASURING_STARTED, MSG_MEASURING_STOPPED}), RunRequest());
  EXPECT_EQ(1, Logged("Removed 3 datapoints (0 datapoints requested)"));
  EXPECT_EQ(1, Prepared()) << "only the electrode test";
  EXPECT_EQ(1, Logged("Measuring done"));
  EXPECT_EQ(1, standbys_.load());
}

TEST_F(MeasuringRunTest, AnErrorEndsTheRunLoggedWithTheTransmitterInStandby) {
  struct Case {
    const char* name;
    int mode;
    std::function<void()> failure;
    const char* logged;
    long times;  // a measure's own handler logs what it passes on, so that is written twice
  };
  const Case cases[] = {
      {"not a measure's error", 2, [] { throw EmergencyStop(10, 0, 0, "Emergency stop pressed"); },
       "Emergency stop pressed", 1},
      {"passed on by the measure", 2, [] { throw AcqError(9, "A/D data read error, Stop", false); },
       "A/D data read error, Stop", 2},
      {"measure mode refused", 7, nullptr, "MeasureMode 7 is not one of 1 to 5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopManager();
    NewRecord();
    record_->measures = 1;
    if (c.failure) record_->failures = {c.failure};
    StartManager(0, c.mode);
    EXPECT_EQ((std::vector<int>{MSG_MEASURING_STARTED, MSG_MEASURING_STOPPED}), RunRequest());
    EXPECT_EQ(c.times, Logged(c.logged));
    EXPECT_EQ(1, standbys_.load());
    EXPECT_TRUE(record_->marks.empty()) << "nothing marked";
    EXPECT_EQ((std::vector<std::string>{"prepare", "release"}), record_->calls);
    EXPECT_EQ(1, Logged("Measuring Stopped (3 data points remaining)."));
  }
  EXPECT_TRUE(record_->kinds.empty()) << "the refused mode ran no phase";
}

// A stop while the run's measure-error question waits for the operator answers it: the run
// ends, and the event log says that a stop ended it, not that the operator cancelled. A stop
// that comes while the question is being prepared (between the transmitter's diagnostics and the
// question) leaves nothing to ask: the run ends without a question.
TEST_F(MeasuringRunTest, AStopAnswersTheRunsQuestionOrLeavesNoneToAsk) {
  struct Case {
    const char* legend;
    bool stopWhilePreparing;
  };
  for (const Case& c : {Case{"stop while the question waits", false},
                        Case{"stop while the question is prepared", true}}) {
    SCOPED_TRACE(c.legend);
    StopManager();
    NewRecord();
    record_->measures = 1;
    record_->failures = {[] { throw NoContact(3, 0, 0, "No contact"); }};
    if (c.stopWhilePreparing) record_->onDiagnostics = [] { StopMeasuring(); };
    SetMeasureErrorAnswerer(true);
    StartManager(0, 2);
    auto request = std::make_shared<MeasureRequest>();
    request->Set(taskId_, 0);
    PostMeasureRequest(request);
    // Stands in for the operator, who would accept a question: a question asked after the stop
    // is counted and accepted, so that it does not end the run itself.
    int questions = 0;
    bool stopAsked = c.stopWhilePreparing;
    std::vector<int> types;
    for (int i = 0; i < kAttempts * 4; ++i) {
      if (IsMeasureErrorWaiting()) {
        if (stopAsked) {
          ++questions;
          AnswerWaitingMeasureError(MEASURE_ERROR_ACCEPT);
        } else {
          StopMeasuring();
          stopAsked = true;
        }
      }
      for (int type : listener_->Types()) types.push_back(type);
      if (std::find(types.begin(), types.end(), MSG_MEASURING_STOPPED) != types.end()) break;
      std::this_thread::sleep_for(milliseconds(1));
    }
    SetMeasureErrorAnswerer(false);
    EXPECT_FALSE(IsMeasuring()) << "the run ended";
    EXPECT_EQ(0, questions) << "no question after the stop";
    EXPECT_EQ(0, Logged("User action: cancel")) << "the stop is not the operator's answer";
    EXPECT_EQ(1, Logged("Measuring stopped with a measure error still to be answered"));
  }
}

// In another language the rows of a run's start and end carry the English wording in the
// English column and the language's own beside it, each with the run's count filled in.
TEST_F(MeasuringRunTest, TheStartAndEndRowsOfARunInGermanCarryEnglishBesideGerman) {
  struct German {
    German() { SetLanguage(LanguageCodeFromString("ger")); }
    ~German() { SetLanguage(LanguageCodeFromString("eng")); }
  } german;
  record_->measures = 1;
  StartManager(0, 2);
  EXPECT_EQ((std::vector<int>{MSG_MEASURING_STARTED, MSG_MEASURING_STOPPED}), RunRequest());
  EXPECT_EQ(1u, record_->marks.size()) << "one measure was measured";
  std::vector<std::string> rows;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    wxSQLite3ResultSet found = GetInstrument()->GetProject()->GetDatabase().ExecuteQuery(
        "SELECT WhatEnglish, What, EventClass, EventClassId FROM Log"
        " WHERE WhatEnglish LIKE 'Measuring %' ORDER BY ID;");
    while (found.NextRow()) {
      rows.push_back(found.GetString(0).utf8_string() + "|" + found.GetString(1).utf8_string() +
                     "|" + found.GetString(2).utf8_string() + "|" +
                     found.GetString(3).utf8_string());
    }
  }
  EXPECT_EQ((std::vector<std::string>{
                "Measuring Started. (3 data points requested.)|"
                "Messung gestartet. (3 Datenpunkte angefordert.)|1|",
                "Measuring Stopped (3 data points remaining).|"
                "Messung gestoppt (3 Datenpunkte verbleibend).|1|",
            }),
            rows);
}

}  // namespace
