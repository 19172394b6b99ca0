// The sequencer's phase queue and analyzer services: mark ids matched after the current
// phase (also once ids share their low byte), requests copied whole, the flags of the
// analyzer's checks, and the reset at the start of a measure.
#include "engine/sequencer.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/phase_kinds.h"

namespace {

TEST(SequencerQueue, MarkIdsAreMatchedToTheFirstQueuedPhaseAfterTheCurrentOne) {
  Sequencer sequencer;
  EXPECT_EQ(&sequencer, GetSequencer());
  for (int i = 0; i < 300; ++i) sequencer.QueuePhase(PhaseRequest(kPhaseKindSP));
  struct Case {
    const char* legend;
    int now;
    int markId;
    int expected;
  };
  // A mark id is compared by its low byte with the ids after the current one. For now=5 and
  // markId=5, phase 5 is the current one, so the match is 261 (256 + 5). For now=256 and markId=1
  // it is 257. For now=300 no later phase exists, and 9999 is not queued at all, so both give -1.
  const Case cases[] = {
      {"no phase yet", -1, 5, 5},
      {"next phase", 4, 5, 5},
      {"low byte shared after 256 phases", 5, 5, 261},
      {"wraps to the later id", 256, 1, 257},
      {"none after the last", 300, 7, -1},
      {"an unknown current phase passes over the whole queue", 9999, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A miss must print exactly one error line on stdout and a hit must print nothing, so each
    // case captures its own output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.expected, sequencer.FindPhaseId(c.now, c.markId));
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.expected == -1) {
      EXPECT_EQ("**** Error: Can not find correct phaseid (now=" + std::to_string(c.now) +
                    " markid=" + std::to_string(c.markId) + ")\n",
                out);
    } else {
      EXPECT_EQ("", out);
    }
  }
}

TEST(SequencerQueue, RequestsAreCopiedWithTheirRangesAndTheMeasureResetEmptiesTheQueue) {
  Sequencer sequencer;
  PhaseRequest request(kPhaseKindRES);
  request.polarity = -1;
  request.ranges.push_back({Adc1256Range(2, Range::kNoRangeId, ScaleOffset(2e-6, 3)), 41});
  EXPECT_EQ(1, sequencer.QueuePhase(request));
  PhaseRequest copy;
  EXPECT_TRUE(sequencer.CopyPhaseRequest(1, copy));
  EXPECT_EQ(1, copy.id);
  ASSERT_EQ(1u, copy.ranges.size());
  EXPECT_EQ(41, copy.ranges.front().dataPointId);
  EXPECT_EQ(kPhaseKindRES, sequencer.GetPhaseKind(1));
  EXPECT_EQ(-1, sequencer.GetPhaseTxPolarity(1));
  // Id -1 and the unqueued id 2 both fail the copy. GetPhaseKind answers 0 for an id it does not
  // know.
  EXPECT_FALSE(sequencer.CopyPhaseRequest(-1, copy));
  EXPECT_FALSE(sequencer.CopyPhaseRequest(2, copy));
  EXPECT_EQ(0, sequencer.GetPhaseKind(2));

  // States 7 and 8 raise the negative-resistivity and low-current flags, and the later state 3
  // does not lower them.
  sequencer.SetAnalyzerState(1, 7, 0);
  sequencer.SetAnalyzerState(1, 8, 0);
  sequencer.SetAnalyzerState(1, 3, 0);
  EXPECT_TRUE(sequencer.HasNegativeResistivity());
  EXPECT_TRUE(sequencer.HasLowCurrent());
  // Error texts are joined with no separator.
  sequencer.AddErrorText("a");
  sequencer.AddErrorText("b");
  EXPECT_EQ("ab", sequencer.GetErrorText());

  // The reset empties the queue, sets the analyzer back to id -1 and state 0, and clears both
  // flags. Numbering restarts at 1.
  sequencer.ResetMeasure();
  EXPECT_FALSE(sequencer.CopyPhaseRequest(1, copy));
  EXPECT_EQ(-1, sequencer.GetAnalyzerPhaseId());
  EXPECT_EQ(0, sequencer.GetAnalyzerState());
  EXPECT_FALSE(sequencer.HasNegativeResistivity());
  EXPECT_FALSE(sequencer.HasLowCurrent());
  EXPECT_EQ(1, sequencer.QueuePhase(PhaseRequest(kPhaseKindSP)));
}

TEST(SequencerQueue, WithoutAnAssignedPairTheChannelServicesAnswerNothing) {
  Sequencer sequencer;
  // With no receiver pair assigned, each channel query gives its empty answer: -1 for ids, 0 for
  // flags and factors.
  EXPECT_EQ(-1, sequencer.GetDatapointId(0));
  EXPECT_EQ(0, sequencer.ChannelHasRxData(3));
  EXPECT_EQ(-1, sequencer.GetChannelRangeId(3));
  EXPECT_EQ(0.0, sequencer.GetGeometricFactor(3));
  EXPECT_EQ(0, sequencer.GetArrayCode());
  sequencer.SetChannelDone(99);  // out of range: nothing
}

TEST(SequencerQueue, TheGlobalPointerGoesWithTheSequencer) {
  { Sequencer sequencer; }
  EXPECT_EQ(nullptr, GetSequencer());
}

}  // namespace
