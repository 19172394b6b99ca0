// One measure and a run on a recording stand-in: the phase plan of each measure mode, the
// stacking in alternating polarity, the marks of the groups, and what a run does around its
// measures. Phase times are zero, so the plans run at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "engine/measure_double.h"
#include "support/instant_phases.h"

namespace {

using namespace measure_double;

class MeasureOneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    member_ = std::make_unique<RecordingMember>(record_);
    record_.manager.Add(member_.get(), true);
    sequencer_ = std::make_unique<Sequencer>(std::make_unique<RecordingHardware>(record_));
    MakePhasesInstant(settings_);
  }

  void Measure(int mode) {
    settings_.MeasureMode = mode;
    sequencer_->SetAcqSettings(settings_);
    sequencer_->MeasureOne();
  }

  // The transmitter polarity recorded by the RES phases, in order.
  std::vector<int> ResPolarities() {
    std::vector<int> out;
    for (size_t i = 0; i < record_.kinds.size(); ++i)
      if (record_.kinds[i] == kPhaseKindRES)
        out.push_back(sequencer_->GetPhaseTxPolarity(record_.ids[i]));
    return out;
  }

  Record record_;
  std::unique_ptr<RecordingMember> member_;
  AcqSettings settings_;
  std::unique_ptr<Sequencer> sequencer_;
};

TEST_F(MeasureOneTest, EachMeasureModeRunsItsPlan) {
  struct Case {
    int mode;
    bool hasTx;
    const char* plan;
  };
  const Case cases[] = {
      {1, true,
       "Init, TXSetup, AGCInit, ACQDELAY, RES, IP, POLARITYSWITCH, TXOn, AGCInit2, ACQDELAY, "
       "RES, IP, SPIP, Done"},
      {2, true,
       "Init, TXSetup, AGCInit, ACQDELAY, RES, POLARITYSWITCH, AGCInit2, ACQDELAY, RES, RES, "
       "POLARITYSWITCH, ACQDELAY, RES, TXOff, Done"},
      {3, true, "Init, AGCInit, SP, TXOff, Done"},
      {3, false, "Init, AGCInit, SP, Done"},
      {4, true,
       "Init, AGCInit, SP, TXSetup, AGCInit, ACQDELAY, RES, POLARITYSWITCH, AGCInit2, ACQDELAY, "
       "RES, RES, POLARITYSWITCH, ACQDELAY, RES, TXOff, Done"},
      {5, true,
       "Init, AGCInit, SP, TXSetup, AGCInit, ACQDELAY, RES, IP, POLARITYSWITCH, TXOn, AGCInit2, "
       "ACQDELAY, RES, IP, SPIP, Done"},
      // Without a Tx pair a current mode measures the SP part only.
      {2, false, "Init, AGCInit, SP, Done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << (c.hasTx ? " with" : " without") << " Tx pair");
    record_.kinds.clear();
    record_.ids.clear();
    record_.marks.clear();
    record_.groups = 1;
    record_.hasTx = c.hasTx;
    Measure(c.mode);
    EXPECT_EQ(c.plan, Trace(record_.kinds));
    EXPECT_EQ(std::vector<int>{1}, record_.marks);
  }
}

TEST_F(MeasureOneTest, ResReadingsRunInThePolarityOrderOfAStackAndTheLastClosesIt) {
  Measure(2);
  EXPECT_EQ((std::vector<int>{0, 1, 1, 0}), ResPolarities());
  // Only the fourth reading closes the stack.
  int closing = 0;
  for (size_t i = 0; i < record_.kinds.size(); ++i) {
    PhaseRequest request(0);
    ASSERT_TRUE(sequencer_->CopyPhaseRequest(record_.ids[i], request));
    if (request.evaluate) {
      ++closing;
      EXPECT_EQ(kPhaseKindRES, record_.kinds[i]);
      EXPECT_EQ(0, request.polarity);
    }
  }
  EXPECT_EQ(1, closing);
}

TEST_F(MeasureOneTest, IpStacksCloseWithAnSpipAfterEachPair) {
  settings_.StackLimitsLow = settings_.StackLimitsHigh = 2;
  Measure(1);
  int spips = 0;
  for (size_t i = 0; i < record_.kinds.size(); ++i) {
    if (record_.kinds[i] != kPhaseKindSPIP) continue;
    ++spips;
    PhaseRequest request(0);
    ASSERT_TRUE(sequencer_->CopyPhaseRequest(record_.ids[i], request));
    EXPECT_TRUE(request.evaluate);
  }
  EXPECT_EQ(2, spips);
  EXPECT_EQ(4u, ResPolarities().size());
  EXPECT_EQ(kPhaseKindDone, record_.kinds.back());
  EXPECT_NE(kPhaseKindTxOff, record_.kinds[record_.kinds.size() - 2])
      << "IP ends with the current off";
}

TEST_F(MeasureOneTest, ARangeChangeWhileStackingStartsTheStackCountAgain) {
  // Three stacks; the receiver changes its range in the ranging of the second pass, after
  // the first reading: the stack series starts again from there.
  settings_.StackLimitsLow = settings_.StackLimitsHigh = 3;
  record_.onPhase = [this](int kind) {
    if (kind == kPhaseKindAgcInit2) {
      record_.autoRanging = {true, false};
      record_.rangeChange = {true};
    }
  };
  Measure(2);
  // Without the change three stacks take 12 readings; the one before the change does not
  // count, and the stacks then close on the polarity-1 passes.
  EXPECT_EQ(13u, ResPolarities().size());
  EXPECT_EQ(3, sequencer_->GetStackNumber());
  EXPECT_EQ(std::vector<int>{1}, record_.marks);
}

TEST_F(MeasureOneTest, EveryGroupIsMeasuredAndMarked) {
  record_.groups = 3;
  Measure(3);
  EXPECT_EQ((std::vector<int>{1, 1, 1}), record_.marks);
}

TEST_F(MeasureOneTest, AModeOutsideOneToFiveIsRefused) {
  try {
    Measure(7);
    FAIL() << "no exception";
  } catch (const BadParameter& error) {
    EXPECT_NE(wxNOT_FOUND, error.GetText().Find("7"));
  }
  EXPECT_TRUE(record_.kinds.empty());
  EXPECT_TRUE(record_.marks.empty());
}

TEST_F(MeasureOneTest, AGroupNoChannelCouldTakeEndsTheMeasureUnmeasured) {
  record_.groups = 3;
  record_.onChannels = false;
  testing::internal::CaptureStdout();
  Measure(2);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(record_.kinds.empty());
  EXPECT_TRUE(record_.marks.empty());
  EXPECT_EQ(2, record_.groups) << "the measure was left at its first group";
}

TEST_F(MeasureOneTest, ARunMeasuresEveryMeasureWithTheMultimeterConnectedAround) {
  record_.multimeter = true;
  record_.measures = 2;
  settings_.MeasureMode = 3;
  sequencer_->SetAcqSettings(settings_);
  sequencer_->Run();
  EXPECT_EQ((std::vector<int>{1, 1}), record_.marks);
  EXPECT_EQ((std::vector<std::string>{"40", "prepare", "release", "41"}), record_.calls);
}

TEST_F(MeasureOneTest, ARunLeftByAnErrorStillReleasesTheUnitsAndTheMultimeter) {
  record_.multimeter = true;
  record_.measures = 1;
  record_.failures = {[] { throw EmergencyStop(1, 0, 0, "Emergency stop"); }};
  settings_.MeasureMode = 3;
  sequencer_->SetAcqSettings(settings_);
  EXPECT_THROW(sequencer_->Run(), EmergencyStop);
  EXPECT_EQ((std::vector<std::string>{"40", "prepare", "release", "41"}), record_.calls);
}

// Units the spread needs but that do not answer are reported; a spread without units only
// says so. Either way the run goes on.
TEST_F(MeasureOneTest, ARunGoesOnWhateverTheExternalUnitsAndWithoutMultimeter) {
  struct Case {
    const char* legend;
    ExternalUnits units;
    const char* line;  // null: none of the two lines
  };
  const Case cases[] = {
      {"not ready", ExternalUnits::kNotReady, "SSP bus not ready\n"},
      {"not used", ExternalUnits::kNotUsed, "SSP bus: no external units in use\n"},
      {"ready", ExternalUnits::kReady, nullptr},
  };
  settings_.MeasureMode = 3;
  sequencer_->SetAcqSettings(settings_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    record_.units = c.units;
    record_.measures = 1;
    record_.marks.clear();
    record_.calls.clear();
    testing::internal::CaptureStdout();
    sequencer_->Run();
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {"SSP bus not ready\n", "SSP bus: no external units in use\n"}) {
      const bool expected = c.line != nullptr && std::string(c.line) == line;
      EXPECT_EQ(expected, out.find(line) != std::string::npos) << line << out;
    }
    EXPECT_EQ(std::vector<int>{1}, record_.marks);
    EXPECT_EQ((std::vector<std::string>{"prepare", "release"}), record_.calls);
  }
}

TEST_F(MeasureOneTest, AStoppedRunSelectsNoFurtherMeasure) {
  record_.measures = 2;
  sequencer_->SetRunning(false);
  Measure(3);
  sequencer_->Run();
  EXPECT_TRUE(record_.marks.empty());
}

}  // namespace
