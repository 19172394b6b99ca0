// Stream parsing and phase tracking: frames and their limits, whole mains periods, the range
// limits of a sample, phases by mark id, IP windows, an unfetchable request, and a stream
// parsed whole or split anywhere.
#include "engine/phase_analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/analysis_fixture.h"

namespace {

constexpr double kRate = 1000;
constexpr double kMains = 50;

// Pairs a fake host with a word stream for channels 0, 1, 12 and 13 at the same rate and mains
// frequency. The constructor copies both values into the host settings and enables channels 0 and
// 1.
struct Analysis {
  FakeAnalysisHost host;
  WordStream stream{{0, 1, 12, 13}, kRate, kMains};
  Analysis() {
    host.settings.SampleRateHz = kRate;
    host.settings.BaseFreqHz = kMains;
    host.UseChannels({0, 1});
  }
  // Applies the plan to both host and stream, numbering phases from firstId (40 by default), then
  // opens measure 5. It must run before Feed.
  void Start(const std::vector<PlanPhase>& plan, int firstId = 40) {
    ApplyPlan(plan, firstId, host, stream);
    host.NewMeasure(5);
  }
  // Passes the whole stream through FeedSplit and returns its parse code, 0 when every word was
  // accepted.
  int Feed() { return FeedSplit(host, stream.Words()); }
};

TEST(PhaseAnalyzerParsing, FrameOfFourteenChannelWordsAndItsMarker) {
  FakeAnalysisHost host;
  host.queue.push_back(PhaseRequest(kPhaseKindInit));
  host.queue.back().id = 3;
  host.NewMeasure(1);
  std::vector<uint32_t> frame;
  // Fourteen channel words followed by a marker for mark id 3 form one complete frame.
  for (int ch = 0; ch < 14; ++ch) frame.push_back(WordStream::ChannelWord(0, ch, ch));
  frame.push_back(WordStream::MarkerWord(0, 3));
  EXPECT_EQ(host.ParseWords(frame.data(), frame.size()), 0);
  EXPECT_EQ(host.GetFrameCount(), 1);

  // The same frame with its marker replaced by a 15th channel word and then the marker. The parse
  // must fail on the extra channel word.
  std::vector<uint32_t> overfull(frame.begin(), frame.end() - 1);
  overfull.push_back(WordStream::ChannelWord(0, 5, -2));
  overfull.push_back(WordStream::MarkerWord(0, 3));
  testing::internal::CaptureStderr();
  EXPECT_EQ(host.ParseWords(overfull.data(), overfull.size()), kAnalyzeErrorChannel);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PhaseAnalyzer: Data out of sync To many channels CH5: 0xfffffffe\n");
  // The count covers both calls: the first frame's 15 words plus the 15 words up to the extra
  // channel word.
  EXPECT_EQ(host.GetWordCount(), 30) << "the parse stops at the 15th channel word";
  // The frame store was emptied: the next frame stands on its own.
  EXPECT_EQ(host.ParseWords(frame.data(), frame.size()), 0);
  EXPECT_EQ(host.GetFrameCount(), 2);
}

// At 1000 Hz with 50 Hz mains one period is 20 frames, the periodLength expected below. 500 frames
// give 25 whole periods, and 510 still give 25: the last 10 frames are not summed, though frames
// counts all of them.
TEST(PhaseAnalyzerParsing, OnlyWholeMainsPeriodsAreSummed) {
  for (int frames : {500, 510}) {
    SCOPED_TRACE(frames);
    Analysis a;
    a.stream.SetLevels(0, {1234});
    a.Start({{kPhaseKindSP, frames}, {kPhaseKindDone, 1}});
    ASSERT_EQ(a.Feed(), 0);
    const Signal& sp = *a.host.GetRecords().at(0);
    EXPECT_EQ(sp.channels[0].count, 25);
    EXPECT_EQ(sp.channels[0].periodLength, 20);
    EXPECT_DOUBLE_EQ(sp.ChannelMean(0), 1234);
    EXPECT_EQ(sp.frames, frames);
  }
}

TEST(PhaseAnalyzerParsing, SamplesBeyondTheLimitsAreOverRange) {
  struct Case {
    int code;
    bool overRange;
  };
  // Each limit itself is still in range, and one code beyond either limit is over range. Either
  // way, min or max keeps the code as read.
  const Case cases[] = {{-7969177, false}, {7969176, false}, {-7969178, true}, {7969177, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Analysis a;
    a.Start({{kPhaseKindSP, 20}, {kPhaseKindDone, 1}});
    // Puts the code into one sample of channel 1, the only channel expected to change.
    a.stream.SetSample(7, 1, c.code);
    ASSERT_EQ(a.Feed(), 0);
    const SignalChannel& ch = a.host.GetRecords().at(0)->channels[1];
    EXPECT_EQ(ch.overRange, c.overRange);
    EXPECT_EQ(c.code < 0 ? ch.min : ch.max, c.code);
    EXPECT_FALSE(a.host.GetRecords().at(0)->channels[0].overRange);
  }
}

TEST(PhaseAnalyzerParsing, MarkIdsBeginAndEndPhases) {
  Analysis a;
  a.Start({{kPhaseKindInit, 5}, {kPhaseKindSP, 20, 0, false, 0, 3}, {kPhaseKindDone, 2}});
  ASSERT_EQ(a.Feed(), 0);
  // Every phase reports Initialized when its mark id arrives. The Init phase then reports
  // PhaseDone, the SP phase reports PhaseReady, and the Done phase only starts.
  const std::vector<std::vector<int>> expected = {
      {40, kAnalyzeInitialized}, {40, kAPhaseDone},         {41, kAnalyzeInitialized},
      {41, kAPhaseReady},        {42, kAnalyzeInitialized},
  };
  ASSERT_EQ(a.host.states.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(a.host.states[i].phaseId, expected[i][0]) << i;
    EXPECT_EQ(a.host.states[i].code, expected[i][1]) << i;
  }
  EXPECT_FALSE(a.host.IsCollecting()) << "the Done phase collects nothing";
  EXPECT_EQ(a.host.GetFrameCount(), 5 + 23 + 2);

  // A mark id that no queued phase carries.
  const uint32_t unknown = WordStream::MarkerWord(0, 99);
  testing::internal::CaptureStdout();
  // After the Done phase, a marker whose id no queued phase carries fails with the mark-id error,
  // printed on stdout. The current phase id falls back to -1.
  EXPECT_EQ(a.host.ParseWords(&unknown, 1), kAnalyzeErrorMarkId);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "PhaseAnalyzer: Invalid mark id. (Now=42 new markid=99 data=0x0e630000)\n");
  EXPECT_EQ(a.host.GetPhaseId(), -1);
}

TEST(PhaseAnalyzerParsing, PhaseIdsOfMarkId255) {
  // The first phase's id ends in 255, the low bits of "no phase" (-1).
  Analysis a;
  a.stream.SetLevels(0, {50});
  // With firstId 255 the SP phase carries id 255, and it must still be treated as a real phase:
  // its record keeps the id and the channel mean of 50.
  a.Start({{kPhaseKindSP, 20}, {kPhaseKindDone, 1}}, 255);
  ASSERT_EQ(a.Feed(), 0);
  ASSERT_EQ(a.host.GetRecords().size(), 2u);
  EXPECT_EQ(a.host.GetRecords()[0]->phaseId, 255);
  EXPECT_DOUBLE_EQ(a.host.GetRecords()[0]->ChannelMean(0), 50);
}

TEST(PhaseAnalyzerParsing, IpWindowsFollowEachOther) {
  Analysis a;
  a.host.settings.MeasureMode = 1;  // with IP
  // With MeasureMode 1 a 200-frame IP phase yields three window records of 10, 20 and 20 frames,
  // each starting where the one before ended (0, 10, 30). Each window lands in its own stack, and
  // the Done record comes last.
  a.Start({{kPhaseKindIP, 200, 1}, {kPhaseKindDone, 1}});
  ASSERT_EQ(a.Feed(), 0);
  const auto& records = a.host.GetRecords();
  ASSERT_EQ(records.size(), 4u);
  const int frames[] = {10, 20, 20};
  int start = 0;
  for (int w = 0; w < 3; ++w) {
    SCOPED_TRACE(w);
    EXPECT_EQ(records[w]->windowIndex, w);
    EXPECT_EQ(records[w]->frames, frames[w]);
    EXPECT_EQ(records[w]->startFrame, start);
    EXPECT_EQ(a.host.GetIpWindowStacks()[w].records.size(), 1u);
    start += frames[w];
  }
  EXPECT_EQ(records[1]->channels[0].count, 1);
  EXPECT_EQ(records[0]->channels[0].count, 0) << "10 frames: no whole period";

  Analysis none;
  // Without IP, the IP phase yields no window records at all; only the Done record is left.
  none.host.settings.MeasureMode = 2;  // no IP: no windows
  none.Start({{kPhaseKindIP, 200, 1}, {kPhaseKindDone, 1}});
  ASSERT_EQ(none.Feed(), 0);
  ASSERT_EQ(none.host.GetRecords().size(), 1u);
  EXPECT_EQ(none.host.GetRecords()[0]->kind, kPhaseKindDone);
}

TEST(PhaseAnalyzerParsing, AnUnfetchableRequestCollectsNothing) {
  Analysis a;
  a.stream.SetLevels(0, {100});
  // The Init phase collects until the next mark id; the next phase cannot be fetched.
  a.Start({{kPhaseKindInit, 20}, {kPhaseKindSP, 40}, {kPhaseKindDone, 1}});
  // The phase of mark id 41 cannot be fetched. Its error goes to stdout without a newline, and its
  // frames go into no record and no SP stack.
  a.host.unfetchable.insert(41);
  testing::internal::CaptureStdout();
  ASSERT_EQ(a.Feed(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "**** ERROR PhaseAnalyzer can not get phaseinfo markid=41");
  const auto& records = a.host.GetRecords();
  ASSERT_EQ(records.size(), 2u);
  // The Init phase's 20 frames make exactly one whole period.
  EXPECT_EQ(records[0]->channels[0].count, 1) << "the Init record keeps its own frames only";
  EXPECT_EQ(records[1]->kind, kPhaseKindDone);
  EXPECT_TRUE(a.host.GetSpStack().records.empty());
}

TEST(PhaseAnalyzerParsing, SplittingTheStreamChangesNothing) {
  auto run = [](bool split) {
    Analysis a;
    a.host.settings.MeasureMode = 1;
    a.stream.SetLevels(0, {300, 0.5, 20000, 900, 30, 40, 25});
    a.stream.SetLevels(13, {0, 0, 5000});
    a.Start({{kPhaseKindAdSetup, 3},
             {kPhaseKindSPIP, 100},
             {kPhaseKindRES, 100, 1},
             {kPhaseKindIP, 100, 1},
             {kPhaseKindSPIP, 100},
             {kPhaseKindRES, 100, -1},
             {kPhaseKindIP, 100, -1},
             {kPhaseKindSPIP, 100, 0, true},
             {kPhaseKindDone, 1}});
    // The words take a round trip through little-endian bytes, so the byte conversion is checked
    // along with the parse.
    const auto words = WordStream::FromLittleEndian(WordStream::LittleEndian(a.stream.Words()));
    EXPECT_EQ(split ? FeedSplit(a.host, words, 3) : a.host.ParseWords(words.data(), words.size()),
              0);
    std::vector<int64_t> sums;
    for (const auto& r : a.host.GetRecords()) {
      for (const SignalChannel& c : r->channels) sums.push_back(c.sum);
    }
    return sums;
  };
  const std::vector<int64_t> whole = run(false);
  // Thirteen records of 14 channel sums each. Feeding the words split with FeedSplit (3) must give
  // the same sums in the same order.
  EXPECT_EQ(whole.size(), 14u * 13u);
  EXPECT_EQ(run(true), whole);
}

}  // namespace
