// Test label: threads
// The sequencer's stack and pair tables, the operator's answers in the event log, the wait
// for the analyzer against an analyzer thread that reports on a script, and the operator
// hand-shake with and without someone to answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/ui_message_server.h"
#include "engine/acquisition.h"
#include "engine/measure_mgr.h"
#include "engine/phase_analyzer.h"
#include "engine/sequencer.h"
#include "layout/channel_assignment.h"
#include "store/log.h"
#include "store/store_fixture.h"

namespace {

using std::chrono::milliseconds;

// An assignment with a receiver pair on channels 0 and 1; done marks the given channels.
void AssignPairs(Sequencer& sequencer, ElectrodePair& pair, std::vector<int> done) {
  // Channels() gives the sequencer's own assignment by reference, so these changes reach it. The
  // resize to kChannelCount makes sure entries 0 and 1 exist before the pair is set on them.
  std::vector<ChannelConnection>& channels = sequencer.GetAssignment().Channels();
  channels.resize(ChannelAssignment::kChannelCount);
  for (int ch : {0, 1}) channels[ch].pair = &pair;
  for (int ch : done) channels[ch].done = 1;
}

TEST(SequencerStack, StackCompleteFollowsTheLimitsAndTheChannels) {
  struct Case {
    const char* legend;
    int low, high, stacks;
    int pairs;  // 0 none assigned, 1 one of two done, 2 both done
    bool complete;
  };
  // StackComplete is false below the low limit and true at the high limit. Between the limits it
  // is true only when every channel with a pair is done, or when no pair is assigned. With limits
  // 1..1, stack 1 is complete whatever the channels.
  const Case cases[] = {
      {"1..1 at stack 0", 1, 1, 0, 1, false},
      {"1..1 at stack 1, whatever the channels", 1, 1, 1, 1, true},
      {"below the low limit", 2, 5, 1, 2, false},
      {"between the limits, a channel still open", 2, 5, 3, 1, false},
      {"between the limits, all channels done", 2, 5, 3, 2, true},
      {"between the limits, no receiver pair at all", 2, 5, 3, 0, true},
      {"at the high limit", 2, 5, 5, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Sequencer sequencer;
    AcqSettings settings;
    settings.StackLimitsLow = c.low;
    settings.StackLimitsHigh = c.high;
    sequencer.SetAcqSettings(settings);
    ElectrodePair pair;
    if (c.pairs)
      AssignPairs(sequencer, pair, c.pairs == 2 ? std::vector<int>{0, 1} : std::vector<int>{0});
    // The stack is reset first, so GetStackNumber equals the number of NextStack calls that
    // follow.
    sequencer.ResetStack(kStackKindRes);
    for (int i = 0; i < c.stacks; ++i) sequencer.NextStack();
    EXPECT_EQ(c.stacks, GetStackNumber());
    EXPECT_EQ(c.complete, sequencer.StackComplete());
  }
}

TEST(SequencerStack, PairsOfPolarityCyclesWithAndWithoutIp) {
  struct Case {
    const char* legend;
    int measureMode;
    int second, first;
    bool complete, nextSecond, nextFirst;
  };
  // Second counts CountCycle(true) and first counts CountCycle(false). The legends mark modes 1
  // and 5 as IP and mode 2 as without IP. Without IP, (1,1) is not complete but (2,2) is. With IP,
  // (1,1) is complete, and a missing cycle makes NextPairFlag ask for that polarity.
  const Case cases[] = {
      {"no IP, (0,0)", 2, 0, 0, true, false, false},
      {"no IP, (1,1) is half a pair of pairs", 2, 1, 1, false, false, false},
      {"no IP, (1,2) one more second cycle makes (2,2)", 2, 1, 2, false, true, false},
      {"no IP, (2,2)", 2, 2, 2, true, false, false},
      {"IP, (1,1)", 1, 1, 1, true, false, false},
      {"IP, (0,1) one more second cycle", 5, 0, 1, false, true, false},
      {"IP, (1,0) one more first cycle", 5, 1, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Sequencer sequencer;
    AcqSettings settings;
    settings.MeasureMode = c.measureMode;
    sequencer.SetAcqSettings(settings);
    sequencer.ResetStack(kStackKindSp);
    for (int i = 0; i < c.second; ++i) sequencer.CountCycle(true);
    for (int i = 0; i < c.first; ++i) sequencer.CountCycle(false);
    EXPECT_EQ(c.complete, sequencer.IsPairComplete());
    EXPECT_EQ(c.nextSecond, sequencer.NextPairFlag(true));
    EXPECT_EQ(c.nextFirst, sequencer.NextPairFlag(false));
    // NextPairFlag only answers; it must not count a cycle or change completeness.
    EXPECT_EQ(c.complete, sequencer.IsPairComplete()) << "asking changes nothing";
  }
}

class SequencerLogTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Each test gets a fresh project, and the log gets its own copy, so ReadLogRecord reads only
    // this test's rows.
    project_ = CreateProject("Seq", "test");
    ASSERT_TRUE(project_);
    SetLogProject(std::make_unique<Project>(*project_));
  }
  // Every row's source and text, from the first.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    // Ids are read from 1 until the first one ReadLogRecord does not find (ID -1). Every row up to
    // that gap is returned.
    for (int id = 1;; ++id) {
      LogRecord record = ReadLogRecord(id);
      if (record.ID == -1) return rows;
      // Each row is written as source type and text, for example "4|User action: cancel".
      rows.push_back(std::to_string(record.SourceTypeID) + "|" + record.What.utf8_string());
    }
  }
  std::unique_ptr<Project> project_;
};

TEST_F(SequencerLogTest, UserActionsAreLoggedAsTheUsersTexts) {
  // Codes 1, 2, 4 and 8 each have a text. Code 3 has none and is logged as its number. All five
  // rows carry source type 4.
  for (int choice : {1, 2, 4, 8, 3}) Sequencer::LogUserAction(choice);
  EXPECT_EQ(
      (std::vector<std::string>{
          "4|User action: cancel", "4|User action: skip and continue", "4|User action: try again",
          "4|User action: skip all similar and continue", "4|User action: 3"}),
      Rows());
}

TEST_F(SequencerLogTest, WithoutAnAnswererTheRunStopsAtOnceAndNoUserActionIsLogged) {
  // With no answerer registered, AskOperator returns the stop answer without ever waiting. It logs
  // one row with source type 1, and that row is not a user action.
  SetMeasureErrorAnswerer(false);
  Sequencer sequencer;
  EXPECT_EQ(MEASURE_ERROR_STOP, sequencer.AskOperator("No contact"));
  EXPECT_FALSE(GetMeasureErrorExchange().wait.IsWaiting());
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(0u, rows[0].find("1|")) << rows[0];
  EXPECT_EQ(std::string::npos, rows[0].find("User action")) << rows[0];
}

TEST(SequencerOperator, WithAnAnswererTheRunWaitsForTheAnswer) {
  SetMeasureErrorAnswerer(true);
  Sequencer sequencer;
  int answer = 0;
  // AskOperator blocks until it is answered, so it runs on its own thread while this one answers.
  std::thread measuring([&] { answer = sequencer.AskOperator("Low current"); });
  while (!GetMeasureErrorExchange().wait.IsWaiting()) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ("Low current", GetMeasureErrorExchange().message);
  EXPECT_EQ(0, answer);
  AnswerWaitingMeasureError(MEASURE_ERROR_RETRY);
  measuring.join();
  // The answerer setting is global, so it is switched back off for the tests that follow.
  SetMeasureErrorAnswerer(false);
  EXPECT_EQ(MEASURE_ERROR_RETRY, answer);
}

// An analyzer that reports (phase id, state) pairs after the given delays.
struct Report {
  int delayMs;
  int phaseId, state;
  int error = 0;  // a failed store also gives the sequencer its reason
};

class ScriptedAnalyzer {
 public:
  ScriptedAnalyzer(Sequencer& sequencer, std::vector<Report> script)
      : thread_([&sequencer, script] {
          for (const Report& r : script) {
            std::this_thread::sleep_for(milliseconds(r.delayMs));
            // The store failure's reason is set before the state is reported, so the StoreError
            // thrown by the wait can include "disk full".
            if (r.error == kAnalyzeErrorStore) sequencer.SetStoreFailure("disk full");
            sequencer.SetAnalyzerState(r.phaseId, r.state, r.error);
          }
        }) {}
  ~ScriptedAnalyzer() { thread_.join(); }

 private:
  std::thread thread_;
};

// The wait's outcome: "done", or the class of what it threw.
std::string Outcome(Sequencer& sequencer, int phaseId, int state) {
  // Each way the wait can end is turned into one string, so a table of cases can compare outcomes.
  // An exception type not listed here escapes and fails the test.
  try {
    return sequencer.WaitForAnalyzer(phaseId, state) ? "done" : "false";
  } catch (const StoreError& e) {
    return "StoreError " + e.GetText().utf8_string();
  } catch (const AcqError& e) {
    return e.GetRestart() ? "AcqError restart" : "AcqError stop";
  } catch (const NegativeResistivity&) {
    return "NegativeResistivity";
  } catch (const LowMonitoredCurrent&) {
    return "LowMonitoredCurrent";
  } catch (const SoftwareException&) {
    return "SoftwareException";
  } catch (const RunStopped&) {
    return "RunStopped";
  }
}

TEST(SequencerWait, AnalyzerReportsEndTheWaitOrThrow) {
  struct Case {
    const char* legend;
    std::vector<Report> script;
    int phaseId, state;
    const char* outcome;
  };
  // Waiting for phase 2 at state 3 ends on a report of phase 2 at state 3, or on any later phase
  // (4). Phase -1 matches any phase. States 7, 8, 5 and 6 throw even when they come for phase 1,
  // not the phase waited for. A store error turns state 6 into a StoreError instead of a restart.
  const Case cases[] = {
      {"the phase reaches the state", {{5, 2, 1}, {5, 2, 3}}, 2, 3, "done"},
      {"a later phase counts", {{5, 4, 0}}, 2, 3, "done"},
      {"phase id -1 waits for the state alone", {{5, 9, 4}}, -1, 4, "done"},
      {"a negative report for another phase throws at once",
       {{5, 1, 7}},
       2,
       3,
       "NegativeResistivity"},
      {"low current", {{5, 1, 8}}, 2, 3, "LowMonitoredCurrent"},
      {"read error, stop", {{5, 1, 5}}, 2, 3, "AcqError stop"},
      {"read error, restart", {{5, 1, 6}}, 2, 3, "AcqError restart"},
      // Retrying a measure that could not be stored would lose it again: the run ends.
      {"results not stored",
       {{5, 1, 6, kAnalyzeErrorStore}},
       2,
       3,
       "StoreError Measured data not stored (disk full): measuring stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Sequencer sequencer;
    sequencer.ResetMeasure();
    std::string outcome;
    {
      // The analyzer lives in an inner scope, so its thread is joined before the outcome is
      // checked and before the sequencer is destroyed.
      ScriptedAnalyzer analyzer(sequencer, c.script);
      outcome = Outcome(sequencer, c.phaseId, c.state);
    }
    EXPECT_EQ(c.outcome, outcome);
  }
}

TEST(SequencerWait, AnAnalyzerAlreadyAtRestEndsTheWaitForTheMeasure) {
  Sequencer sequencer;
  sequencer.ResetMeasure();
  // With the analyzer at rest (state 0, id -1), the wait for state 11 succeeds at once. It prints
  // the last state it saw to stderr.
  sequencer.SetAnalyzerState(-1, 0, 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(sequencer.WaitForAnalyzer(-1, 11));
  EXPECT_EQ("Last analyzer state =0 id=-1 errorcode=0\n", testing::internal::GetCapturedStderr());
}

TEST(SequencerWait, SilenceThrowsAfterOneSliceExceptWhileResultsAreStored) {
  SequencerTiming timing;
  // A 200 ms slice keeps the silence case short.
  timing.analyzerSlice = milliseconds(200);
  {
    Sequencer sequencer(nullptr, timing);
    sequencer.ResetMeasure();
    sequencer.SetAnalyzerState(1, 2, 0);
    testing::internal::CaptureStderr();
    // Phase 1 at state 2 never reaches phase 2, and no thread reports. After one slice the wait
    // logs its start line and TIMEOUT, then throws SoftwareException.
    EXPECT_EQ("SoftwareException", Outcome(sequencer, 2, 3));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("**** Wait for analyzer state: 2 APhaseReady Start: 1 "))
        << err;
    EXPECT_NE(std::string::npos, err.find("TIMEOUT\n")) << err;
  }
  {
    Sequencer sequencer(nullptr, timing);
    sequencer.ResetMeasure();
    // While the state is storing, silence does not end the wait. The report comes at 650 ms, past
    // three 200 ms slices (600 ms), and the wait still ends as done.
    sequencer.SetAnalyzerState(1, kAnalyzerStateStoring, 0);
    // Three slices of storing, then the phase is reported.
    ScriptedAnalyzer analyzer(sequencer, {{650, 2, 3}});
    EXPECT_EQ("done", Outcome(sequencer, 2, 3));
  }
}

// At the program's end the acquisition leaves before the analyzer: a run still waiting for an
// analyzer report, which no sample will feed any more, ends as stopped at once, and so does
// every later wait, instead of each waiting out its silence for a software exception.
TEST(SequencerWait, TheAcquisitionLeavingEndsTheWaitsAsAStop) {
  Sequencer sequencer;
  sequencer.ResetMeasure();
  sequencer.SetAnalyzerState(1, 2, 0);
  testing::internal::CaptureStderr();
  // StopAcq is called from another thread 100 ms into the wait, while the main thread is blocked
  // in WaitForAnalyzer.
  std::thread leaving([] {
    std::this_thread::sleep_for(milliseconds(100));
    StopAcq();
  });
  const std::string outcome = Outcome(sequencer, 2, 3);
  leaving.join();
  EXPECT_EQ("RunStopped", outcome);
  // The stop is kept, so a later wait for another phase also ends as stopped. No TIMEOUT line is
  // written.
  EXPECT_TRUE(sequencer.IsMeasureStopped());
  EXPECT_EQ("RunStopped", Outcome(sequencer, 3, kAnalyzerStateFinished));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, err.find("TIMEOUT")) << err;
}

}  // namespace
