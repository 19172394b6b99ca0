// Test label: threads
// The analyzer thread with a sequencer and a stored project: blocks while idle, a read
// error, a stop between acquisition runs with its raw files, collect mode's result codes,
// and a store that fails against one that succeeds.
#include "engine/analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "engine/instrument.h"
#include "engine/scripted_stream.h"
#include "engine/sequencer.h"
#include "frontend/phase_kinds.h"
#include "layout/channel_assignment.h"
#include "store/task_fixture.h"
#include "support/word_stream.h"

namespace {

// The measure id posted with MSG_ANALYZE_START. The store test counts DPV rows with MeasureID = 7
// and the raw file names carry it as six digits, so all three must change together.
constexpr int kMeasureId = 7;

// Each test gets a line task, an instrument that holds a copy of the project, a sequencer set to
// 1000 Hz and 50 Hz, and a running analyzer thread whose returned blocks are counted.
class AnalyzerTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    taskId_ = CreateLineTask();
    ASSERT_GT(taskId_, 0);
    CreateInstrument();
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      // The instrument gets its own copy, so project_ stays with the fixture for RawFiles and the
      // database queries.
      GetInstrument()->SetProject(new Project(*project_));
    }
    sequencer_ = std::make_unique<Sequencer>();
    AcqSettings settings;
    // These match the stream built at 282 and the seconds per sample that Plan uses, so phase
    // durations and sample counts agree.
    settings.SampleRateHz = 1000;
    settings.BaseFreqHz = 50;
    sequencer_->GetAssignment().SetAcqSettings(settings);
    AnalyzerOptions options;
    // The analyzer thread calls this for every block it hands back. The count sits behind mutex_
    // because the test thread reads it through Returned().
    options.returnBlock = [this](RawDataBlockPtr) {
      std::lock_guard<std::mutex> hold(mutex_);
      ++returned_;
    };
    ASSERT_TRUE(StartAnalyzer(50, options));
    // Tests post messages only once the thread reports its task id.
    ASSERT_TRUE(WaitFor([] { return GetAnalyzerThreadTaskId() != 0; }));
    tid_ = GetAnalyzerThreadTaskId();
  }
  // The analyzer is stopped and joined before the sequencer and instrument are destroyed, so it no
  // longer runs when they go.
  void TearDown() override {
    StopAnalyzer();
    JoinStoppedThreads();
    SetRawSaveEnabled(false);
    sequencer_.reset();
    DestroyInstrument();
    TaskTest::TearDown();
  }

  // Queues the phases on the sequencer and on the stream.
  void Plan(const std::vector<std::pair<int, int>>& kindsAndSamples) {
    // The sequencer assigns the ids, and the stream is given the same ids, so the stream's phases
    // match the queued requests. Polarity and extra frames are always 0 here.
    for (const auto& [kind, samples] : kindsAndSamples) {
      PhaseRequest request(kind);
      request.samples = samples;
      request.durationSec = samples / 1000.0;
      const int id = sequencer_->QueuePhase(request);
      stream_.AddPhase({id, kind, samples, 0, 0});
    }
  }
  // The block's count is in bytes, four per word. For example, the 40 words before the cut at 318
  // make a count of 160.
  static void PostWords(const std::vector<uint32_t>& words, size_t from, size_t to) {
    auto block = std::make_shared<RawDataBlock>();
    std::memcpy(block->data, words.data() + from, (to - from) * 4);
    block->count = static_cast<uint32_t>((to - from) * 4);
    PostToAnalyzer(new RawDataMessage(block));
  }
  int Returned() {
    std::lock_guard<std::mutex> hold(mutex_);
    return returned_;
  }
  // Files are sorted by path, so the first run's file, ending in 000, comes before the second's.
  // The list is empty when RawData does not exist.
  std::vector<std::filesystem::path> RawFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path raw =
        std::filesystem::path(project_->GetDirectory().utf8_string()) / "RawData";
    if (!std::filesystem::exists(raw)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(raw)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // The test waits for both the thread's state and the sequencer's kAnalyzeBegins. Blocks posted
  // after that are analysed rather than returned unread, as in the idle test.
  void StartMeasure() {
    PostToAnalyzer(new Message(MSG_ANALYZE_START, kMeasureId));
    ASSERT_TRUE(WaitAnalyzerState(ANALYZER_ANALYZING, 5000));
    ASSERT_TRUE(WaitFor([this] { return sequencer_->GetAnalyzerState() == kAnalyzeBegins; }));
  }

  int taskId_ = 0;
  int tid_ = 0;
  std::unique_ptr<Sequencer> sequencer_;
  // The channels, 0, 12 and 13, give three channel words per frame plus a marker, which is four
  // words; see 318.
  WordStream stream_{{0, 12, 13}, 1000, 50};
  std::mutex mutex_;
  int returned_ = 0;
};

// No MSG_ANALYZE_START is posted, so the one block comes straight back. The sequencer state stays
// 0, and raw saving writes no file.
TEST_F(AnalyzerTest, BlocksWhileIdleGoBackUnreadAndUnwritten) {
  SetRawSaveEnabled(true);
  Plan({{kPhaseKindSP, 10}});
  const std::vector<uint32_t> words = stream_.Words();
  PostWords(words, 0, words.size());
  ASSERT_TRUE(WaitFor([this] { return Returned() == 1; }));
  EXPECT_EQ(0, sequencer_->GetAnalyzerState());  // the phase was never seen
  EXPECT_TRUE(RawFiles().empty());
}

TEST_F(AnalyzerTest, AReadErrorFailsTheMeasureAndLaterBlocksGoBackUnread) {
  Plan({{kPhaseKindSP, 10}});
  StartMeasure();
  testing::internal::CaptureStdout();
  // An acquisition error leaves analysing and prints MeasureFail 17. The sequencer is left in
  // kAPhaseRequestRestart with kAnalyzeErrorDma.
  PostToAnalyzer(new Message(MSG_ACQ_ERROR, -5));
  ASSERT_TRUE(WaitAnalyzerState(ANALYZER_IDLE, 5000));
  EXPECT_EQ("MeasureFail 17\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(kAPhaseRequestRestart, sequencer_->GetAnalyzerState());
  EXPECT_EQ(kAnalyzeErrorDma, sequencer_->GetAnalyzerError());

  // After the failure, blocks are still returned, and the sequencer state does not move.
  const std::vector<uint32_t> words = stream_.Words();
  PostWords(words, 0, words.size());
  ASSERT_TRUE(WaitFor([this] { return Returned() == 1; }));
  EXPECT_EQ(kAPhaseRequestRestart, sequencer_->GetAnalyzerState());
}

TEST_F(AnalyzerTest, AStopKeepsTheAnalysisAndTheNextRunsFileTakesTheCurrentPhase) {
  SetRawSaveEnabled(true);
  Plan({{kPhaseKindSP, 20}, {kPhaseKindSP, 20}});
  StartMeasure();
  const std::vector<uint32_t> words = stream_.Words();
  // cut is 40 words. The first file is checked at 341 to hold cut * 4 = 160 bytes.
  const size_t cut = 10 * 4;  // ten frames of three channel words and the marker
  PostWords(words, 0, cut);
  // The test waits for the first block to come back before posting the first stop, so that stop
  // closes a file holding exactly that block.
  ASSERT_TRUE(WaitFor([this] { return Returned() == 1; }));
  // The stop comes between two acquisition runs. The analysis stays in ANALYZING (checked at 326),
  // and the second block continues the same phases.
  PostToAnalyzer(new Message(MSG_ACQ_STOPPED));
  PostWords(words, cut, words.size());
  PostToAnalyzer(new Message(MSG_ACQ_STOPPED));
  ASSERT_TRUE(WaitFor([this] { return Returned() == 2; }));
  // Reaching phase 2 shows that the words after the stop were parsed as a continuation, not as a
  // new measure.
  ASSERT_TRUE(WaitFor([this] { return sequencer_->GetAnalyzerPhaseId() == 2; }));
  EXPECT_TRUE(WaitAnalyzerState(ANALYZER_ANALYZING, 100));
  // The second stop closes the second file; its block may have gone back before that.
  const uintmax_t secondBytes = (words.size() - cut) * 4;
  // The file size is polled because the second stop may close the file after its block was already
  // counted as returned.
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<std::filesystem::path> written = RawFiles();
    return written.size() == 2 && std::filesystem::file_size(written[1]) == secondBytes;
  }));

  // The first run began before any phase was known, the second in phase 1.
  const std::vector<std::filesystem::path> files = RawFiles();
  ASSERT_EQ(2u, files.size());
  // The task id is written in four digits and the measure id in six. For example, task 3 gives
  // "0003-000007-". The run's phase, 000 or 001, follows.
  const std::string prefix = wxString::Format("%04d-%06d-", taskId_, kMeasureId).ToStdString();
  EXPECT_EQ(prefix + "000.raw", files[0].filename().string());
  EXPECT_EQ(prefix + "001.raw", files[1].filename().string());
  EXPECT_EQ("00000", files[0].parent_path().filename().string());
  EXPECT_EQ(cut * 4, std::filesystem::file_size(files[0]));
  EXPECT_EQ(secondBytes, std::filesystem::file_size(files[1]));
}

// Each case starts a collection of wantedBytes. It waits for code 1, and after a block for code 2.
// It may then post an end message, and checks what AnalyzerWaitCollect returns.
TEST_F(AnalyzerTest, CollectModeAnswersItsResultCodes) {
  struct Case {
    const char* legend;
    int wantedBytes;
    int blockWords;  // a block of this many words arrives first, 0 none
    int end;         // then this message, 0 none
    int timeoutMs;
    int expected;
  };
  const Case cases[] = {
      {"enough collected", 16, 4, 0, 5000, 0},
      {"acquisition ended", 1000, 2, MSG_ACQ_ENDED, 5000, 0},
      {"read error", 1000, 0, MSG_ACQ_ERROR, 5000, -3},
      {"acquisition stopped", 1000, 0, MSG_ACQ_STOPPED, 5000, -4},
      {"time-out", 1000, 2, 0, 50, -1},
  };
  // In "enough collected", 4 words are 16 bytes, which equals wantedBytes, so the wait returns 0
  // with no end message. In "time-out", 8 of 1000 bytes arrive with no end, so the 50 ms wait
  // returns -1.
  const std::vector<uint32_t> words = {1, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    PostToAnalyzer(new Message(MSG_COLLECT_START, c.wantedBytes));
    ASSERT_TRUE(WaitFor([] { return AnalyzerGetCollectState().code == 1; }));
    if (c.blockWords > 0) {
      PostWords(words, 0, static_cast<size_t>(c.blockWords));
      ASSERT_TRUE(WaitFor([&] { return AnalyzerGetCollectState().collectedBytes > 0; }));
      EXPECT_EQ(2, AnalyzerGetCollectState().code);
    }
    if (c.end != 0) PostToAnalyzer(new Message(c.end));
    EXPECT_EQ(c.expected, AnalyzerWaitCollect(c.timeoutMs));
    // Consuming must yield exactly the posted words and hand their block back once. It resets the
    // code to 0, so the next case starts a fresh collection.
    std::vector<uint32_t> consumed;
    const int before = Returned();
    AnalyzerConsumeCollected([&](uint32_t w) {
      consumed.push_back(w);
      return true;
    });
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + c.blockWords), consumed);
    EXPECT_EQ(before + (c.blockWords > 0 ? 1 : 0), Returned());
    EXPECT_EQ(0, AnalyzerGetCollectState().code);
  }
  // Consumed before enough came: nothing is being collected.
  EXPECT_EQ(-2, AnalyzerWaitCollect(50));
  AnalyzerCancelCollect();
}

// The first case stores a row and finishes. The second case refuses inserts into DPV through a
// trigger, so the analysis ends in kAPhaseRequestRestart with kAnalyzeErrorStore and no rows.
TEST_F(AnalyzerTest, AFailedStoreIsAFailedAnalysisNeverAFinishedMeasure) {
  struct Case {
    const char* legend;
    bool refuseRows;
    int state;
    int error;
    int rows;
  };
  const Case cases[] = {{"stored", false, kAnalyzeFinished, 0, 1},
                        {"rows refused", true, kAPhaseRequestRestart, kAnalyzeErrorStore, 0}};
  // Channel 0 is paired with data point 1 so the analysis has somewhere to store rows. Both
  // objects are locals, so the pair is detached at 430 before they go out of scope.
  DatapointItem datapoint;
  datapoint.datapointId = 1;
  ElectrodePair pair;
  pair.datapoint = &datapoint;
  sequencer_->GetAssignment().Channels()[0].pair = &pair;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The trigger is created only in the second case and stays for the rest of the test, so
    // "stored" must run first.
    if (c.refuseRows) {
      project_->GetDatabase().ExecuteUpdate(
          "CREATE TRIGGER refuse BEFORE INSERT ON DPV BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    sequencer_->ResetMeasure();
    // ResetMeasure starts the sequencer's phases afresh, and Plan takes new ids from it, so the
    // stream is rebuilt to carry those ids.
    stream_ = WordStream({0, 12, 13}, 1000, 50);
    Plan({{kPhaseKindAdSetup, 5}, {kPhaseKindSP, 20}, {kPhaseKindSP, 20}, {kPhaseKindDone, 1}});
    // Output from the measure is captured only to keep it out of the log; it is discarded at 423.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    StartMeasure();
    const std::vector<uint32_t> words = stream_.Words();
    PostWords(words, 0, words.size());
    PostToAnalyzer(new Message(MSG_ACQ_ENDED));
    ASSERT_TRUE(WaitFor([this] {
      const int state = sequencer_->GetAnalyzerState();
      return state == kAnalyzeFinished || state == kAPhaseRequestRestart;
    }));
    EXPECT_TRUE(WaitAnalyzerState(ANALYZER_IDLE, 5000));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.state, sequencer_->GetAnalyzerState());
    EXPECT_EQ(c.error, sequencer_->GetAnalyzerError());
    // The query answers 1 if measure 7 stored any row and 0 otherwise. Rows are deleted after each
    // case so the next case counts only its own.
    EXPECT_EQ(c.rows, Scalar("SELECT COUNT(*) > 0 FROM DPV WHERE MeasureID = 7"));
    project_->GetDatabase().ExecuteUpdate("DELETE FROM DPV;");
  }
  sequencer_->GetAssignment().Channels()[0].pair = nullptr;
}

}  // namespace
